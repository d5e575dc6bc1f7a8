// Seventeen generated 12-megapixel JPEG photos on one asset, through the main window: opening
// the asset (up to its primary photo drawn), showing the page of the other sixteen (until all
// are drawn), saving it with a field changed and with one photo replaced, with the photos as
// files and as rows. Each run times, in the same iterations, the bare work it cannot do
// without (its limit, named in the run's label) and reports limit_ms and the ratio to it,
// with the memory the window's run added at its peak.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <future>
#include <vector>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QThread>
#include <QThreadPool>

#include <chrono>
#include <functional>

#include "app/Module1.h"
#include "app/Schema.h"
#include "mainwindow/AssetDef.h"
#include "photoslots/SlotEdits.h"
#include "photostore/PhotoFiles.h"
#include "photostore/PictureCodec.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/SafeWrite.h"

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
    for (qint64 id : {kAsset, kPngAsset}) {
      if (!conn.execute(QStringLiteral("INSERT INTO tblAssets (iAssetID, cAsset, cFile, cValue) VALUES (?1, ?2, '', '$10')"),
                        {id, QStringLiteral("Photo asset %1").arg(id)}) ||
          !conn.execute(QStringLiteral("INSERT INTO tblAssetDetails (iAssetID, cName, cNotes) VALUES (?1, ?2, '')"),
                        {id, QStringLiteral("Photo asset %1").arg(id)}))
        std::abort();
    }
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

qint64 assetOf(int mode);

AssetDef* windowFor(int mode) {
  static platform::FakeDialogs dialogs;  // a failure shows up as a notice, never blocks
  const bool rows = mode != Files;
  AssetDef* w = AssetDefInstance();
  Module1::gDataFolder = dataFolder();
  Module1::gImagesInDatabase = rows;
  w->mDB = std::make_unique<platform::Database>(Module1::dbFilePath());
  if (!w->mDB->open()) std::abort();
  w->assetID()->setText(QString::number(assetOf(mode)));
  w->enableAssetFields();
  w->show();
  return w;
}

qint64 assetOf(int mode) { return mode == PngRows ? kPngAsset : kAsset; }

// The stored bytes of a slot as the mode keeps them.
QByteArray storedBytes(int mode, int slot) {
  static std::array<QByteArray, photostore::kSlotCount> png;
  const auto k = static_cast<size_t>(slot - 1);
  if (mode != PngRows) return photoBytes()[k];
  if (png[k].isEmpty()) png[k] = photostore::encodePng(photostore::decodePicture(photoBytes()[k]));
  return png[k];
}

// Shows the tab page that holds a slot's canvas.
void showPageOf(AssetDef* w, int slot) {
  platform::TabPanel* tabs = w->TabPanel1();
  for (int page = 0; page < tabs->pageCount(); ++page)
    if (tabs->page(page)->isAncestorOf(w->photoCanvas(slot))) tabs->setValue(page);
}

// Lets the window take the pictures of slots first..last decoded in the background and
// draw them again.
void settle(AssetDef* w, int first, int last) {
  auto waiting = [&] {
    for (int n = first; n <= last; ++n)
      if (w->photos.slot(n).awaitsDecoding()) return true;
    return false;
  };
  // Asleep between results, as the window's event loop is, leaving every core to decoding.
  while (waiting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents();
}

// Draws slots first..last as their page would, waits for the pictures that this starts
// decoding, and draws them again with their pictures: what the user waits for.
void drawSlots(AssetDef* w, int first, int last) {
  for (int n = first; n <= last; ++n) benchmark::DoNotOptimize(w->photoCanvas(n)->render());
  settle(w, first, last);
  for (int n = first; n <= last; ++n) benchmark::DoNotOptimize(w->photoCanvas(n)->render());
}

// The decoding a slot's drawing copy needs, by QImageReader alone from bytes in memory: the
// same reduction to the size of the copy the window made (JPEG's scale step, PNG's
// row-by-row reduction), no checks.
QImage bareDecode(const QByteArray& bytes, QSize copy) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  if (copy.isValid() && copy != reader.size()) reader.setScaledSize(copy);
  return reader.read();
}

double secondsOf(const std::function<void()>& work) {
  QElapsedTimer timer;
  timer.start();
  work();
  return timer.nsecsElapsed() / 1e9;
}

// Times one iteration's work and its limit side by side; reports the mean limit, the ratio
// of the means, and the label naming the limit.
struct BesideLimit {
  benchmark::State& state;
  double work = 0, limit = 0;
  void iteration(double workSeconds, double limitSeconds) {
    work += workSeconds;
    limit += limitSeconds;
    state.SetIterationTime(workSeconds);
  }
  void report(const std::string& limitName) {
    const double n = static_cast<double>(state.iterations());
    if (n <= 0 || limit <= 0) return;
    state.counters["limit_ms"] = limit / n * 1e3;
    state.counters["ratio"] = work / limit;
    state.SetLabel("limit: " + limitName);
  }
};

void BM_OpenAsset(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  AssetDef* w = windowFor(mode);
  showPageOf(w, 1);
  PeakMemory peak;
  double addedMb = 0;
  BesideLimit beside{state};
  const QByteArray primary = storedBytes(mode, 1);
  w->clearAssetPhotos();
  w->loadAssetPhotos();
  drawSlots(w, 1, 1);
  const QSize copy = w->photos.slot(1).heldPreview().size();
  for (auto _ : state) {
    w->clearAssetPhotos();
    const double limit = secondsOf([&] { benchmark::DoNotOptimize(bareDecode(primary, copy)); });
    peak.start();
    const double work = secondsOf([&] {
      w->loadAssetPhotos();
      drawSlots(w, 1, 1);
    });
    addedMb = std::max(addedMb, peak.addedMb());
    if (!w->photos.hasPicture(17) || w->photos.slot(1).awaitsDecoding()) state.SkipWithError("photos not loaded");
    beside.iteration(work, limit);
  }
  state.counters["peak_added_MB"] = addedMb;
  beside.report("the primary photo decoded for drawing by QImageReader, bytes in memory");
}

// After the open: the user turns to the page of slots 2 to 17, until all sixteen are drawn.
void BM_ShowOtherPhotos(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  AssetDef* w = windowFor(mode);
  PeakMemory peak;
  double addedMb = 0;
  BesideLimit beside{state};
  std::vector<QByteArray> others;
  for (int n = 2; n <= photostore::kSlotCount; ++n) others.push_back(storedBytes(mode, n));
  const int threads = QThreadPool::globalInstance()->maxThreadCount();
  showPageOf(w, 2);
  w->clearAssetPhotos();
  w->loadAssetPhotos();
  drawSlots(w, 2, photostore::kSlotCount);
  const QSize copy = w->photos.slot(2).heldPreview().size();
  for (auto _ : state) {
    showPageOf(w, 1);
    w->clearAssetPhotos();
    w->loadAssetPhotos();
    drawSlots(w, 1, 1);
    const double limit = secondsOf([&] {
      std::vector<std::future<void>> workers;
      std::atomic<size_t> next{0};
      for (int t = 0; t < threads; ++t)
        workers.push_back(std::async(std::launch::async, [&] {
          for (size_t k; (k = next++) < others.size();) benchmark::DoNotOptimize(bareDecode(others[k], copy));
        }));
      for (auto& f : workers) f.get();
    });
    peak.start();
    const double work = secondsOf([&] {
      showPageOf(w, 2);
      drawSlots(w, 2, photostore::kSlotCount);
    });
    addedMb = std::max(addedMb, peak.addedMb());
    for (int n = 2; n <= photostore::kSlotCount; ++n)
      if (w->photos.slot(n).awaitsDecoding() || w->photos.slot(n).preview().isNull()) state.SkipWithError("photos not drawn");
    beside.iteration(work, limit);
  }
  state.counters["peak_added_MB"] = addedMb;
  state.counters["threads"] = threads;
  state.counters["copy_width"] = copy.width();
  beside.report("the same 16 decodes by QImageReader over every core, bytes in memory");
}

// The whole Save of the asset with its seventeen photos after a field was changed: its rows,
// the photos left as they are, the list rebuilt and the asset shown again.
void BM_SaveFieldChanged(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  AssetDef* w = windowFor(mode);
  showPageOf(w, 1);
  w->GetAssetInfo();
  drawSlots(w, 1, 1);
  sqlite3* bare = nullptr;
  bench::check(sqlite3_open(Module1::dbFilePath().toUtf8().constData(), &bare), bare);
  sqlite3_busy_timeout(bare, 5000);  // as the window's connections wait for readers
  sqlite3_stmt* update = nullptr;
  bench::check(sqlite3_prepare_v2(bare, "UPDATE tblAssetDetails SET cNotes=?1 WHERE iAssetID=?2", -1, &update, nullptr), bare);
  PeakMemory peak;
  double addedMb = 0;
  BesideLimit beside{state};
  int edits = 0;
  for (auto _ : state) {
    const QString notes = QStringLiteral("edited %1").arg(++edits);
    const QByteArray utf8 = notes.toUtf8();
    const double limit = secondsOf([&] {
      bench::check(sqlite3_exec(bare, "BEGIN", nullptr, nullptr, nullptr), bare);
      sqlite3_bind_text(update, 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(update, 2, assetOf(mode));
      bench::check(sqlite3_step(update), bare);
      sqlite3_reset(update);
      bench::check(sqlite3_exec(bare, "COMMIT", nullptr, nullptr, nullptr), bare);
    });
    w->notes()->setText(notes + QStringLiteral(" in the window"));
    peak.start();
    bool saved = false;
    const double work = secondsOf([&] {
      saved = w->SaveAsset();
      drawSlots(w, 1, 1);
    });
    addedMb = std::max(addedMb, peak.addedMb());
    if (!saved) state.SkipWithError("save failed");
    beside.iteration(work, limit);
  }
  sqlite3_finalize(update);
  sqlite3_close(bare);
  state.counters["peak_added_MB"] = addedMb;
  beside.report("the notes row's UPDATE and COMMIT through bare SQLite");
}

void BM_SaveOneReplaced(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  AssetDef* w = windowFor(mode);
  w->loadAssetPhotos();
  static const QImage replacement = generatedPhoto(99);
  const QString scratch = QDir(benchDir().path()).filePath(QStringLiteral("replacement.bin"));
  PeakMemory peak;
  double addedMb = 0;
  BesideLimit beside{state};
  QString error;
  for (auto _ : state) {
    const double limit = secondsOf([&] {
      const QByteArray bytes =
          mode == Files ? photostore::encodeJpeg(replacement) : photostore::encodePng(replacement);
      if (!platform::writeWholeFile(scratch, bytes, &error)) std::abort();
    });
    w->photos.setPicture(5, replacement);
    peak.start();
    bool saved = false;
    const double work = secondsOf([&] { saved = w->storeAssetPhotos(error); });
    addedMb = std::max(addedMb, peak.addedMb());
    if (!saved) state.SkipWithError(error.toUtf8().constData());
    beside.iteration(work, limit);
  }
  state.counters["peak_added_MB"] = addedMb;
  beside.report(mode == Files ? "the new photo encoded as JPEG and written to a file"
                              : "the new photo encoded as PNG and written to a file");
}

// A 12-megapixel camera photo chosen for a slot: read, checked and decoded whole.
void BM_ChoosePicture(benchmark::State& state) {
  const QString path = photostore::photoFilePath(dataFolder(), kAsset, 3);
  photostore::PhotoSet set;
  BesideLimit beside{state};
  for (auto _ : state) {
    const double limit = secondsOf([&] {
      QImageReader reader(path);
      reader.setAutoTransform(true);
      benchmark::DoNotOptimize(reader.read());
    });
    bool taken = false;
    const double work = secondsOf([&] { taken = photoslots::loadPictureIntoSlot(set, 4, path); });
    if (!taken) state.SkipWithError("picture refused");
    beside.iteration(work, limit);
  }
  beside.report("the file decoded whole by QImageReader");
}

}  // namespace

// Argument: 0 photos as files, 1 as JPEG rows, 2 as PNG rows.
BENCHMARK(BM_OpenAsset)->ArgName("mode")->Arg(Files)->Arg(JpegRows)->Arg(PngRows)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowOtherPhotos)->ArgName("mode")->Arg(Files)->Arg(JpegRows)->Arg(PngRows)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFieldChanged)->ArgName("mode")->Arg(Files)->Arg(JpegRows)->Arg(PngRows)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChoosePicture)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveOneReplaced)->ArgName("mode")->Arg(Files)->Arg(JpegRows)->Arg(PngRows)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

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
