// Asset list, search, load and save on generated databases of 10,000 and 100,000 assets.
// The bare SQLite run is the yardstick for the list query through our layer.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include <memory>
#include <random>

#include "app/Module1.h"
#include "app/Schema.h"
#include "assets/AssetConnection.h"
#include "assets/AssetList.h"
#include "assets/AssetRecord.h"
#include "mainwindow/AssetDef.h"
#include "platform/ControlListBox.h"
#include "platform/Dialogs.h"

#include "BenchSupport.h"

namespace {

using bench::benchDir;
using bench::check;
using bench::kWordCount;
using bench::kWords;

void bindText(sqlite3_stmt* st, int i, const std::string& s) {
  sqlite3_bind_text(st, i, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// A data folder whose database holds n assets, each with its three rows; built once per size.
QString databaseWith(int n) {
  static std::map<int, QString> made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;

  const QString folder = QDir(benchDir().path()).filePath(QStringLiteral("assets-%1").arg(n));
  QDir().mkpath(folder);
  const QString path = QDir(folder).filePath(Module1::gDbFileName);
  if (createDatabaseFile(path, schemaStatements()) != QLatin1String("OK")) std::abort();
  sqlite3* db = nullptr;
  check(sqlite3_open(path.toUtf8().constData(), &db), db);
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  sqlite3_stmt *a = nullptr, *d = nullptr, *c = nullptr;
  check(sqlite3_prepare_v2(db,
                           "INSERT INTO tblAssets (cAsset,dtPurchased,cValue,iCatID,iCatID2,iPolicyID,"
                           "iPolicyID2,iLocID,cFile) VALUES (?,?,?,?,?,?,?,?,'')",
                           -1, &a, nullptr),
        db);
  check(sqlite3_prepare_v2(db,
                           "INSERT INTO tblAssetDetails (iAssetID,cName,cDatePurch,cPrice,cDescription,cNotes,"
                           "cSerial,cModel,bAppraisal,bReceipt,cReplacementCost,cOther,cWilledTo,cRoom,"
                           "cPurchasedFrom) VALUES (?,?,?,?,?,?,'SN-1','M-2',1,0,'$1,200','','heir','attic',"
                           "'shop')",
                           -1, &d, nullptr),
        db);
  check(sqlite3_prepare_v2(db, "INSERT INTO tblAssetCustom (iAssetID,cFld1,cFld8,cFld15) VALUES (?,'a','b','c')",
                           -1, &c, nullptr),
        db);
  std::mt19937 rng(12345);
  auto word = [&] { return std::string(kWords[rng() % kWordCount]); };
  for (int i = 0; i < n; ++i) {
    const std::string name = word() + " " + word() + " " + std::to_string(i);
    const std::string date = std::to_string(1 + rng() % 12) + "/" + std::to_string(1 + rng() % 28) + "/" +
                             std::to_string(1980 + rng() % 45);
    std::string price = std::to_string(rng() % 5000);
    price.insert(0, 1, '$').append(".00");
    sqlite3_reset(a);
    bindText(a, 1, name);
    bindText(a, 2, date);
    bindText(a, 3, price);
    for (int k = 4; k <= 8; ++k) sqlite3_bind_int(a, k, static_cast<int>(rng() % 20) - 1);
    check(sqlite3_step(a), db);
    const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
    sqlite3_reset(d);
    sqlite3_bind_int64(d, 1, id);
    bindText(d, 2, name);
    bindText(d, 3, date);
    bindText(d, 4, price);
    bindText(d, 5, "A " + word() + " made of " + word() + ", bought at a fair.");
    bindText(d, 6, "Notes: " + word() + " " + word() + "\r\nkept in the " + word() + " room.");
    check(sqlite3_step(d), db);
    sqlite3_reset(c);
    sqlite3_bind_int64(c, 1, id);
    check(sqlite3_step(c), db);
  }
  sqlite3_finalize(a);
  sqlite3_finalize(d);
  sqlite3_finalize(c);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
  made[n] = folder;
  return folder;
}

// Opened as the window opens it.
std::unique_ptr<platform::Database> openDb(benchmark::State& state) {
  assets::OpenedDatabase opened = assets::openAssetDatabase(databaseWith(static_cast<int>(state.range(0))));
  if (!opened.db) {
    fprintf(stderr, "%s\n", qPrintable(opened.failure));
    std::abort();
  }
  return std::move(opened.db);
}

void BM_ListQuery(benchmark::State& state) {
  auto db = openDb(state);
  size_t rows = 0;
  for (auto _ : state) {
    auto list = assets::queryAssetList(*db, assets::AssetFilter{});
    rows = list ? static_cast<size_t>(list->size()) : 0;
    benchmark::DoNotOptimize(list);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// The list's SELECT stepped through SQLite alone, reading the four shown columns: the
// floor under every list fill. Returns the rows read.
size_t bareListQuery(sqlite3* db) {
  static const QByteArray sql =
      (assets::kAssetListHead + assets::buildAssetFilterClause(assets::AssetFilter{}).sql).toUtf8();
  sqlite3_stmt* st = nullptr;
  check(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), db);
  size_t rows = 0;
  size_t bytes = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int col : {0, 1, 2, 4}) {
      benchmark::DoNotOptimize(sqlite3_column_text(st, col));
      bytes += static_cast<size_t>(sqlite3_column_bytes(st, col));
    }
    ++rows;
  }
  sqlite3_finalize(st);
  benchmark::DoNotOptimize(bytes);
  return rows;
}

double msSince(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A measure and its limit, timed in turn in every iteration of one run. The benchmark's time
// is the measure's; the counters give the limit's median, the ratio of the medians and the
// goal, and the label names the limit, so that the output reads without the source.
struct SideBySide {
  std::vector<double> measureMs, limitMs;
  void report(benchmark::State& state, const std::string& limitName, double goal) const {
    const double m = median(measureMs), l = median(limitMs);
    state.counters["limit_ms"] = l;
    state.counters["ratio"] = l > 0 ? m / l : 0;
    state.counters["goal_ratio"] = goal;
    char label[200];
    std::snprintf(label, sizeof label, "%.2fx of %s (goal <= %.2fx)%s", l > 0 ? m / l : 0.0, limitName.c_str(),
                  goal, l > 0 && m / l <= goal ? "" : " NOT MET");
    state.SetLabel(label);
  }
};

void BM_ListQueryBareSqlite(benchmark::State& state) {
  auto db = openDb(state);
  size_t rows = 0;
  for (auto _ : state) rows = bareListQuery(db->handle());
  state.counters["rows"] = static_cast<double>(rows);
}

// The query plus the rows handed to a bare shown list box as cell texts, until the view has
// taken them: the window's refill less its own work.
void BM_QueryIntoListBox(benchmark::State& state) {
  auto db = openDb(state);
  platform::ListBox list;
  list.setColumnCount(4);
  list.setColumnWidths(QStringLiteral("280,75,75,0"));
  list.resize(480, 600);
  list.show();
  for (auto _ : state) {
    list.deleteAllRows();
    auto rows = assets::queryAssetList(*db, assets::AssetFilter{});
    std::vector<QStringList> cells;
    cells.reserve(static_cast<size_t>(rows->size()));
    for (int i = 0; i < rows->size(); ++i)
      cells.push_back({rows->cell(i, 0), rows->cell(i, 1), rows->cell(i, 2), rows->cell(i, 3)});
    list.addRows(cells);
    QCoreApplication::processEvents();
  }
  state.counters["rows"] = static_cast<double>(list.rowCount());
}

// The main window on a data set: opened once per size, shown, with no photos.
AssetDef* windowOn(benchmark::State& state) {
  static QString shown;
  static platform::FakeDialogs dialogs;  // a failure shows up as a notice, never blocks
  const QString folder = databaseWith(static_cast<int>(state.range(0)));
  Module1::gDataFolder = folder;
  Module1::gImagesInDatabase = false;
  AssetDef* w = AssetDefInstance();
  if (shown != folder) {
    shown = folder;
    w->Show();
    w->handleDataLocChange();
    QCoreApplication::processEvents();
  }
  if (!dialogs.notices().isEmpty()) {
    fprintf(stderr, "%s\n", qPrintable(dialogs.notices().join('\n')));
    std::abort();
  }
  return w;
}

// The window's own refill: the query, the rows into the shown list, the count, until the
// view has taken them; beside it the bare list query, its limit (goal: within 1.2x), and
// the same bare query on a connection opened for it, as the window's refill runs it.
void BM_FillAssetList(benchmark::State& state) {
  AssetDef* w = windowOn(state);
  auto db = openDb(state);
  w->assetID()->setText(QStringLiteral("-1"));
  SideBySide run;
  std::vector<double> freshMs;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    w->fillAssetList();
    QCoreApplication::processEvents();
    const double fillMs = msSince(t);
    t.restart();
    bareListQuery(db->handle());
    run.limitMs.push_back(msSince(t));
    run.measureMs.push_back(fillMs);
    state.SetIterationTime(fillMs / 1000);
    // What the window cannot avoid: it opens a connection of its own for every operation,
    // whose first query finds nothing of the file mapped or parsed yet.
    t.restart();
    {
      assets::OpenedDatabase opened = assets::openAssetDatabase(databaseWith(static_cast<int>(state.range(0))));
      bareListQuery(opened.db->handle());
    }
    freshMs.push_back(msSince(t));
  }
  state.counters["rows"] = static_cast<double>(w->AssetList()->rowCount());
  state.counters["fresh_connection_limit_ms"] = median(freshMs);
  state.counters["ratio_to_fresh"] = median(run.measureMs) / median(freshMs);
  run.report(state, "the bare list query", 1.2);
}

// The whole "Save Changes" click on an asset in the middle of the list, until the window has
// drawn the result: the save, the list as a refill would show it, the reloaded form. Its
// limit is a fixed 100 ms; beside it, for what the save cannot avoid, one committed row
// update and that commit followed by the bare list query (what a refill costs at least).
void BM_SaveClick(benchmark::State& state) {
  AssetDef* w = windowOn(state);
  auto db = openDb(state);
  w->fillAssetList();
  w->AssetList()->setListIndex(static_cast<int>(state.range(0) / 2));
  QCoreApplication::processEvents();
  std::mt19937 rng(5);
  std::vector<double> commitMs, commitQueryMs;
  SideBySide run;
  int n = 0;
  for (auto _ : state) {
    w->notes()->setText(QStringLiteral("edited %1").arg(++n));
    QElapsedTimer t;
    t.start();
    w->SaveButton_MouseDown(w->SaveButton(), 1, 1);
    const bool saved = w->saveMsgText()->text() == QLatin1String("Saved!");
    w->repaint();
    QCoreApplication::processEvents();
    const double clickMs = msSince(t);
    if (!saved) state.SkipWithError("save failed");
    const std::string sql = "UPDATE tblAssetCustom SET cFld2='" + std::to_string(rng()) +
                            "' WHERE iAssetID=" + std::to_string(1 + rng() % state.range(0));
    t.restart();
    check(sqlite3_exec(db->handle(), sql.c_str(), nullptr, nullptr, nullptr), db->handle());
    commitMs.push_back(msSince(t));
    bareListQuery(db->handle());
    commitQueryMs.push_back(msSince(t));
    run.measureMs.push_back(clickMs);
    run.limitMs.push_back(100.0);
    state.SetIterationTime(clickMs / 1000);
  }
  state.counters["commit_ms"] = median(commitMs);
  state.counters["commit_query_ms"] = median(commitQueryMs);
  run.report(state, "the 100 ms limit", 1.0);
  w->AssetList()->setListIndex(-1);
}

// Opening one asset from the list as the selection handler does: a fresh connection, the
// three rows, the popups and the documents (no photo files exist).
void BM_GetAssetInfo(benchmark::State& state) {
  AssetDef* w = windowOn(state);
  std::mt19937 rng(7);
  for (auto _ : state) {
    w->assetID()->setText(QString::number(1 + static_cast<qint64>(rng() % state.range(0))));
    w->GetAssetInfo();
  }
}

// SaveAsset of an open asset: its three rows in one transaction, then the list rebuild that
// a save ends with (which reloads the asset), as the window does it.
void BM_SaveAssetInWindow(benchmark::State& state) {
  AssetDef* w = windowOn(state);
  w->AssetList()->setListIndex(static_cast<int>(state.range(0) / 2));
  int n = 0;
  for (auto _ : state) {
    w->notes()->setText(QStringLiteral("edited %1").arg(++n));
    if (!w->SaveAsset()) state.SkipWithError("save failed");
  }
  w->AssetList()->setListIndex(-1);
}

void BM_TwoTermSearch(benchmark::State& state) {
  auto db = openDb(state);
  assets::AssetFilter filter;
  filter.searchMode = true;
  filter.term1 = QStringLiteral("lamp");
  filter.term2 = QStringLiteral("oak");
  filter.connective = QStringLiteral("AND");
  size_t rows = 0;
  for (auto _ : state) {
    auto list = assets::queryAssetList(*db, filter);
    rows = list ? static_cast<size_t>(list->size()) : 0;
    benchmark::DoNotOptimize(list);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_LoadAsset(benchmark::State& state) {
  auto db = openDb(state);
  std::mt19937 rng(7);
  for (auto _ : state) {
    auto a = assets::loadAsset(*db, 1 + static_cast<qint64>(rng() % state.range(0)));
    if (!a.main) state.SkipWithError("asset not found");
    benchmark::DoNotOptimize(a);
  }
}

// As the window does it: a fresh connection for the load.
void BM_OpenAndLoadAsset(benchmark::State& state) {
  const QString folder = databaseWith(static_cast<int>(state.range(0)));
  std::mt19937 rng(7);
  for (auto _ : state) {
    assets::OpenedDatabase opened = assets::openAssetDatabase(folder);
    auto a = assets::loadAsset(*opened.db, 1 + static_cast<qint64>(rng() % state.range(0)));
    benchmark::DoNotOptimize(a);
  }
}

void BM_SaveAsset(benchmark::State& state) {
  auto db = openDb(state);
  std::mt19937 rng(9);
  for (auto _ : state) {
    const qint64 id = 1 + static_cast<qint64>(rng() % state.range(0));
    state.PauseTiming();
    assets::LoadedAsset loaded = assets::loadAsset(*db, id);
    assets::AssetRecord r;
    r.main = *loaded.main;
    r.details = *loaded.details;
    r.custom = *loaded.custom;
    r.details.notes += QStringLiteral("!");
    state.ResumeTiming();
    auto result = assets::saveAsset(*db, id, r);
    if (!result.ok) state.SkipWithError("save failed");
  }
}

// The floor under any save on this disk: one single-row update committed through SQLite.
void BM_BareCommit(benchmark::State& state) {
  auto db = openDb(state);
  std::mt19937 rng(9);
  for (auto _ : state) {
    const std::string sql = "UPDATE tblAssetCustom SET cFld2='" + std::to_string(rng()) +
                            "' WHERE iAssetID=" + std::to_string(1 + rng() % state.range(0));
    check(sqlite3_exec(db->handle(), sql.c_str(), nullptr, nullptr, nullptr), db->handle());
  }
}

}  // namespace

#define SIZES ->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ListQuery) SIZES;
BENCHMARK(BM_ListQueryBareSqlite) SIZES;
BENCHMARK(BM_QueryIntoListBox) SIZES;
BENCHMARK(BM_FillAssetList)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoTermSearch) SIZES;
BENCHMARK(BM_LoadAsset)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenAndLoadAsset)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveAsset)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetAssetInfo)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveAssetInWindow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveClick)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCommit)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The list box needs an application object; the offscreen platform keeps it headless.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  platform::destroyInstance<AssetDef>();
  return 0;
}
