// Export of 100,000 assets, import of 10,000 previewed rows and the preview of a file, each
// beside the work it cannot avoid, measured in the same run: the same query stepped with
// every column read; the same rows inserted with three prepared statements in one
// transaction and the main list's query stepped; the file read, decoded and split into
// lines and fields. Each benchmark's label names its limit and the ratio to it, and the
// run ends with a table of the ratios.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "app/Module1.h"
#include "app/Schema.h"
#include "assets/AssetConnection.h"
#include "assets/AssetList.h"
#include "datatools/AssetExport.h"
#include "datatools/AssetImport.h"
#include "datatools/AssetTextFormat.h"
#include "datatools/DataImport.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"

#include "BenchSupport.h"

#include <QElapsedTimer>

namespace {

using bench::benchDir;
using bench::check;
using bench::kWordCount;
using bench::kWords;

using bench::PeakMemory;


// Mean seconds of each benchmark run so far, by name and size, for the ratios.
std::map<std::string, double>& seconds() {
  static std::map<std::string, double> s;
  return s;
}
std::string key(const char* name, benchmark::State& state) { return name + std::string("/") + std::to_string(state.range(0)); }
void keep(const char* name, benchmark::State& state, double totalSeconds) {
  seconds()[key(name, state)] = totalSeconds / static_cast<double>(state.iterations());
}
// The label of a measured benchmark: its limit (the benchmark limitBench, kept under
// limit) and the ratio to it, when the limit ran first; then any further note.
void labelWithLimit(benchmark::State& state, const char* name, const char* limit, const char* limitBench,
                    const char* note = "") {
  const auto& s = seconds();
  const auto ours = s.find(key(name, state)), floor = s.find(key(limit, state));
  char text[200];
  if (ours == s.end() || floor == s.end() || floor->second <= 0)
    std::snprintf(text, sizeof text, "limit: %s%s", limitBench, note);
  else
    std::snprintf(text, sizeof text, "limit: %s, ratio %.2fx%s", limitBench, ours->second / floor->second, note);
  state.SetLabel(text);
}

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
  double total = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    const datatools::ExportResult r = datatools::exportAssets(*opened.db, {}, out);
    total += clock.nsecsElapsed() / 1e9;
    if (r.status != datatools::ExportResult::Status::Written) state.SkipWithError("export failed");
    rows = r.rows;
  }
  state.SetItemsProcessed(state.iterations() * rows);
  keep("export", state, total);
  labelWithLimit(state, "export", "export_bare_query", "BM_ExportBareSqlite");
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
  double total = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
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
    total += clock.nsecsElapsed() / 1e9;
  }
  benchmark::DoNotOptimize(bytes);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * rows);
  keep("export_bare_query", state, total);
  state.SetLabel("the limit of BM_Export");
}

// A file of n asset lines under the heading line, made once per size. The large size
// stands for a 50 MB file: its descriptions are longer.
QString previewFile(int n) {
  static std::map<int, QString> made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  const QString file = QDir(benchDir().path()).filePath(QStringLiteral("preview-%1.txt").arg(n));
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly)) std::abort();
  f.write((datatools::headingLine() + "\n").toUtf8());
  std::mt19937 rng(12345);
  const QString longer = QStringLiteral(
      " Bought at the estate sale of the old house by the river in spring, and kept in the attic ever since.");
  for (int i = 0; i < n; ++i) {
    QStringList r = assetValues(i, rng);
    if (n >= 100000) r[1] += longer;
    f.write((r.join('\t') + "\n").toUtf8());
  }
  made[n] = file;
  return file;
}

double fileMb(const QString& path) { return QFileInfo(path).size() / 1048576.0; }

// ---- Import --------------------------------------------------------------------------

// From the press of "Import Data Now" until the main list shows the new assets: the
// closing message is answered at once, and the list refill that follows it is counted
// (the preview is filled beforehand from a file of the rows, as the user fills it; its fill
// is BM_PreviewFill).
void BM_ImportButton(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  platform::FakeDialogs dialogs;
  Module1::gDataFolder = freshDataFolder("import");
  AssetDef* main = AssetDefInstance();  // the main window exists in the running program
  DataImport* w = DataImportInstance();
  if (!w->readFileIntoPreview(previewFile(n)) || w->LabelList()->rowCount() != n) std::abort();
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Module1::gDataFolder = freshDataFolder("import");
    dialogs.clear();
    state.ResumeTiming();
    QElapsedTimer clock;
    clock.start();
    w->ImportDataButton()->press();
    const double s = clock.nsecsElapsed() / 1e9;
    state.SetIterationTime(s);
    total += s;
    if (dialogs.notices().value(0) != QLatin1String("Import complete!")) state.SkipWithError("import failed");
    if (main->AssetList()->rowCount() != n) state.SkipWithError("the main list does not show the import");
  }
  state.SetItemsProcessed(state.iterations() * n);
  keep("import", state, total);
  labelWithLimit(state, "import", "import_bare", "BM_ImportBareSqlite");
  platform::destroyInstance<DataImport>();
}

// The floor: the same rows through three prepared statements in one transaction, no
// savepoints, then the main list's query stepped over the four columns it shows.
void BM_ImportBareSqlite(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<QStringList> rows = previewRows(n);
  const QByteArray listSql =
      (assets::kAssetListHead + assets::buildAssetFilterClause(assets::AssetFilter{}).sql).toUtf8();
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QByteArray path = QDir(freshDataFolder("bare")).filePath(Module1::gDbFileName).toUtf8();
    state.ResumeTiming();
    QElapsedTimer clock;
    clock.start();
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
    sqlite3_stmt* list = nullptr;
    check(sqlite3_prepare_v2(db, listSql.constData(), -1, &list, nullptr), db);
    int listed = 0;
    while (sqlite3_step(list) == SQLITE_ROW) {
      for (int col : {0, 1, 2, 4}) benchmark::DoNotOptimize(sqlite3_column_text(list, col));
      ++listed;
    }
    sqlite3_finalize(list);
    sqlite3_close(db);
    total += clock.nsecsElapsed() / 1e9;
    if (listed != n) state.SkipWithError("the list query missed rows");
  }
  state.SetItemsProcessed(state.iterations() * n);
  keep("import_bare", state, total);
  state.SetLabel("the limit of BM_ImportButton");
}


// The floor of the preview: the file read, decoded and split into lines and fields; the
// number of records read, and in seconds the time until they are all split (freeing them
// is not part of the work).
size_t readAndSplit(const QString& file, double& seconds) {
  QElapsedTimer clock;
  clock.start();
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) std::abort();
  const QString text = QString::fromUtf8(f.readAll());
  std::vector<QStringList> records;
  const QChar* c = text.constData();
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size;) {
    QStringList fields;
    qsizetype start = i;
    for (; i < size && c[i] != u'\n'; ++i) {
      if (c[i] != u'\t') continue;
      fields << QString(c + start, i - start);
      start = i + 1;
    }
    fields << QString(c + start, i - start);
    records.push_back(std::move(fields));
    ++i;
  }
  benchmark::DoNotOptimize(records.data());
  seconds = clock.nsecsElapsed() / 1e9;
  return records.size();
}

// The memory work adds at its peak, in MB, measured once outside the timed runs: the
// heap's free pages are handed back first, since pages freed by an earlier benchmark but
// still resident would be reused unseen, and handing them back before a timed run would
// charge it page faults it does not have in a running program.
template <typename Work>
double peakAddedMb(const Work& work) {
  malloc_trim(0);
  PeakMemory peak;
  peak.start();
  work();
  return peak.addedMb();
}

void BM_PreviewReadAndSplit(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const QString file = previewFile(n);
  double unused = 0;
  const double peakMb = peakAddedMb([&] { readAndSplit(file, unused); });
  double total = 0;
  for (auto _ : state) {
    double s = 0;
    const size_t rows = readAndSplit(file, s);
    state.SetIterationTime(s);
    total += s;
    if (rows != static_cast<size_t>(n) + 1) state.SkipWithError("lines missed");
  }
  keep("preview_read_split", state, total);
  state.counters["file_MB"] = fileMb(file);
  state.counters["peak_added_MB"] = peakMb;
  state.SetLabel("the limit of BM_PreviewFill");
}

// A fresh import window, as the menu opens it.
DataImport* freshImportWindow() {
  platform::destroyInstance<DataImport>();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return DataImportInstance();
}

// Reading the file into the import window's preview, until the list holds its rows; with
// the memory it adds at its peak, against the limit of 4x the file's size.
void BM_PreviewFill(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const QString file = previewFile(n);
  platform::FakeDialogs dialogs;
  DataImport* measured = freshImportWindow();
  const double peakMb = peakAddedMb([&] { measured->readFileIntoPreview(file); });
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DataImport* w = freshImportWindow();
    state.ResumeTiming();
    QElapsedTimer clock;
    clock.start();
    w->readFileIntoPreview(file);
    const double s = clock.nsecsElapsed() / 1e9;
    state.SetIterationTime(s);
    total += s;
    if (w->LabelList()->rowCount() != n) state.SkipWithError("preview incomplete");
  }
  state.SetItemsProcessed(state.iterations() * n);
  keep("preview", state, total);
  state.counters["file_MB"] = fileMb(file);
  state.counters["peak_added_MB"] = peakMb;
  state.counters["memory_x_file"] = peakMb / fileMb(file);
  labelWithLimit(state, "preview", "preview_read_split", "BM_PreviewReadAndSplit", "; memory limit 4x file_MB");
  platform::destroyInstance<DataImport>();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each limit runs before the benchmark measured against it.
BENCHMARK(BM_ExportBareSqlite)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportBareSqlite)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportButton)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewReadAndSplit)->Arg(10000)->Arg(200000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewFill)->Arg(10000)->Arg(200000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The ratios of the run, each beside its limit and the goal it is held to.
void printRatios() {
  struct Line {
    const char* what;
    std::string ours, limit;
    const char* goal;
  };
  const Line lines[] = {
      {"export of 100,000 / bare query", "export/100000", "export_bare_query/100000", "as today's figures"},
      {"import of 10,000 with list refill / bare inserts + list query", "import/10000", "import_bare/10000",
       "as today's figures"},
      {"preview of 10,000 rows / read and split", "preview/10000", "preview_read_split/10000", "2x"},
      {"preview of 200,000 rows / read and split", "preview/200000", "preview_read_split/200000", "2x"},
  };
  const auto& s = seconds();
  for (const Line& l : lines) {
    const auto a = s.find(l.ours), b = s.find(l.limit);
    if (a == s.end() || b == s.end()) continue;
    std::printf("%-62s = %.2fx (goal %s)\n", l.what, a->second / b->second, l.goal);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  printRatios();
  benchmark::Shutdown();
  platform::destroyInstance<AssetDef>();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}
