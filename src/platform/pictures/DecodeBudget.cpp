/*
 * Keeps one process-wide count of the bytes reserved by picture decodings, guarded by a single
 * mutex. A reservation adds its bytes when built, sleeping first if they do not fit, and its
 * destructor subtracts them and wakes the sleepers to test again. The counters and the test budget
 * work on the same record under the same lock.
 */
#include "platform/pictures/DecodeBudget.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace platform {

namespace {

struct Budget {
  std::mutex lock;
  std::condition_variable freed;
  qint64 total = kDecodeBudgetBytes;
  qint64 held = 0;
  qint64 highWater = 0;
  int waiting = 0;
  int onWindowThread = 0;  // decodings begun on the window's thread
};

Budget& budget() {
  static Budget b;
  return b;
}

bool onWindowThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  // Without an application object no thread counts as the window's, so a reservation on any thread
  // may wait.
  return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

DecodeReservation::DecodeReservation(qint64 bytes) : bytes_(std::max<qint64>(bytes, 0)) {
  Budget& b = budget();
  std::unique_lock<std::mutex> hold(b.lock);
  // Alone, any decoding runs: one that asks more than the whole budget waits for nothing
  // else to be held.
  const auto fits = [&] { return b.held == 0 || b.held + bytes_ <= b.total; };
  const bool window = onWindowThread();
  if (window) ++b.onWindowThread;
  if (!window && !fits()) {
    ++b.waiting;
    // Sleeping releases the lock and each wake tests again: with a total of 100 and 60 held, a
    // request for 50 sleeps until at most 50 are held.
    b.freed.wait(hold, fits);
    --b.waiting;
  }
  b.held += bytes_;
  b.highWater = std::max(b.highWater, b.held);
}

DecodeReservation::~DecodeReservation() {
  Budget& b = budget();
  {
    std::lock_guard<std::mutex> hold(b.lock);
    b.held -= bytes_;
  }
  // Waiters ask different sizes, so all are woken: a single one might still not fit where another
  // would.
  b.freed.notify_all();
}

QThreadPool& decodePool() {
  // A core is left to the window: painting spreads its fills over Qt's pool beside them.
  static QThreadPool pool;
  static const bool sized = [] {
    pool.setMaxThreadCount(qMax(1, QThread::idealThreadCount() - 1));
    return true;
  }();
  (void)sized;
  return pool;
}

int decodingsWaiting() {
  Budget& b = budget();
  std::lock_guard<std::mutex> hold(b.lock);
  return b.waiting;
}

int decodingsOnWindowThread() {
  Budget& b = budget();
  std::lock_guard<std::mutex> hold(b.lock);
  return b.onWindowThread;
}

qint64 decodeBudgetHighWater() {
  Budget& b = budget();
  std::lock_guard<std::mutex> hold(b.lock);
  return b.highWater;
}

void resetDecodeBudgetHighWater() {
  Budget& b = budget();
  std::lock_guard<std::mutex> hold(b.lock);
  // Shares still held belong to the new peak, so it restarts from them, not from zero.
  b.highWater = b.held;
}

ScopedDecodeBudget::ScopedDecodeBudget(qint64 bytes) {
  Budget& b = budget();
  std::lock_guard<std::mutex> hold(b.lock);
  before_ = b.total;
  b.total = bytes;
}

ScopedDecodeBudget::~ScopedDecodeBudget() {
  Budget& b = budget();
  {
    std::lock_guard<std::mutex> hold(b.lock);
    b.total = before_;
  }
  b.freed.notify_all();
}

}  // namespace platform
