// Export of 100,000 assets and import of 10,000 previewed rows, each beside the bare SQLite
// work it cannot avoid: the same query stepped with every column read, and the same rows
// inserted with three prepared statements in one transaction.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "app/Module1.h"
#include "app/Schema.h"
#include "assets/AssetConnection.h"
#include "datatools/AssetExport.h"
#include "datatools/AssetImport.h"
#include "datatools/AssetTextFormat.h"
#include "datatools/DataImport.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"

#include "BenchSupport.h"

namespace {

using bench::benchDir;
using bench::check;
using bench::kWordCount;
using bench::kWords;

using Clock = std::chrono::steady_clock;

// The 26 values of generated asset i, as a spreadsheet user would type them.
QStringList assetValues(int i, std::mt19937& rng) {
  auto word = [&] { return QString::fromLatin1(kWords[rng() % kWordCount]); };
  QStringList v;
  v << word() + " " + word() + " " + QString::number(i);                 // name
  v << "A " + word() + ", with " + word() + " and \"" + word() + "\"";  // description
  v << "SN-" + QString::number(rng() % 100000) << "M-" + QString::number(rng() % 1000) << word() + " shop";
  v << QString("%1/%2/20%3").arg(1 + rng() % 12).arg(1 + rng() % 28).arg(10 + rng() % 15);
  v << "$" + QString::number(rng() % 5000) + ".00" << "$1,200" << "heir" << "attic";
  for (int k = 0; k < 15; ++k) v << (k % 4 == 0 ? word() : QString());
  v << QString::fromUtf8("Notes \u00E9t\u00E9 ") + word();
  return v;
}

std::vector<QStringList> previewRows(int n) {
  std::mt19937 rng(12345);
  std::vector<QStringList> rows;
  rows.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) rows.push_back(assetValues(i, rng));
  return rows;
}

// An empty data folder's database, made once; each run works on a fresh copy.
QString emptyDatabase() {
  static QString path;
  if (path.isEmpty()) {
    path = QDir(benchDir().path()).filePath("empty.sqlite");
    if (createDatabaseFile(path, schemaStatements()) != QLatin1String("OK")) std::abort();
  }
  return path;
}

QString freshDataFolder(const QString& name) {
  const QString folder = QDir(benchDir().path()).filePath(name);
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  if (!QFile::copy(emptyDatabase(), QDir(folder).filePath(Module1::gDbFileName))) std::abort();
  return folder;
}

// A data folder holding n assets, built once per size through the import itself.
QString folderWith(int n) {
  static std::map<int, QString> made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  const QString folder = freshDataFolder(QStringLiteral("assets-%1").arg(n));
  auto opened = assets::openAssetDatabase(folder);
  const std::vector<QStringList> rows = previewRows(n);
  const auto out = datatools::importAssets(*opened.db, n, [&](int r) -> const QStringList& {
    return rows[static_cast<size_t>(r)];
  });
  if (out.imported != n) std::abort();
  made[n] = folder;
  return folder;
}

// ---- Export --------------------------------------------------------------------------

void BM_Export(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto opened = assets::openAssetDatabase(folderWith(n));
  const QString out = QDir(benchDir().path()).filePath("export.txt");
  int rows = 0;
  for (auto _ : state) {
    const datatools::ExportResult r = datatools::exportAssets(*opened.db, {}, out);
    if (r.status != datatools::ExportResult::Status::Written) state.SkipWithError("export failed");
    rows = r.rows;
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

// The floor: the same query stepped with the C API, every column's text read, nothing
// written.
void BM_ExportBareSqlite(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const QByteArray path = QDir(folderWith(n)).filePath(Module1::gDbFileName).toUtf8();
  const QByteArray sql = datatools::exportQuery({}).sql.toUtf8();
  sqlite3* db = nullptr;
  check(sqlite3_open(path.constData(), &db), db);
  // The same reading set-up as the program's connection.
  check(sqlite3_exec(db, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr), db);
  int rows = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), db);
    rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < 26; ++c) {
        benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        bytes += static_cast<size_t>(sqlite3_column_bytes(st, c));
      }
      ++rows;
    }
    sqlite3_finalize(st);
  }
  benchmark::DoNotOptimize(bytes);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * rows);
}

// ---- Import --------------------------------------------------------------------------

// Notes the moment a message is shown.
class TimedDialogs : public platform::FakeDialogs {
 public:
  void notice(const QString& text) override {
    noticeAt = Clock::now();
    FakeDialogs::notice(text);
  }
  Clock::time_point noticeAt;
};

// From the press of "Import Data Now" to its closing message, in the window, with the
// preview filled beforehand (its fill is BM_PreviewFill).
void BM_ImportButton(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TimedDialogs dialogs;
  Module1::gDataFolder = freshDataFolder("import");
  AssetDefInstance();  // the main window exists in the running program
  DataImport* w = DataImportInstance();
  std::vector<QStringList> rows = previewRows(n);
  w->LabelList()->addRows(rows);
  for (auto _ : state) {
    state.PauseTiming();
    Module1::gDataFolder = freshDataFolder("import");
    dialogs.clear();
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    w->ImportDataButton()->press();
    state.SetIterationTime(std::chrono::duration<double>(dialogs.noticeAt - start).count());
    if (dialogs.notices().value(0) != QLatin1String("Import complete!")) state.SkipWithError("import failed");
  }
  state.SetItemsProcessed(state.iterations() * n);
  platform::destroyInstance<DataImport>();
}

// The floor: the same rows through three prepared statements in one transaction, no savepoints.
void BM_ImportBareSqlite(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<QStringList> rows = previewRows(n);
  for (auto _ : state) {
    state.PauseTiming();
    const QByteArray path = QDir(freshDataFolder("bare")).filePath(Module1::gDbFileName).toUtf8();
    state.ResumeTiming();
    sqlite3* db = nullptr;
    check(sqlite3_open(path.constData(), &db), db);
    sqlite3_stmt *a = nullptr, *d = nullptr, *c = nullptr;
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO tblAssets (cAsset,cValue,iLocID,iPolicyID,iPolicyID2,dtPurchased,iCatID,"
                             "iCatID2) VALUES (?1,?2,-1,-1,-1,?3,-1,-1)",
                             -1, &a, nullptr),
          db);
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO tblAssetDetails (iAssetID,cName,cPurchasedFrom,cDatePurch,cPrice,"
                             "cDescription,cSerial,cModel,cRoom,cReplacementCost,cWilledTo,cOther,bAppraisal,"
                             "bReceipt,cNotes) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,'',0,0,?12)",
                             -1, &d, nullptr),
          db);
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO tblAssetCustom (iAssetID,cFld1,cFld2,cFld3,cFld4,cFld5,cFld6,cFld7,cFld8,"
                             "cFld9,cFld10,cFld11,cFld12,cFld13,cFld14,cFld15) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,"
                             "?10,?11,?12,?13,?14,?15,?16)",
                             -1, &c, nullptr),
          db);
    const auto text = [](sqlite3_stmt* st, int i, const QString& s) {
      const QByteArray u = s.toUtf8();
      sqlite3_bind_text(st, i, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
    };
    for (const QStringList& r : rows) {
      text(a, 1, r[0]);
      text(a, 2, r[6]);
      text(a, 3, r[5]);
      check(sqlite3_step(a), db);
      sqlite3_reset(a);
      const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
      sqlite3_bind_int64(d, 1, id);
      const int detailCells[] = {0, 4, 5, 6, 1, 2, 3, 9, 7, 8, 25};
      for (int k = 0; k < 11; ++k) text(d, 2 + k, r[detailCells[k]]);
      check(sqlite3_step(d), db);
      sqlite3_reset(d);
      sqlite3_bind_int64(c, 1, id);
      for (int k = 0; k < 15; ++k) text(c, 2 + k, r[10 + k]);
      check(sqlite3_step(c), db);
      sqlite3_reset(c);
    }
    sqlite3_finalize(a);
    sqlite3_finalize(d);
    sqlite3_finalize(c);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// Reading a file of n lines into the preview, counted apart from the import.
void BM_PreviewFill(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const QString file = QDir(benchDir().path()).filePath("preview.txt");
  {
    QString text = datatools::headingLine() + "\n";
    for (const QStringList& r : previewRows(n)) text += r.join('\t') + "\n";
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly)) std::abort();
    f.write(text.toUtf8());
  }
  platform::FakeDialogs dialogs;
  for (auto _ : state) {
    state.PauseTiming();
    platform::destroyInstance<DataImport>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DataImport* w = DataImportInstance();
    state.ResumeTiming();
    w->readFileIntoPreview(file);
    if (w->LabelList()->rowCount() != n) state.SkipWithError("preview incomplete");
  }
  state.SetItemsProcessed(state.iterations() * n);
  platform::destroyInstance<DataImport>();
}

}  // namespace

BENCHMARK(BM_Export)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportBareSqlite)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportButton)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportBareSqlite)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewFill)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  platform::destroyInstance<AssetDef>();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}
