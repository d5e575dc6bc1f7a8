// The slots' background decodings beside a decoding on the window's thread: neither may
// leave the other waiting for good, and the window waits for neither.
#include "photostore/PhotoSet.h"
#include "photostore/PhotoTestSupport.h"
#include "photostore/PictureCodec.h"
#include "platform/pictures/DecodeBudget.h"
#include "platform/pictures/Pictures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using photostore::PhotoSet;
using phototest::solid;

namespace {

// Breaks a hang of the decodings after `limit`, far past what any decoding here takes: it
// grows the budget past all they ask and wakes them, so that a test whose waits would never
// end fails (fired()) instead of hanging.
class HangBreaker {
 public:
  explicit HangBreaker(std::chrono::milliseconds limit)
      : thread_([this, limit] {
          std::unique_lock<std::mutex> hold(lock_);
          if (done_.wait_for(hold, limit, [this] { return finished_; })) return;
          fired_ = true;
          const platform::ScopedDecodeBudget grown(std::numeric_limits<qint64>::max() / 2);
          { const platform::DecodeReservation wake(0); }  // its end wakes every waiter
          done_.wait(hold, [this] { return finished_; });
        }) {}
  ~HangBreaker() {
    finish();
    thread_.join();
  }
  void finish() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      finished_ = true;
    }
    done_.notify_all();
  }
  bool fired() const { return fired_; }

 private:
  std::mutex lock_;
  std::condition_variable done_;
  std::atomic<bool> fired_{false};
  bool finished_ = false;
  std::thread thread_;
};

// Lets the set take what was decoded in the background.
bool settled(const PhotoSet& set) {
  QElapsedTimer timer;
  timer.start();
  auto busy = [&] {
    for (int n = 1; n <= photostore::kSlotCount; ++n)
      if (set.slot(n).isDecoding()) return true;
    return false;
  };
  while (busy() && timer.elapsed() < 900000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return !busy();
}

void waitForWaiters(int count) {
  QElapsedTimer timer;
  timer.start();
  while (platform::decodingsWaiting() < count && timer.elapsed() < 900000) QThread::msleep(2);
}

// Every slot of a set holding a JPEG of its own.
void fill(PhotoSet& set) {
  for (int n = 1; n <= photostore::kSlotCount; ++n)
    set.setStored(n, photostore::encodeJpeg(solid(800, 600, QColor::fromHsv(n * 20, 200, 200))));
}

QList<int> everySlot() {
  QList<int> all;
  for (int n = 1; n <= photostore::kSlotCount; ++n) all << n;
  return all;
}

}  // namespace

// A decoding on the window's thread holds its share while Qt smooth-scales on its global
// pool (as its JPEG reader does off libjpeg's steps, and its painting spreads its fills); the
// slots' decodings waiting for that share must not hold every thread of that pool.
TEST(SlotDecoding, AShareHeldOnTheWindowsThreadIsNotHeldUpByTheSlotsWaitingForIt) {
  const platform::ScopedDecodeBudget budget(1'000'000);
  PhotoSet set;
  fill(set);
  QObject context;
  QImage large(2000, 2000, QImage::Format_RGB32);
  large.fill(Qt::darkCyan);
  {
    // A wait on the pool the waiting decodings hold would never end: the breaker ends it.
    HangBreaker breaker(std::chrono::seconds(60));
    {
      const platform::DecodeReservation window(1'000'000);
      set.decodeInBackground(everySlot(), &context, {}, 0);
      waitForWaiters(qMin(photostore::kSlotCount, platform::decodePool().maxThreadCount()));
      ASSERT_GT(platform::decodingsWaiting(), 0);
      const QImage scaled = large.scaled(1234, 987, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      EXPECT_EQ(scaled.size(), QSize(1234, 987));
      EXPECT_FALSE(breaker.fired());
    }
    breaker.finish();
  }
  ASSERT_TRUE(settled(set));
  for (int n = 1; n <= photostore::kSlotCount; ++n) EXPECT_FALSE(set.slot(n).heldPreview().isNull()) << n;
}

// A decoding on the window's thread never waits for the budget: it takes its share at once
// while the slots hold all of it, and the slots' decodings then wait for it too.
TEST(SlotDecoding, TheWindowsThreadNeverWaitsForTheBudget) {
  const QByteArray photo = photostore::encodeJpeg(solid(800, 600, Qt::red));
  const platform::ScopedDecodeBudget budget(1'000'000);
  platform::resetDecodeBudgetHighWater();
  std::mutex lock;
  std::condition_variable release;
  bool released = false;
  std::atomic<bool> holding{false};
  std::thread slot([&] {
    const platform::DecodeReservation all(1'000'000);
    holding = true;
    std::unique_lock<std::mutex> hold(lock);
    release.wait(hold, [&] { return released; });
  });
  while (!holding) QThread::msleep(1);
  platform::LoadedPicture loaded;
  {
    // The slot holds the whole budget until the decoding is done: a wait for it would never
    // end, but for the breaker.
    HangBreaker breaker(std::chrono::seconds(60));
    loaded = platform::readPicture(photo);
    EXPECT_FALSE(breaker.fired());
    {
      std::lock_guard<std::mutex> hold(lock);
      released = true;
    }
    release.notify_all();
    slot.join();
  }
  EXPECT_EQ(loaded.status, platform::PictureStatus::Ok);
  EXPECT_EQ(platform::decodeBudgetHighWater(), 1'000'000 + 800 * 600 * 4);  // counted beside the slot's
}
