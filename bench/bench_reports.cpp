// The HTML reports through the main window, from the menu command to the page shown in the
// print window: the summary of 1,000 assets with one generated 12-megapixel photo each, and
// the details of one asset with nine such photos; and the summary with the photos stored in
// the database, on its first run and on the next, against the limits of 2x and 1.2x the
// files mode, 500 MB of memory and 100 MB of copies. Side by side in the same run: the bare
// summary query, reading the 1,000 photos' headers (what the page's layout needs of them),
// and decoding one photo whole. Each report run also gives the process's peak memory.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QFileInfo>
#include <QImageReader>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "app/Module1.h"
#include "app/Schema.h"
#include "mainwindow/AssetDef.h"
#include "photostore/PhotoFiles.h"
#include "platform/Database.h"
#include "platform/pictures/Pictures.h"
#include "reporting/BrowserPrintWindow.h"
#if __has_include("reporting/ReportPhotoCopies.h")
#include "reporting/ReportPhotoCopies.h"
#define FINISH_PHOTO_COPIES() reporting::finishPhotoCopies()
#else
#define FINISH_PHOTO_COPIES() (void)0  // a build whose copies are all written by the command
#endif
#include "settings/FieldCaptions.h"

#include "BenchSupport.h"

namespace {

using bench::benchDir;
using bench::PeakMemory;

constexpr int kWidth = 4000, kHeight = 3000;
constexpr int kAssets = 1000;
constexpr int kDistinctPhotos = 9;  // the details asset's nine; the summary's photos share them
constexpr qint64 kDetailsAsset = 1;

// A photo-like picture, with grain strong enough for a camera-sized file (about 4 MB).
QImage generatedPhoto(int seed) { return bench::generatedPhoto(seed, 24, kWidth, kHeight); }

qint64 gPhotoBytes = 0;

// The data folder: 1,000 assets, each with its photo of slot 1 as a file; asset 1 also has
// slots 2 to 9. The photo files are hard links to nine generated JPEGs (the decoder's work
// is the same as for 1,000 copies; the disk is spared 4 GB).
QString dataFolder() {
  static const QString folder = [] {
    const QString f = QDir(benchDir().path()).filePath(QStringLiteral("data"));
    QDir().mkpath(f + QStringLiteral("/photos"));
    const QString dbPath = QDir(f).filePath(Module1::gDbFileName);
    if (createDatabaseFile(dbPath, schemaStatements()) != QLatin1String("OK")) std::abort();
    platform::Database db(dbPath);
    if (!db.open() || !db.beginTransaction()) std::abort();
    for (int i = 1; i <= kAssets; ++i) {
      const QString name = QStringLiteral("Asset %1").arg(i, 4, 10, QLatin1Char('0'));
      if (!db.execute(QStringLiteral("INSERT INTO tblAssets (iAssetID, cAsset, dtPurchased, iCatID, iCatID2, "
                                     "iPolicyID, iPolicyID2, iLocID) VALUES (?1, ?2, '1/2/2003', -1, -1, -1, -1, -1)"),
                      {i, name}) ||
          !db.execute(QStringLiteral("INSERT INTO tblAssetDetails (iAssetID, cDescription, cNotes, cPrice) "
                                     "VALUES (?1, ?2, 'Notes', '100')"),
                      {i, QStringLiteral("Description of ") + name}))
        std::abort();
    }
    if (!db.commit()) std::abort();
    std::array<QString, kDistinctPhotos> originals;
    for (int n = 1; n <= kDistinctPhotos; ++n) {
      originals[static_cast<size_t>(n - 1)] = photostore::photoFilePath(f, kDetailsAsset, n);
      const QByteArray bytes = platform::encodeJpeg(generatedPhoto(n));
      gPhotoBytes += bytes.size();
      QFile file(originals[static_cast<size_t>(n - 1)]);
      if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) std::abort();
    }
    for (int i = 2; i <= kAssets; ++i) {
      const QString to = photostore::photoFilePath(f, i, 1);
      if (::link(originals[static_cast<size_t>(i % kDistinctPhotos)].toLocal8Bit().constData(),
                 to.toLocal8Bit().constData()) != 0)
        std::abort();
    }
    return f;
  }();
  return folder;
}

// The same assets with their photos stored in the database: each asset's slot 1 holds the
// bytes of one of the nine photos (as a converted earlier database holds them).
QString databaseDataFolder() {
  static const QString folder = [] {
    const QString f = QDir(benchDir().path()).filePath(QStringLiteral("data-db"));
    QDir().mkpath(f);
    const QString from = QDir(dataFolder()).filePath(Module1::gDbFileName);
    const QString dbPath = QDir(f).filePath(Module1::gDbFileName);
    if (!QFile::copy(from, dbPath)) std::abort();
    std::array<QByteArray, kDistinctPhotos> photos;
    for (int n = 1; n <= kDistinctPhotos; ++n) {
      QFile file(photostore::photoFilePath(dataFolder(), kDetailsAsset, n));
      if (!file.open(QIODevice::ReadOnly)) std::abort();
      photos[static_cast<size_t>(n - 1)] = file.readAll();
    }
    platform::Database db(dbPath);
    if (!db.open() || !db.beginTransaction()) std::abort();
    for (int i = 1; i <= kAssets; ++i) {
      const int slotCount = i == kDetailsAsset ? kDistinctPhotos : 1;
      for (int slot = 1; slot <= slotCount; ++slot) {
        const QByteArray& bytes = photos[static_cast<size_t>(i == kDetailsAsset ? slot - 1 : i % kDistinctPhotos)];
        if (!db.execute(QStringLiteral("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) "
                                       "VALUES (?1, '', 0, ?2, ?3)"),
                        {i, slot, bytes}))
          std::abort();
      }
    }
    if (!db.commit()) std::abort();
    return f;
  }();
  return folder;
}

AssetDef* mainWindow(bool inDatabase = false) {
  Module1::gDataFolder = inDatabase ? databaseDataFolder() : dataFolder();
  Module1::gImagesInDatabase = inDatabase;
  AssetDef* w = AssetDefInstance();
  Module1::loadFieldCaptions();
  w->assetID()->setText(QString::number(kDetailsAsset));
  w->show();
  return w;
}

// Each run starts as the first report after the program started: no print window.
void closePrintWindow() {
  platform::destroyInstance<BrowserPrintWindow>();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The page as the user first sees it: the print window's view painted.
int showPage() {
  QApplication::processEvents();
  BrowserPrintWindow* shown = platform::existingInstance<BrowserPrintWindow>();
  if (shown == nullptr) return -1;
  benchmark::DoNotOptimize(shown->HTMLViewer1()->viewport()->grab());
  return shown->HTMLViewer1()->picturesDecoded();
}

// The page shown, then scrolled to its end: every picture of the page drawn once.
int showWholePage() {
  if (showPage() < 0) return -1;
  platform::HtmlView* view = platform::existingInstance<BrowserPrintWindow>()->HTMLViewer1();
  QScrollBar* bar = view->verticalScrollBar();
  while (bar->value() < bar->maximum()) {
    bar->setValue(bar->value() + bar->pageStep());
    benchmark::DoNotOptimize(view->viewport()->grab());
  }
  return view->picturesDecoded();
}

void runReport(benchmark::State& state, void (AssetDef::*command)(), int (*show)() = showPage) {
  AssetDef* w = mainWindow();
  PeakMemory peak;
  double addedMb = 0, peakMb = 0;
  int decoded = 0;
  for (auto _ : state) {
    state.PauseTiming();
    closePrintWindow();
    peak.start();
    state.ResumeTiming();
    (w->*command)();
    decoded = show();
    state.PauseTiming();
    addedMb = std::max(addedMb, peak.addedMb());
    peakMb = std::max(peakMb, PeakMemory::peakMb());
    if (decoded < 1) state.SkipWithError("no page shown");
    state.ResumeTiming();
  }
  state.counters["peak_added_MB"] = addedMb;
  state.counters["peak_process_MB"] = peakMb;
  state.counters["photos_decoded"] = decoded;
}

// Mean milliseconds per run of the summary in each mode, for the ratios printed at the end.
double gFilesSummaryMs = 0, gDbFirstMs = 0, gDbNextMs = 0, gDbPeakMb = 0, gDbReportsMb = 0;

void BM_SummaryReport(benchmark::State& state) {
  QElapsedTimer clock;
  qint64 ns = 0;
  int runs = 0;
  AssetDef* w = mainWindow();
  PeakMemory peak;
  double addedMb = 0, peakMb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    closePrintWindow();
    peak.start();
    state.ResumeTiming();
    clock.start();
    w->printSummaryReportHTML();
    if (showPage() < 1) state.SkipWithError("no page shown");
    ns += clock.nsecsElapsed();
    ++runs;
    state.PauseTiming();
    addedMb = std::max(addedMb, peak.addedMb());
    peakMb = std::max(peakMb, PeakMemory::peakMb());
    state.ResumeTiming();
  }
  gFilesSummaryMs = ns / 1e6 / std::max(1, runs);
  state.counters["peak_added_MB"] = addedMb;
  state.counters["peak_process_MB"] = peakMb;
}

qint64 folderBytes(const QString& path) {
  qint64 total = 0;
  for (const QFileInfo& fi : QDir(path).entryInfoList(QDir::Files)) total += fi.size();
  return total;
}

void removeCopies() {
  const QString reports = QDir(databaseDataFolder()).filePath(QStringLiteral("reports"));
  for (const QString& name : QDir(reports).entryList({QStringLiteral("photo-*")}, QDir::Files))
    QFile::remove(QDir(reports).filePath(name));
}

// Photos in the database: from the menu command to the page shown, on the first run (no
// copies in the reports folder) or on the next (every copy there). The copies written behind
// the shown page are waited for after each run, outside the time, and counted in the memory.
void summaryFromDatabase(benchmark::State& state, bool first) {
  AssetDef* w = mainWindow(true);
  if (!first) {
    w->printSummaryReportHTML();
    FINISH_PHOTO_COPIES();
  }
  PeakMemory peak;
  QElapsedTimer clock;
  qint64 ns = 0, behindNs = 0;
  int runs = 0;
  double peakMb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    closePrintWindow();
    if (first) removeCopies();
    peak.start();
    state.ResumeTiming();
    clock.start();
    w->printSummaryReportHTML();
    if (showPage() < 1) state.SkipWithError("no page shown");
    ns += clock.nsecsElapsed();
    state.PauseTiming();
    clock.start();
    FINISH_PHOTO_COPIES();
    behindNs += clock.nsecsElapsed();
    peakMb = std::max(peakMb, PeakMemory::peakMb());
    ++runs;
    state.ResumeTiming();
  }
  const double ms = ns / 1e6 / std::max(1, runs);
  (first ? gDbFirstMs : gDbNextMs) = ms;
  gDbPeakMb = std::max(gDbPeakMb, peakMb);
  gDbReportsMb = folderBytes(QDir(databaseDataFolder()).filePath(QStringLiteral("reports"))) / 1048576.0;
  state.counters["copies_behind_page_ms"] = behindNs / 1e6 / std::max(1, runs);
  state.counters["peak_process_MB"] = peakMb;
  state.counters["reports_MB"] = gDbReportsMb;
}

void BM_SummaryReportDatabaseFirstRun(benchmark::State& state) { summaryFromDatabase(state, true); }
void BM_SummaryReportDatabaseNextRun(benchmark::State& state) { summaryFromDatabase(state, false); }
void BM_DetailsReport(benchmark::State& state) { runReport(state, &AssetDef::printAssetDetailsHTML); }
void BM_DetailsReportScrolledThrough(benchmark::State& state) {
  runReport(state, &AssetDef::printAssetDetailsHTML, showWholePage);
}

// After the summary is shown: printing all of it to a PDF file (every photo drawn at up to
// 300 dots an inch).
void BM_PrintSummaryToPdf(benchmark::State& state) {
  AssetDef* w = mainWindow();
  closePrintWindow();
  w->printSummaryReportHTML();
  showPage();
  BrowserPrintWindow* shown = platform::existingInstance<BrowserPrintWindow>();
  if (shown == nullptr) std::abort();
  const QString pdf = QDir(benchDir().path()).filePath(QStringLiteral("summary.pdf"));
  PeakMemory peak;
  double peakMb = 0;
  for (auto _ : state) {
    peak.start();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    shown->HTMLViewer1()->printTo(printer);
    state.PauseTiming();
    peakMb = std::max(peakMb, PeakMemory::peakMb());
    state.ResumeTiming();
  }
  state.counters["peak_process_MB"] = peakMb;
  state.counters["pdf_MB"] = QFileInfo(pdf).size() / 1048576.0;
  state.counters["photos_decoded"] = shown->HTMLViewer1()->picturesDecoded();
}

// Baseline: the summary's query alone on the same database.
void BM_BareSummaryQuery(benchmark::State& state) {
  platform::Database db(QDir(dataFolder()).filePath(Module1::gDbFileName));
  if (!db.open()) std::abort();
  const QString sql = QStringLiteral(
      "SELECT tblAssets.cAsset,tblAssets.dtPurchased,tblAssetDetails.cDescription,tblAssets.cFile,"
      "tblAssets.iAssetID FROM tblAssets INNER JOIN tblAssetDetails ON tblAssets.iAssetID=tblAssetDetails.iAssetID "
      "ORDER BY cAsset");
  for (auto _ : state) {
    int rows = 0;
    db.forEachRow(sql, {}, [&](const platform::RowView&) { ++rows; });
    if (rows != kAssets) state.SkipWithError("rows missing");
  }
}

// Baseline: reading the header of every summary photo (its size), the least the layout needs.
void BM_ReadPhotoHeaders(benchmark::State& state) {
  const QString folder = dataFolder();
  for (auto _ : state) {
    for (int i = 1; i <= kAssets; ++i) {
      QImageReader reader(photostore::photoFilePath(folder, i, 1));
      benchmark::DoNotOptimize(reader.size());
    }
  }
}

// Baseline: decoding one 12-megapixel photo whole.
void BM_DecodeOnePhoto(benchmark::State& state) {
  const QString path = photostore::photoFilePath(dataFolder(), kDetailsAsset, 1);
  for (auto _ : state) benchmark::DoNotOptimize(platform::openPicture(path));
}

}  // namespace

BENCHMARK(BM_BareSummaryQuery)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPhotoHeaders)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOnePhoto)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryReport)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryReportDatabaseFirstRun)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryReportDatabaseNextRun)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailsReport)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailsReportScrolledThrough)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintSummaryToPdf)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  dataFolder();
  std::printf("%d assets, photos of %dx%d, %d distinct JPEGs of %.1f MB on average\n", kAssets, kWidth, kHeight,
              kDistinctPhotos, gPhotoBytes / double(kDistinctPhotos) / 1048576.0);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gFilesSummaryMs > 0 && gDbFirstMs > 0) {
    std::printf("summary, photos in the database, first run: %.0f ms = %.2fx the files mode (%.0f ms); "
                "limit 'first run within 2x files': %s\n",
                gDbFirstMs, gDbFirstMs / gFilesSummaryMs, gFilesSummaryMs,
                gDbFirstMs <= 2 * gFilesSummaryMs ? "met" : "MISSED");
  }
  if (gFilesSummaryMs > 0 && gDbNextMs > 0) {
    std::printf("summary, photos in the database, next run: %.0f ms = %.2fx the files mode; "
                "limit 'next run within 1.2x files': %s\n",
                gDbNextMs, gDbNextMs / gFilesSummaryMs, gDbNextMs <= 1.2 * gFilesSummaryMs ? "met" : "MISSED");
  }
  if (gDbFirstMs > 0 || gDbNextMs > 0) {
    std::printf("photos in the database: peak memory %.0f MB, limit 'peak under 500 MB': %s; reports folder "
                "%.1f MB, limit 'reports under 100 MB': %s\n",
                gDbPeakMb, gDbPeakMb < 500 ? "met" : "MISSED", gDbReportsMb, gDbReportsMb < 100 ? "met" : "MISSED");
  }
  FINISH_PHOTO_COPIES();
  closePrintWindow();
  platform::destroyInstance<AssetDef>();
  return 0;
}
