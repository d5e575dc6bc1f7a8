// How soon the main window answers a click on the Primary Image tab while the sixteen slots of
// Other Images decode 12-megapixel photos, beside the same click with nothing decoding,
// measured side by side in one run: the wall time from the click to the page drawn and the
// events it posted handled. The tests assert what the window's thread does meanwhile (it
// decodes nothing and waits on no decoding); this holds the time to a ratio beside its limit.
// Run it on the cores a user may have, e.g. `taskset -c 0,1 bench/bench_click`. Exits 1 when
// the median passes the limit.
//
//   bench/bench_click          9 clicks of each
//   bench/bench_click N        N clicks of each
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/Module1.h"
#include "mainwindow/AssetDef.h"
#include "photostore/PhotoTestSupport.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/pictures/DecodeBudget.h"
#include "support/PictureFixtures.h"

namespace {

// The answer while the slots decode may take at most this many times the idle one, and the
// idle one is some 20-40 ms: the click stays within a tenth of a second.
constexpr double kLimit = 2.5;

void showPageOf(AssetDef* w, int slot) {
  platform::TabPanel* tabs = w->TabPanel1();
  for (int page = 0; page < tabs->pageCount(); ++page)
    if (tabs->page(page)->isAncestorOf(w->photoCanvas(slot))) tabs->setValue(page);
}

bool decoding(AssetDef* w) {
  for (int n = 1; n <= photostore::kSlotCount; ++n)
    if (w->photos.slot(n).isDecoding()) return true;
  return false;
}

void settle(AssetDef* w) {
  while (decoding(w)) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QCoreApplication::processEvents();
}

// The click as the window gets it: queued behind what its thread has to do already (the
// slots' decoded pictures handed over, their repaints), then the Primary Image page shown and
// the window painted. Its answer is the time from the click to the window painted.
double clickMs(AssetDef* w) {
  QElapsedTimer answer;
  double ms = -1;
  answer.start();
  QMetaObject::invokeMethod(
      w,
      [&] {
        showPageOf(w, 1);
        w->repaint();
        ms = double(answer.nsecsElapsed()) / 1e6;
      },
      Qt::QueuedConnection);
  while (ms < 0) QCoreApplication::processEvents(QEventLoop::AllEvents);
  return ms;
}

// Handles the window's events for a while, as it does between a user's clicks.
void runFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int clicks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  QTemporaryDir temp;
  platform::FakeDialogs dialogs;
  Module1::initModule();
  AssetDef* w = AssetDefInstance();
  Module1::gDataFolder = temp.path();
  Module1::gImagesInDatabase = true;
  w->assetID()->setText("12");
  w->enableAssetFields();
  w->clearAssetPhotos();
  w->mDB = phototest::photoDatabase(temp.path());
  if (!w->mDB) return 2;
  w->mDB->execute("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) VALUES (12, '', 0, 1, ?1)",
                  {phototest::grainyPng(Qt::red, 1200, 900)});
  // Photos with a camera's grain, as costly to decode as real ones (4.6 MB each).
  const QByteArray photo = picturefixtures::noisyPhoto(4000, 3000);
  for (int n = 2; n <= photostore::kSlotCount; ++n)
    w->mDB->execute("INSERT INTO tblAssetImages (iAssetID, cFilename, iSize, iPos, cImage) VALUES (12, '', 0, ?1, ?2)",
                    {n, photo});
  w->show();
  showPageOf(w, 1);
  w->loadAssetPhotos();
  (void)w->photoCanvas(1)->render();
  settle(w);

  std::vector<double> idle, busy;
  int stillDecoding = 0;
  for (int i = 0; i < clicks; ++i) {
    // Idle: the slots of Other Images decoded, shown, then the click.
    showPageOf(w, 2);
    w->repaint();
    settle(w);
    runFor(100);
    idle.push_back(clickMs(w));
    // Busy: the photos read again, the page of sixteen drawn (which starts their decodings),
    // the first of them begun, then the click.
    // The copies the window showed last are kept for the same rows until events are handled.
    w->clearAssetPhotos();
    QCoreApplication::processEvents();
    w->loadAssetPhotos();
    showPageOf(w, 1);
    (void)w->photoCanvas(1)->render();
    settle(w);
    showPageOf(w, 2);
    w->repaint();  // the page's first paint starts its slots
    runFor(100);
    busy.push_back(clickMs(w));
    if (decoding(w)) ++stillDecoding;
    settle(w);
  }
  const double idleMs = median(idle), busyMs = median(busy);
  const double ratio = busyMs / std::max(0.1, idleMs);
  std::printf("cores %d, decoding pool %d threads, %d clicks of each\n", QThread::idealThreadCount(),
              platform::decodePool().maxThreadCount(), clicks);
  std::printf("idle click:               median %7.1f ms (%.1f-%.1f)\n", idleMs, *std::min_element(idle.begin(), idle.end()),
              *std::max_element(idle.begin(), idle.end()));
  std::printf("click while 16 decode:    median %7.1f ms (%.1f-%.1f), the slots still decoding after %d of %d\n",
              busyMs, *std::min_element(busy.begin(), busy.end()), *std::max_element(busy.begin(), busy.end()),
              stillDecoding, clicks);
  std::printf("ratio %.2f, limit %.2f%s\n", ratio, kLimit, ratio <= kLimit ? "" : " OVER");
  platform::destroyInstance<AssetDef>();
  return ratio <= kLimit ? 0 : 1;
}
