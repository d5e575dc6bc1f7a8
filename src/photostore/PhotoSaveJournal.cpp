#include "photostore/PhotoSaveJournal.h"

#include "photostore/PhotoFiles.h"
#include "photostore/PhotoSet.h"
#include "platform/Database.h"
#include "platform/DiskEntries.h"
#include "platform/FileLocks.h"
#include "platform/FileMoves.h"
#include "platform/Paths.h"
#include "platform/SafeWrite.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace photostore {

namespace {

const QByteArray kMark = "Stowbook photo save journal 2";
// An earlier version's journal: its set-aside files are known by inode and time alone, which
// prove nothing, so they are named to the user, never moved.
const QByteArray kEarlierMark = "Stowbook photo save journal 1";
const QString kJournalPrefix = QStringLiteral(".stowbook-photo-save-");
// A journal holds at most 17 set-aside and 17 written lines of a few hundred bytes.
constexpr qint64 kJournalMaxBytes = 1 << 16;

// How long a save waits for the photos folder's turn, and a settle: another run holds it only
// while it writes a journal or picks the journals it settles, never while it asks the user.
// A run stopped (a debugger) in that moment makes the save fail and the settle wait for a
// later try, rather than either waiting for good.
constexpr int kSaveWaitMs = 5000;
constexpr int kSettleWaitMs = 2000;

QByteArray line(const QList<QByteArray>& fields) { return fields.join('\t') + '\n'; }
QByteArray number(qint64 n) { return QByteArray::number(n); }

// The slot of a photo name of the asset, 0 for any other name.
int slotOfName(const QString& name, qint64 assetId) {
  for (int n = 1; n <= kSlotCount; ++n)
    if (name == photoFileName(assetId, n)) return n;
  return 0;
}

bool isAsideNameOf(const QString& aside, const QString& name) {
  static const QRegularExpression shape(QStringLiteral("^-set-aside(-[1-9][0-9]{0,8})?\\.jpg$"));
  const QString stem = name.chopped(4);
  return aside.startsWith(stem) && shape.match(aside.mid(stem.size())).hasMatch();
}

QByteArray kindName(Content::Kind kind) {
  switch (kind) {
    case Content::Kind::File:
      return "file";
    case Content::Kind::Link:
      return "link";
    case Content::Kind::Unknown:
      break;
  }
  return "other";
}

std::optional<Content::Kind> kindOf(const QByteArray& name) {
  if (name == "file") return Content::Kind::File;
  if (name == "link") return Content::Kind::Link;
  if (name == "other") return Content::Kind::Unknown;
  return std::nullopt;
}

// The photos folder locked for the short moment a save writes and locks its journal, or a
// settle picks the journals it takes: a settle never sees a journal written and not held yet.
class FolderTurn {
 public:
  FolderTurn(const QString& folder, int waitMs) {
    fd_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    for (int waited = 0;; waited += 10) {
      // A file system that keeps no locks cannot tell this run from another: the turn is taken
      // as it can be, as every lock of the program does there.
      if (platform::lockExclusive(fd_) != platform::LockEnd::Held) break;
      if (waited >= waitMs) {
        error_ = errno;
        ::close(fd_);
        fd_ = -1;
        return;
      }
      QThread::msleep(10);
    }
  }
  ~FolderTurn() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderTurn(const FolderTurn&) = delete;
  FolderTurn& operator=(const FolderTurn&) = delete;
  bool held() const { return fd_ >= 0; }
  // Why it is not held: EWOULDBLOCK while another run holds it, else the folder's own error.
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

QByteArray sha256Of(int fd, qint64* size) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  QByteArray chunk(1 << 16, Qt::Uninitialized);
  *size = 0;
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), static_cast<size_t>(chunk.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    if (n == 0) break;
    hash.addData(QByteArrayView(chunk.constData(), n));
    *size += n;
  }
  return hash.result();
}

// The photo the save wrote at path: a plain file of this user with the bytes the journal gives.
bool isSavedPhoto(const QString& path, const PhotoSaveJournal::Written& w) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid() || st.st_size != w.size) return false;
  const std::optional<Content> c = contentOf(path);
  return c && c->kind == Content::Kind::File && c->size == w.size && c->sha256 == w.sha256;
}

struct Outcome {
  bool settled = false;  // the journal may go once the note is given
  QStringList named;     // files still under set-aside names, each with why
};

Outcome settleOne(const QString& folder, const PhotoSaveJournal& journal, platform::Database& db) {
  Outcome out;
  const std::optional<platform::RecordSet> rows =
      db.select(QStringLiteral("SELECT count(*) AS n FROM tblAssets WHERE iAssetID=?"), {journal.assetId});
  if (!rows || rows->eof()) return out;  // tried again later, nothing touched
  const bool committed = rows->integer(QStringLiteral("n")) > 0;

  bool photosGone = true;
  if (!committed) {
    // The save never committed: its photos go first, so that the names are free.
    for (const PhotoSaveJournal::Written& w : journal.written) {
      const QString path = platform::child(folder, w.name);
      if (!isSavedPhoto(path, w)) continue;
      const PhotoSaveJournal::Aside* aside = nullptr;
      for (const PhotoSaveJournal::Aside& a : journal.asides)
        if (a.name == w.name) aside = &a;
      // The user's file may hold the very bytes the save wrote (a copy of the same photo): once
      // an earlier settle brought it back, the file at the name may be the user's. It is the
      // save's only while the set-aside file is still aside, or when the two differ.
      const Content written{Content::Kind::File, w.size, w.sha256};
      if (aside != nullptr && (!aside->content.provable() || aside->content == written) &&
          !platform::existsOrDangling(platform::child(folder, aside->aside)))
        continue;
      if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) photosGone = false;
    }
  }
  for (const PhotoSaveJournal::Aside& a : journal.asides) {
    const QString asidePath = platform::child(folder, a.aside);
    if (!platform::existsOrDangling(asidePath)) continue;  // back already
    QString why;
    if (committed) {
      why = QStringLiteral("the save it was set aside for went through; it stood at %1").arg(a.name);
    } else if (!a.content.provable()) {
      why = QStringLiteral("an earlier version's record cannot prove it is the file that stood at %1").arg(a.name);
    } else if (contentOf(asidePath) != a.content) {
      why = QStringLiteral("it changed since it was moved from %1, so it was not put back").arg(a.name);
    } else {
      const platform::MoveEnd end = platform::moveEntry(asidePath, platform::child(folder, a.name));
      if (end == platform::MoveEnd::Moved) continue;
      why = end == platform::MoveEnd::Taken
                ? QStringLiteral("its own name %1 is taken").arg(a.name)
                : QStringLiteral("it could not be renamed back to %1: %2").arg(a.name, QString::fromLocal8Bit(std::strerror(errno)));
    }
    out.named << QStringLiteral("%1 (%2)").arg(asidePath, why);
  }
  platform::syncPath(QFile::encodeName(folder));
  // A photo of the save that would not go keeps the journal for the next try.
  out.settled = photosGone;
  return out;
}

// A journal taken for settling: open, locked by this run, still the entry at its name.
struct Taken {
  QString path;
  int fd = -1;
  PhotoSaveJournal journal;
  Outcome outcome;
};

// Opens and locks the journal at path when no run holds it and it is the program's: a plain
// file of this user, single-linked, with the mark. -1 otherwise.
int takeJournal(const QString& path, qint64 assetId, PhotoSaveJournal* journal) {
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat held {}, named {};
  const bool ours = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
                    held.st_nlink == 1 && held.st_size <= kJournalMaxBytes;
  // Held: its save is going on in another run. Unlinked or replaced once locked: its save ended.
  if (!ours || !platform::lockUnheld(fd) || ::lstat(name.constData(), &named) != 0 ||
      named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
    ::close(fd);
    return -1;
  }
  QByteArray bytes(held.st_size, Qt::Uninitialized);
  qsizetype got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  bytes.truncate(got);
  std::optional<PhotoSaveJournal> read = PhotoSaveJournal::fromBytes(bytes, assetId);
  if (!read) {
    ::close(fd);
    return -1;
  }
  *journal = std::move(*read);
  return fd;
}

// The journal's name a temporary of the safe writer was written for, or empty.
QString journalOfTemporary(const QString& name) {
  static const QRegularExpression shape(QStringLiteral("^\\.(\\.stowbook-photo-save-[1-9][0-9]{0,18})\\.stowbook-partial-"));
  const QRegularExpressionMatch m = shape.match(name);
  if (!m.hasMatch() || !platform::isWholeFileTemporary(QFile::encodeName(name), QFile::encodeName(m.captured(1))))
    return {};
  return m.captured(1);
}

}  // namespace

std::optional<Content> contentOf(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat st {};
  if (path.isEmpty() || ::lstat(name.constData(), &st) != 0) return std::nullopt;
  Content c;
  if (S_ISLNK(st.st_mode)) {
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(name.constData(), target.data(), static_cast<size_t>(target.size()));
    if (n < 0) return std::nullopt;
    target.truncate(n);
    c.kind = Content::Kind::Link;
    c.size = n;
    c.sha256 = QCryptographicHash::hash(target, QCryptographicHash::Sha256);
    return c;
  }
  if (!S_ISREG(st.st_mode)) return c;
  const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat held {};
  if (::fstat(fd, &held) != 0 || held.st_dev != st.st_dev || held.st_ino != st.st_ino) {
    ::close(fd);
    return std::nullopt;
  }
  c.kind = Content::Kind::File;
  c.sha256 = sha256Of(fd, &c.size);
  ::close(fd);
  if (c.sha256.isEmpty()) return std::nullopt;
  return c;
}

QByteArray PhotoSaveJournal::toBytes() const {
  QByteArray out = kMark + '\n';
  out += line({"asset", number(assetId)});
  for (const Aside& a : asides)
    out += line({"aside", QFile::encodeName(a.name), QFile::encodeName(a.aside), kindName(a.content.kind),
                 number(a.content.size), a.content.sha256.isEmpty() ? QByteArray("-") : a.content.sha256.toHex()});
  for (const Written& w : written) out += line({"written", QFile::encodeName(w.name), number(w.size), w.sha256.toHex()});
  out += "end\n";
  return out;
}

std::optional<PhotoSaveJournal> PhotoSaveJournal::fromBytes(const QByteArray& bytes, qint64 assetId) {
  QList<QByteArray> lines = bytes.split('\n');
  if (lines.size() < 4 || lines.takeLast() != "" || lines.takeLast() != "end") return std::nullopt;
  const QByteArray mark = lines.takeFirst();
  const bool earlier = mark == kEarlierMark;
  if (mark != kMark && !earlier) return std::nullopt;
  PhotoSaveJournal j;
  bool sawAsset = false, sawFolder = false;
  QSet<QString> asideNames, writtenNames;
  for (const QByteArray& l : std::as_const(lines)) {
    const QList<QByteArray> f = l.split('\t');
    if (f[0] == "asset" && f.size() == 2 && !sawAsset) {
      j.assetId = f[1].toLongLong(&sawAsset);
      if (!sawAsset || j.assetId != assetId) return std::nullopt;
    } else if (earlier && f[0] == "folder" && f.size() == 3 && !sawFolder) {
      // The folder's device and inode, which a remount changes: read, never relied on.
      bool a = false, b = false;
      f[1].toULongLong(&a);
      f[2].toULongLong(&b);
      if (!a || !b) return std::nullopt;
      sawFolder = true;
    } else if (f[0] == "aside" && f.size() == (earlier ? 7 : 6) && sawAsset) {
      Aside a{QFile::decodeName(f[1]), QFile::decodeName(f[2]), {}};
      if (slotOfName(a.name, assetId) == 0 || !isAsideNameOf(a.aside, a.name) || asideNames.contains(a.name))
        return std::nullopt;
      bool ok = true;
      if (earlier) {
        // Device, inode, size and time: numbers, and nothing that proves the file.
        bool device = false, inode = false, size = false, time = false;
        f[3].toULongLong(&device);
        f[4].toULongLong(&inode);
        f[5].toLongLong(&size);
        f[6].toLongLong(&time);
        ok = device && inode && size && time;
      } else {
        const std::optional<Content::Kind> kind = kindOf(f[3]);
        a.content.size = f[4].toLongLong(&ok);
        if (f[5] != "-") a.content.sha256 = QByteArray::fromHex(f[5]);
        if (!kind || (*kind != Content::Kind::Unknown && a.content.sha256.size() != 32)) return std::nullopt;
        a.content.kind = *kind;
      }
      if (!ok) return std::nullopt;
      asideNames.insert(a.name);
      j.asides << a;
    } else if (f[0] == "written" && f.size() == 4 && sawAsset) {
      Written w{QFile::decodeName(f[1]), 0, QByteArray::fromHex(f[3])};
      bool ok = false;
      w.size = f[2].toLongLong(&ok);
      if (!ok || slotOfName(w.name, assetId) == 0 || w.sha256.size() != 32 || writtenNames.contains(w.name))
        return std::nullopt;
      writtenNames.insert(w.name);
      j.written << w;
    } else {
      return std::nullopt;
    }
  }
  if (!sawAsset || (earlier && !sawFolder)) return std::nullopt;
  return j;
}

QString photoSaveJournalPath(const QString& photosFolder, qint64 assetId) {
  return platform::child(photosFolder, kJournalPrefix + QString::number(assetId));
}

JournalHold::JournalHold(JournalHold&& other) noexcept
    : path_(std::exchange(other.path_, QString())), fd_(std::exchange(other.fd_, -1)) {}

JournalHold& JournalHold::operator=(JournalHold&& other) noexcept {
  if (this != &other) {
    letGo();
    path_ = std::exchange(other.path_, QString());
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool JournalHold::write(const QString& photosFolder, const PhotoSaveJournal& journal, QString* error) {
  letGo();
  const QString path = photoSaveJournalPath(photosFolder, journal.assetId);
  const auto fail = [&](const QString& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  const FolderTurn turn(photosFolder, kSaveWaitMs);
  if (!turn.held())
    return fail(turn.error() == EWOULDBLOCK
                    ? QStringLiteral("The photo files could not be saved: another run of the program is busy in %1.")
                          .arg(photosFolder)
                    : QStringLiteral("The photo files could not be saved: %1: %2")
                          .arg(photosFolder, QString::fromLocal8Bit(std::strerror(turn.error()))));
  if (platform::existsOrDangling(path))
    return fail(QStringLiteral("An earlier save of these photos was cut short and could not be settled yet: %1").arg(path));
  QString why;
  if (!platform::writeWholeFile(path, journal.toBytes(), &why))
    return fail(QStringLiteral("The photo files could not be saved: %1: %2").arg(path, why));
  // Locked before the turn is given up: no settle sees it unheld.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 || platform::lockExclusive(fd) == platform::LockEnd::Held) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    // Written by this save a moment ago, under the turn, with nothing set aside yet.
    ::unlink(QFile::encodeName(path).constData());
    return fail(QStringLiteral("The photo files could not be saved: %1: %2")
                    .arg(path, QString::fromLocal8Bit(std::strerror(err))));
  }
  path_ = path;
  fd_ = fd;
  return true;
}

bool JournalHold::remove() {
  if (path_.isEmpty()) return true;
  const QByteArray name = QFile::encodeName(path_);
  if (::unlink(name.constData()) != 0 && errno != ENOENT) return false;
  const qsizetype slash = name.lastIndexOf('/');
  if (slash > 0) platform::syncPath(name.left(slash));
  letGo();
  return true;
}

void JournalHold::letGo() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

QString settleCutShortPhotoSaves(const QString& dataFolder, platform::Database& db,
                                 const std::function<void(const QString&)>& tell) {
  const QString folder = photosFolder(dataFolder);
  if (folder.isEmpty() || !db.isOpen()) return {};
  std::vector<Taken> taken;
  {
    const FolderTurn turn(folder, kSettleWaitMs);
    if (!turn.held()) return {};  // another run is at it: the journals wait for a later try
    const std::optional<std::vector<QByteArray>> names = platform::namesIn(QFile::encodeName(folder));
    if (!names) return {};
    for (const QByteArray& encoded : *names) {
      const QString name = QFile::decodeName(encoded);
      // A journal's own temporary, left by a save killed as it wrote it: its save set nothing
      // aside yet, and no save writes a journal while this run holds the turn.
      if (const QString of = journalOfTemporary(name); !of.isEmpty()) {
        platform::removeWholeFileLeftovers(platform::child(folder, of));
        continue;
      }
      if (!name.startsWith(kJournalPrefix)) continue;
      bool isNumber = false;
      const QString digits = name.mid(kJournalPrefix.size());
      const qint64 assetId = digits.toLongLong(&isNumber);
      if (!isNumber || assetId <= 0 || QString::number(assetId) != digits) continue;
      Taken t;
      t.path = platform::child(folder, name);
      t.fd = takeJournal(t.path, assetId, &t.journal);
      if (t.fd >= 0) taken.push_back(std::move(t));
    }
  }
  QStringList named;
  for (Taken& t : taken) {
    t.outcome = settleOne(folder, t.journal, db);
    named << t.outcome.named;
  }
  QString note;
  if (!named.isEmpty())
    note = QStringLiteral(
               "A photo save that was cut short moved the files that stood at its photos' names; these are "
               "still kept under other names:\n") +
           named.join(QLatin1Char('\n'));
  // Only once the note is given do the journals go: a kill before leaves them to name the files
  // again, and so does a caller with no one to tell.
  const bool told = note.isEmpty() || static_cast<bool>(tell);
  if (!note.isEmpty() && tell) tell(note);
  for (Taken& t : taken) {
    if (t.outcome.settled && told) {
      for (const PhotoSaveJournal::Written& w : t.journal.written)
        platform::removeWholeFileLeftovers(platform::child(folder, w.name));
      ::unlink(QFile::encodeName(t.path).constData());
    }
    ::close(t.fd);
  }
  if (!taken.empty()) platform::syncPath(QFile::encodeName(folder));
  return note;
}

}  // namespace photostore
