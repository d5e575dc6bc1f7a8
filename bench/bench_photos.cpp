// Seventeen generated 12-megapixel JPEG photos on one asset, through the main window: opening
// the asset (up to its primary photo drawn), showing the page of the other sixteen, saving it
// with no photo changed and with one photo replaced, with the photos as files and as rows.
// Each run also reports the memory it added at its peak.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "app/Module1.h"
#include "app/Schema.h"
#include "mainwindow/AssetDef.h"
#include "photostore/PhotoFiles.h"
#include "photostore/PictureCodec.h"
#include "platform/Database.h"

#include "BenchSupport.h"

namespace {

using bench::benchDir;
using bench::PeakMemory;

constexpr int kWidth = 4000, kHeight = 3000;
constexpr qint64 kAsset = 1;     // files, and rows of the JPEG bytes
constexpr qint64 kPngAsset = 2;  // rows of PNG, as a save in that mode writes them

// How the photos are stored in a run.
enum Mode { Files = 0, JpegRows = 1, PngRows = 2 };

// A photo-like picture with fine grain, different per slot.
QImage generatedPhoto(int slot) { return bench::generatedPhoto(slot, 8, kWidth, kHeight); }

const std::array<QByteArray, photostore::kSlotCount>& photoBytes() {
  static const auto bytes = [] {
    std::array<QByteArray, photostore::kSlotCount> out;
    for (int n = 1; n <= photostore::kSlotCount; ++n) {
      out[static_cast<size_t>(n - 1)] = photostore::encodeJpeg(generatedPhoto(n));
      if (out[static_cast<size_t>(n - 1)].isEmpty()) std::abort();
    }
    return out;
  }();
  return bytes;
}

// A data folder with the database and the seventeen photos as files and as JPEG rows (as the
// conversion from the previous version stores them) of one asset, and as PNG rows of another.
QString dataFolder() {
  static const QString folder = [] {
    const QString f = QDir(benchDir().path()).filePath(QStringLiteral("data"));
    QDir().mkpath(f + QStringLiteral("/photos"));
    const QString db = QDir(f).filePath(Module1::gDbFileName);
    if (createDatabaseFile(db, schemaStatements()) != QLatin1String("OK")) std::abort();
    platform::Database conn(db);
    if (!conn.open()) std::abort();
    for (int n = 1; n <= photostore::kSlotCount; ++n) {
      const QByteArray& bytes = photoBytes()[static_cast<size_t>(n - 1)];
      QFile file(photostore::photoFilePath(f, kAsset, n));
      if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) std::abort();
      if (!conn.execute(QStringLiteral("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) "
                                       "VALUES (?1, '', 0, ?2, ?3)"),
                        {kAsset, n, bytes}))
        std::abort();
      if (!conn.execute(QStringLiteral("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) "
                                       "VALUES (?1, '', 0, ?2, ?3)"),
                        {kPngAsset, n, photostore::encodePng(photostore::decodePicture(bytes))}))
        std::abort();
    }
    return f;
  }();
  return folder;
}

AssetDef* windowFor(int mode) {
  const bool rows = mode != Files;
  AssetDef* w = AssetDefInstance();
  Module1::gDataFolder = dataFolder();
  Module1::gImagesInDatabase = rows;
  w->mDB = std::make_unique<platform::Database>(Module1::dbFilePath());
  if (!w->mDB->open()) std::abort();
  w->assetID()->setText(QString::number(mode == PngRows ? kPngAsset : kAsset));
  w->enableAssetFields();
  w->show();
  return w;
}

// Shows the tab page that holds a slot's canvas.
void showPageOf(AssetDef* w, int slot) {
  platform::TabPanel* tabs = w->TabPanel1();
  for (int page = 0; page < tabs->pageCount(); ++page)
    if (tabs->page(page)->isAncestorOf(w->photoCanvas(slot))) tabs->setValue(page);
}

// What the window draws once the asset is in the form: the primary photo on its page.
void drawPrimarySlot(AssetDef* w) {
  benchmark::DoNotOptimize(w->photoCanvas(1)->render());
}

void BM_OpenAsset(benchmark::State& state) {
  AssetDef* w = windowFor(static_cast<int>(state.range(0)));
  showPageOf(w, 1);
  PeakMemory peak;
  double addedMb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w->clearAssetPhotos();
    peak.start();
    state.ResumeTiming();
    w->loadAssetPhotos();
    drawPrimarySlot(w);
    state.PauseTiming();
    addedMb = std::max(addedMb, peak.addedMb());
    if (!w->photos.hasPicture(17)) state.SkipWithError("photos not loaded");
    state.ResumeTiming();
  }
  state.counters["peak_added_MB"] = addedMb;
}

// After the open: the user turns to the page of slots 2 to 17, which draws them all.
void BM_ShowOtherPhotos(benchmark::State& state) {
  AssetDef* w = windowFor(static_cast<int>(state.range(0)));
  PeakMemory peak;
  double addedMb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    showPageOf(w, 1);
    w->clearAssetPhotos();
    w->loadAssetPhotos();
    drawPrimarySlot(w);
    peak.start();
    state.ResumeTiming();
    showPageOf(w, 2);
    for (int n = 2; n <= photostore::kSlotCount; ++n) benchmark::DoNotOptimize(w->photoCanvas(n)->render());
    state.PauseTiming();
    addedMb = std::max(addedMb, peak.addedMb());
    if (w->photos.slot(17).preview().isNull()) state.SkipWithError("photos not drawn");
    state.ResumeTiming();
  }
  state.counters["peak_added_MB"] = addedMb;
}

void BM_SaveUnchanged(benchmark::State& state) {
  AssetDef* w = windowFor(static_cast<int>(state.range(0)));
  w->loadAssetPhotos();
  PeakMemory peak;
  peak.start();
  QString error;
  for (auto _ : state)
    if (!w->storeAssetPhotos(error)) state.SkipWithError(error.toUtf8().constData());
  state.counters["peak_added_MB"] = peak.addedMb();
}

void BM_SaveOneReplaced(benchmark::State& state) {
  AssetDef* w = windowFor(static_cast<int>(state.range(0)));
  w->loadAssetPhotos();
  static const QImage replacement = generatedPhoto(99);
  PeakMemory peak;
  double addedMb = 0;
  QString error;
  for (auto _ : state) {
    state.PauseTiming();
    w->photos.setPicture(5, replacement);
    peak.start();
    state.ResumeTiming();
    if (!w->storeAssetPhotos(error)) state.SkipWithError(error.toUtf8().constData());
    state.PauseTiming();
    addedMb = std::max(addedMb, peak.addedMb());
    state.ResumeTiming();
  }
  state.counters["peak_added_MB"] = addedMb;
}

}  // namespace

// Argument: 0 photos as files, 1 as JPEG rows, 2 as PNG rows.
BENCHMARK(BM_OpenAsset)->ArgName("mode")->Arg(Files)->Arg(JpegRows)->Arg(PngRows)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowOtherPhotos)->ArgName("mode")->Arg(Files)->Arg(JpegRows)->Arg(PngRows)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveUnchanged)->ArgName("mode")->Arg(Files)->Arg(JpegRows)->Arg(PngRows)->Iterations(50)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveOneReplaced)->ArgName("mode")->Arg(Files)->Arg(JpegRows)->Arg(PngRows)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const qint64 total = [] {
    qint64 n = 0;
    for (const QByteArray& b : photoBytes()) n += b.size();
    return n;
  }();
  std::printf("17 photos of %dx%d, %.1f MB of JPEG in all\n", kWidth, kHeight, total / 1048576.0);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  platform::destroyInstance<AssetDef>();
  return 0;
}
