#include "reporting/ReportPhotoCopies.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtMath>
#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/EntryMarks.h"
#include "platform/Paths.h"
#include "platform/pictures/Pictures.h"
#include "platform/pictures/ReducedPicture.h"
#include "platform/ShareOut.h"
#include "platform/TextFiles.h"
#include "platform/Window.h"
#include "reporting/BrowserPrintWindow.h"

namespace reporting {

namespace {

constexpr double kPageDotsPerInch = 96.0;
constexpr double kPrintDotsPerInch = 300.0;
// The photo decoded at the copy's size through the checked reader; a null image for bytes
// that are no whole picture or that its header refuses.
platform::LoadedPicture decodeForCopy(const QByteArray& bytes, QSize target) {
  platform::LoadedPicture loaded = platform::readPicture(bytes, [target](QSize raw, bool turned, const QByteArray& format) {
    const QSize want = turned ? target.transposed() : target;
    if (want.width() >= raw.width() || want.height() >= raw.height()) return QSize();
    // The PNG decoder reduces 8-bit colour as it decodes, and the reader reduces the other
    // formats a row at a time: both to the copy's size.
    if (format != "jpeg") return want;
    // Whole DCT scale steps cost next to nothing; the rest is done smoothly below.
    int d = 1;
    while (d < 8 && raw.width() / (d * 2) >= want.width() && raw.height() / (d * 2) >= want.height()) d *= 2;
    return QSize((raw.width() + d - 1) / d, (raw.height() + d - 1) / d);
  }, 49);  // below 50 the decoder may scale while it decodes
  QImage& image = loaded.image;
  if (image.isNull() || image.size() == target) return loaded;
  // Reduced a row at a time (no 32-bit copy of a grey or palette picture); enlarged smoothly.
  if (target.width() <= image.width() && target.height() <= image.height())
    image = platform::reducePicture(image, target);
  else
    image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return loaded;
}

}  // namespace

QString photoNotShownMessage(const QString& label, const QString& reason) {
  return QStringLiteral("Sorry...") + label + QStringLiteral(" is not shown: ") + reason + QLatin1Char('.');
}

namespace {

// No user and no other program writes this attribute; its value is the copy's own name, so
// a copy renamed or duplicated by hand carries no valid mark.
constexpr char kCopyMark[] = "user.stowbook.report-copy";

QByteArray copyMark(const QString& path) { return QFile::encodeName(QFileInfo(path).fileName()); }

// Writes one copy; the message for a copy that could not be written, else empty. A photo
// that does not decode gets no copy, its cell stays empty, and the message says why.
QString writeOne(platform::Database& db, const PhotoCopyJob& job) {
  auto failed = [&](const QString& why) {
    return QStringLiteral("Sorry...") + job.label + QStringLiteral(" could not be written to ") +
           platform::nativePath(job.path) + QStringLiteral("...") + why;
  };
  if (!db.isOpen()) return failed(QStringLiteral("the database could not be opened."));
  QByteArray bytes;
  if (!db.readBlob(QStringLiteral("tblAssetImages"), QStringLiteral("cImage"), job.rowId,
                   std::numeric_limits<int>::max(), bytes))
    return failed(db.errorMessage());
  const platform::LoadedPicture loaded = decodeForCopy(bytes, job.size);
  bytes = QByteArray();
  if (loaded.image.isNull()) return photoNotShownMessage(job.label, platform::refusalReason(loaded));
  const QByteArray jpeg = platform::encodeJpeg(loaded.image);
  if (jpeg.isEmpty()) return failed(QStringLiteral("the picture could not be encoded."));
  platform::WholeFileWriter file(job.path);
  file.keepMark(kCopyMark, copyMark(job.path));
  if (!file.open() || !file.write(jpeg) || !file.commit()) return failed(file.error());
  return QString();
}

QStringList runJobs(const QString& dbPath, const std::vector<PhotoCopyJob>& jobs, int threads,
                    const std::atomic<bool>* cancel, std::atomic<int>* done) {
  std::vector<QString> messages(jobs.size());
  platform::shareOut(jobs.size(), static_cast<unsigned>(std::max(1, threads)), [&](const auto& take) {
    platform::Database db(dbPath);
    db.open();
    for (size_t i; (i = take()) < jobs.size();) {
      if (cancel != nullptr && cancel->load()) break;
      messages[i] = writeOne(db, jobs[i]);
      if (done != nullptr) ++*done;
    }
  });
  QStringList out;
  for (QString& m : messages)
    if (!m.isEmpty()) out << m;
  return out;
}

void repaintShownReport() {
  if (BrowserPrintWindow* w = platform::existingInstance<BrowserPrintWindow>()) w->HTMLViewer1()->viewport()->update();
}

// The one background run: a thread writing copies, and a timer on the window's thread that
// repaints the page as they arrive and names the failures at the end.
class Background : public QObject {
 public:
  Background() : QObject(QCoreApplication::instance()) {
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
  }
  ~Background() override { cancel(); }

  // The run begins once the window's thread is back in its event loop, so the page is
  // laid out and shown first.
  void start(const QString& dbPath, std::vector<PhotoCopyJob> jobs) {
    cancel();
    if (jobs.empty()) return;
    dbPath_ = dbPath;
    total_ = static_cast<int>(jobs.size());
    pending_ = std::move(jobs);
    running_ = true;
    QTimer::singleShot(0, this, [this] { launch(); });
  }

  // Waits for the run to end and names its failures.
  void finish() {
    if (!running_) return;
    launch();
    thread_.join();
    end(true);
  }

  bool running() const { return running_; }

  void whenWritten(QObject* context, std::function<void(int, int)> progress, std::function<void(bool)> then) {
    waiters_.push_back({QPointer<QObject>(context), std::move(progress), std::move(then)});
    if (!waiters_.back().progress) return;
    waiters_.back().progress(done_.load(), total_);
  }

  // Stops the run after the copies being written; the next report writes what is missing.
  void cancel() {
    if (!running_) return;
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
    pending_.clear();
    end(false);
  }


 private:
  void launch() {
    if (!running_ || thread_.joinable()) return;
    cancel_ = false;
    done_ = 0;
    shown_ = 0;
    const int threads = std::clamp(QThread::idealThreadCount() / 2, 1, 3);
    thread_ = std::thread([this, dbPath = dbPath_, jobs = std::move(pending_), threads] {
      QStringList messages = runJobs(dbPath, jobs, threads, &cancel_, &done_);
      std::lock_guard<std::mutex> lock(mutex_);
      messages_ = std::move(messages);
      finished_ = true;
    });
    pending_.clear();
    timer_.start();
  }

  void poll() {
    const int done = done_.load();
    if (done != shown_) {
      shown_ = done;
      repaintShownReport();
      for (const Waiter& w : std::vector<Waiter>(waiters_))
        if (!w.context.isNull() && w.progress) w.progress(done, total_);
    }
    bool finished = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished = finished_;
    }
    if (finished) finish();
  }

  void end(bool tell) {
    timer_.stop();
    running_ = false;
    QStringList messages;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      messages = std::move(messages_);
      messages_.clear();
      finished_ = false;
    }
    repaintShownReport();
    // The run is over before anyone waiting hears of it, so they may start the next.
    std::vector<Waiter> waiters = std::move(waiters_);
    waiters_.clear();
    if (tell && !messages.isEmpty()) platform::dialogs().notice(messages.join(QLatin1Char('\n')));
    for (const Waiter& w : waiters)
      if (!w.context.isNull() && w.then) w.then(tell);
  }

  struct Waiter {
    QPointer<QObject> context;
    std::function<void(int, int)> progress;
    std::function<void(bool)> then;
  };

  std::thread thread_;
  QString dbPath_;
  std::vector<PhotoCopyJob> pending_;
  std::atomic<bool> cancel_{false};
  std::atomic<int> done_{0};
  int total_ = 0;
  int shown_ = 0;
  std::vector<Waiter> waiters_;
  bool running_ = false;
  std::mutex mutex_;
  QStringList messages_;
  bool finished_ = false;
  QTimer timer_;
};

QPointer<Background>& background() {
  static QPointer<Background> instance;
  return instance;
}

Background* backgroundRun() {
  QPointer<Background>& b = background();
  if (b.isNull() && QCoreApplication::instance() != nullptr) b = new Background;
  return b.data();
}

}  // namespace

QSize copySizeFor(QSize picture, int drawnWidth) {
  if (!picture.isValid() || picture.isEmpty() || drawnWidth <= 0) return QSize();
  const int width = qMin(picture.width(), qCeil(drawnWidth * kPrintDotsPerInch / kPageDotsPerInch));
  const int height = qMax(1, qRound(double(width) * picture.height() / picture.width()));
  return QSize(width, height);
}

QStringList writePhotoCopies(const QString& dbPath, const std::vector<PhotoCopyJob>& jobs, int threads) {
  return runJobs(dbPath, jobs, threads, nullptr, nullptr);
}

void writePhotoCopiesLater(const QString& dbPath, std::vector<PhotoCopyJob> jobs) {
  if (Background* b = backgroundRun()) b->start(dbPath, std::move(jobs));
}

void finishPhotoCopies() {
  if (Background* b = background().data()) b->finish();
}

bool photoCopiesPending() {
  Background* b = background().data();
  return b != nullptr && b->running();
}

void whenPhotoCopiesWritten(QObject* context, std::function<void(int, int)> progress, std::function<void(bool)> then) {
  Background* b = background().data();
  if (b == nullptr || !b->running()) {
    if (then) then(true);
    return;
  }
  b->whenWritten(context, std::move(progress), std::move(then));
}

bool removeCopy(const QString& folder, const QString& name) {
  const QByteArray bytes = QFile::encodeName(name);
  const int dirfd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return false;
  bool removed = false;
  const int fd = platform::openOwnEntry(dirfd, bytes, platform::OwnKind::File);
  if (fd >= 0) {
    const std::optional<QByteArray> mark = platform::readMark(fd, kCopyMark, bytes.size());
    removed = mark == bytes && ::unlinkat(dirfd, bytes.constData(), 0) == 0;
    ::close(fd);
  }
  ::close(dirfd);
  return removed;
}

void cancelPhotoCopies() {
  if (Background* b = background().data()) b->cancel();
}

}  // namespace reporting
