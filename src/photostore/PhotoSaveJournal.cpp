#include "photostore/PhotoSaveJournal.h"

#include "photostore/PhotoFiles.h"
#include "photostore/PhotoSet.h"
#include "platform/Database.h"
#include "platform/DiskEntries.h"
#include "platform/FileLocks.h"
#include "platform/FileMoves.h"
#include "platform/Paths.h"
#include "platform/SafeWrite.h"
#include "platform/Sha256.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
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

// Up to size bytes of fd from where it stands: fewer where the file ends or a read fails.
QByteArray readUpTo(int fd, qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  qsizetype got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  bytes.truncate(got);
  return bytes;
}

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

std::function<void(JournalStep)>& journalHook() {
  static std::function<void(JournalStep)> hook;
  return hook;
}

void reached(JournalStep step) {
  if (journalHook()) journalHook()(step);
}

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
  const std::optional<QByteArray> digest = platform::Sha256::hexOfFile(fd, size);
  return digest ? QByteArray::fromHex(*digest) : QByteArray();
}

// The photo the save wrote at path: a plain file of this user with the bytes the journal gives.
// Other names of it (a hard-link backup of the folder, a link of the user's) keep its bytes when
// this one goes.
bool isSavedPhoto(const QString& path, const PhotoSaveJournal::Written& w) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_size != w.size) return false;
  const std::optional<Content> c = contentOf(path);
  return c && c->kind == Content::Kind::File && c->size == w.size && c->sha256 == w.sha256;
}

struct Outcome {
  bool settled = false;  // the journal may go once the note is given
  QStringList named;     // files still under set-aside names, each with why
  QSet<QString> namedPaths;
  QStringList leftovers;  // its temporaries that stay, each with why
  QString why;           // why it is not settled
};

const PhotoSaveJournal::Written* writtenAt(const PhotoSaveJournal& journal, const QString& name) {
  for (const PhotoSaveJournal::Written& w : journal.written)
    if (w.name == name) return &w;
  return nullptr;
}

const PhotoSaveJournal::Aside* asideOf(const PhotoSaveJournal& journal, const QString& name) {
  for (const PhotoSaveJournal::Aside& a : journal.asides)
    if (a.name == name) return &a;
  return nullptr;
}

QByteArray sha256Of(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

// A temporary the journal names, with what proves it its save's: nothing in it yet, or the bytes
// the journal records of the file it stood for, when that is kept elsewhere too.
struct Named {
  QString name;
  QList<Content> proofs;  // besides nothing
  QString of;             // what it was made for
};

// The temporaries the journal's save and its settles may have made, by name.
QHash<QString, Named> temporariesOf(const QString& folder, const PhotoSaveJournal& journal) {
  QHash<QString, Named> named;
  if (journal.nonce.isEmpty()) return named;
  QList<Content> kept;  // the set-aside files' bytes, where they are still kept under a name of theirs
  QStringList keptOf;
  for (const PhotoSaveJournal::Aside& a : journal.asides) {
    if (!a.content.provable() || a.content.kind != Content::Kind::File) continue;
    if (contentOf(platform::child(folder, a.name)) == a.content ||
        contentOf(platform::child(folder, a.aside)) == a.content)
      kept << a.content;
    keptOf << a.name;
  }
  const QString moves = keptOf.isEmpty() ? QStringLiteral("the files it set aside") : keptOf.join(QStringLiteral(", "));
  for (int k = 0; k < kJournalMoveNames; ++k) {
    const QString name = QStringLiteral(".stowbook-move-") + QString::fromLatin1(journal.moveLetters(k));
    named.insert(name, {name, kept, moves});
  }
  for (const PhotoSaveJournal::Written& w : journal.written) {
    const QString name = QFile::decodeName(
        platform::wholeFileTemporaryName(QFile::encodeName(w.name), journal.writeToken(w.name)));
    named.insert(name, {name, {Content{Content::Kind::File, w.size, w.sha256}}, w.name});
  }
  return named;
}

// Removes the temporaries of the journal's save that their content proves its own; gives the
// note's lines for those that stay.
QStringList clearTemporaries(const QString& folder, const PhotoSaveJournal& journal) {
  QStringList left;
  const std::optional<std::vector<QByteArray>> names = platform::namesIn(QFile::encodeName(folder));
  if (!names || journal.nonce.isEmpty()) return left;
  std::optional<QHash<QString, Named>> named;
  for (const QByteArray& encoded : *names) {
    const QString name = QFile::decodeName(encoded);
    if (!platform::isMoveLeftover(encoded) && !name.contains(QStringLiteral(".stowbook-partial-"))) continue;
    if (!named) named = temporariesOf(folder, journal);
    const auto it = named->constFind(name);
    if (it == named->constEnd()) continue;
    const QString path = platform::child(folder, name);
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
    const std::optional<Content> c = contentOf(path);
    const bool proven = S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && c && c->kind == Content::Kind::File &&
                        (c->size == 0 || it->proofs.contains(*c));
    if (proven && ::unlink(QFile::encodeName(path).constData()) == 0) {
      // Where the drive keeps no marks the writer's record of it stays beside it, now alone.
      platform::removeRecordOfRemovedTemporary(path, QFile::encodeName(it->of));
      continue;
    }
    left << QStringLiteral("%1 (made by the save for %2, it does not hold what the save recorded, so it was left as it is)")
                .arg(path, it->of);
  }
  return left;
}

Outcome settleOne(const QString& folder, const PhotoSaveJournal& journal, platform::Database& db) {
  Outcome out;
  const std::optional<platform::RecordSet> rows =
      db.select(QStringLiteral("SELECT count(*) AS n FROM tblAssets WHERE iAssetID=?"), {journal.assetId});
  if (!rows || rows->eof()) {  // tried again later, nothing touched
    out.why = QStringLiteral("the database could not be read to tell whether its save was stored");
    return out;
  }
  const bool committed = rows->integer(QStringLiteral("n")) > 0;

  bool photosGone = true;
  if (!committed) {
    // The save never committed: its photos go first, so that the names are free.
    for (const PhotoSaveJournal::Written& w : journal.written) {
      const QString path = platform::child(folder, w.name);
      if (!isSavesOwnPhoto(folder, journal, w)) continue;
      if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        photosGone = false;
        out.why = QStringLiteral("the photo %1 of its save could not be removed: %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
      }
    }
  }
  for (const PhotoSaveJournal::Aside& a : journal.asides) {
    const QString asidePath = platform::child(folder, a.aside);
    if (!platform::existsOrDangling(asidePath)) continue;  // back already
    QString why;
    if (committed) {
      // The row may be older than the save (a save of a stored asset's photos cut short): only
      // what the journal shows is said, the photos stay as they are.
      const PhotoSaveJournal::Written* w = writtenAt(journal, a.name);
      const QString id = QString::number(journal.assetId);
      if (w == nullptr)
        why = QStringLiteral("it stood at %1; asset %2 is stored, and the save of its photos that set it aside was "
                             "to leave %1 without a photo").arg(a.name, id);
      else if (isSavedPhoto(platform::child(folder, a.name), *w))
        why = QStringLiteral("it stood at %1; asset %2 is stored, and %1 holds the photo its save wrote")
                  .arg(a.name, id);
      else
        why = QStringLiteral("it stood at %1; asset %2 is stored, but %1 does not hold the photo its save was to "
                             "write there").arg(a.name, id);
    } else if (!a.content.provable()) {
      why = QStringLiteral("an earlier version's record cannot prove it is the file that stood at %1").arg(a.name);
    } else if (contentOf(asidePath) != a.content) {
      why = QStringLiteral("it changed since it was moved from %1, so it was not put back").arg(a.name);
    } else {
      const Back back = putBackAside(folder, a);
      if (back == Back::Back || back == Back::Home || back == Back::Gone) continue;
      if (back == Back::Changed)
        why = QStringLiteral("it changed since it was moved from %1, so it was not put back").arg(a.name);
      else if (back == Back::Taken)
        why = QStringLiteral("its own name %1 is taken").arg(a.name);
      else if (errno == EBUSY)  // a source that changed as it went: kept, and what was placed of it too
        why = platform::existsOrDangling(platform::child(folder, a.name))
                  ? QStringLiteral("it changed while it was put back, so it stays here, and the copy made of it "
                                   "stays at %1").arg(a.name)
                  : QStringLiteral("it kept changing while it was put back to %1, so it stays here").arg(a.name);
      else
        why = QStringLiteral("it could not be renamed back to %1: %2").arg(a.name, QString::fromLocal8Bit(std::strerror(errno)));
    }
    out.named << QStringLiteral("%1 (%2)").arg(asidePath, why);
    out.namedPaths.insert(asidePath);
  }
  platform::syncPath(QFile::encodeName(folder));
  out.leftovers = clearTemporaries(folder, journal);
  // A photo of the save that would not go keeps the journal for the next try.
  out.settled = photosGone;
  return out;
}

// A journal taken for settling: open, locked by this run, still the entry at its name.
struct Taken {
  QString path;
  int fd = -1;
  QByteArray sha256;  // of what it held when read
  PhotoSaveJournal journal;
  Outcome outcome;
};

enum class Take {
  Taken,
  Held,     // another run holds it: its save is going on
  Gone,     // not there, or replaced, once locked: its save ended
  Refused,  // nothing the program can act on: it stays, and the start names it
};

// Opens and locks the journal at path when no run holds it and it is the program's: a plain
// file of this user with the mark, naming this asset's photos. Links to it (a hard-link backup)
// take nothing from what its content proves.
Take takeJournal(const QString& path, qint64 assetId, Taken* taken, QString* why) {
  const QByteArray name = QFile::encodeName(path);
  struct stat seen {};
  if (::lstat(name.constData(), &seen) != 0) return Take::Gone;
  const auto refuse = [&](int fd, const QString& reason) {
    if (fd >= 0) ::close(fd);
    *why = reason;
    return Take::Refused;
  };
  if (S_ISLNK(seen.st_mode)) return refuse(-1, QStringLiteral("it is a link"));
  if (!S_ISREG(seen.st_mode)) return refuse(-1, QStringLiteral("it is not a plain file"));
  const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT ? Take::Gone : refuse(-1, QString::fromLocal8Bit(std::strerror(errno)));
  reached(JournalStep::Opened);
  struct stat held {}, named {};
  // Held: its save is going on in another run. Unlinked or replaced once locked: its save ended.
  if (::fstat(fd, &held) != 0 || !platform::lockUnheld(fd)) {
    ::close(fd);
    return Take::Held;
  }
  if (::lstat(name.constData(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
    ::close(fd);
    return Take::Gone;
  }
  if (!S_ISREG(held.st_mode)) return refuse(fd, QStringLiteral("it is not a plain file"));
  if (held.st_uid != ::geteuid()) return refuse(fd, QStringLiteral("it belongs to another user"));
  const QString unread = QStringLiteral("it does not read as a record of a save of asset %1's photos").arg(assetId);
  if (held.st_size > kJournalMaxBytes) return refuse(fd, unread);
  const QByteArray bytes = readUpTo(fd, held.st_size);
  std::optional<PhotoSaveJournal> read = PhotoSaveJournal::fromBytes(bytes, assetId);
  if (!read) return refuse(fd, unread);
  taken->path = path;
  taken->fd = fd;
  taken->sha256 = sha256Of(bytes);
  taken->journal = std::move(*read);
  return Take::Taken;
}

// Whether another run holds the journal at path: its save of those photos is going on.
bool heldByAnotherRun(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = platform::lockExclusive(fd) == platform::LockEnd::Held;
  ::close(fd);
  return held;
}

QString journalName(qint64 assetId, int n) {
  return kJournalPrefix + QString::number(assetId) + (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
}

// The names of the asset's set-aside files among names.
QStringList asideNamesOf(const std::vector<QByteArray>& names, qint64 assetId) {
  QStringList found;
  for (const QByteArray& encoded : names) {
    const QString name = QFile::decodeName(encoded);
    for (int n = 1; n <= kSlotCount; ++n)
      if (isAsideNameOf(name, photoFileName(assetId, n))) found << name;
  }
  found.sort();
  return found;
}

// The name of the file (of the shape given) a temporary of the safe writer was written for, or empty.
QString fileOfTemporary(const QString& name, const QRegularExpression& shape) {
  const QRegularExpressionMatch m = shape.match(name);
  if (!m.hasMatch() || !platform::isWholeFileTemporary(QFile::encodeName(name), QFile::encodeName(m.captured(1))))
    return {};
  return m.captured(1);
}

QString journalOfTemporary(const QString& name) {
  static const QRegularExpression shape(
      QStringLiteral("^\\.(\\.stowbook-photo-save-[1-9][0-9]{0,18}(?:-[1-9][0-9]{0,8})?)\\.stowbook-partial-"));
  return fileOfTemporary(name, shape);
}

QString photoOfTemporary(const QString& name) {
  static const QRegularExpression shape(QStringLiteral("^\\.([1-9][0-9]{0,18}-[1-9][0-9]?\\.jpg)\\.stowbook-partial-"));
  return fileOfTemporary(name, shape);
}

// Whether the journal temporary's content shows what the writer was writing: a journal of
// the asset, or a start of one (nothing yet included). It holds nothing else.
bool isJournalText(const QByteArray& bytes, qint64 assetId) {
  const QByteArray head = kMark + "\nasset\t" + number(assetId) + '\n';
  return head.startsWith(bytes) || bytes.startsWith(head);
}

// A journal's temporary a killed write left: removed by its mark where the drive keeps marks,
// else when it is a plain file of this user, one name, no write holding it, whose content is
// the journal it was being written as.
void removeJournalTemporary(const QString& folder, const QString& name, const QString& of) {
  platform::removeWholeFileLeftovers(platform::child(folder, of));
  const QByteArray path = QFile::encodeName(platform::child(folder, name));
  const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat held {}, named {};
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() && held.st_nlink == 1 &&
      held.st_size <= kJournalMaxBytes && platform::lockUnheld(fd)) {
    const QByteArray bytes = readUpTo(fd, held.st_size);
    if (bytes.size() == held.st_size && isJournalText(bytes, assetOfJournalName(of)) && ::lstat(path.constData(), &named) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino && ::unlink(path.constData()) == 0)
      platform::removeRecordOfRemovedTemporary(QFile::decodeName(path), QFile::encodeName(of));  // its record
  }
  ::close(fd);
}

}  // namespace

bool isSavesOwnPhoto(const QString& folder, const PhotoSaveJournal& journal, const PhotoSaveJournal::Written& w) {
  if (!isSavedPhoto(platform::child(folder, w.name), w)) return false;
  // The user's file may hold the very bytes the save wrote (a copy of the same photo): once a
  // settle brought it back, the file at the name may be the user's. It is the save's only while
  // the set-aside file is still aside, or when the two differ.
  const PhotoSaveJournal::Aside* aside = asideOf(journal, w.name);
  const Content written{Content::Kind::File, w.size, w.sha256};
  return aside == nullptr || (aside->content.provable() && aside->content != written) ||
         platform::existsOrDangling(platform::child(folder, aside->aside));
}

Back putBackAside(const QString& folder, const PhotoSaveJournal::Aside& a) {
  const QString asidePath = platform::child(folder, a.aside), home = platform::child(folder, a.name);
  if (!platform::existsOrDangling(asidePath)) return Back::Gone;
  const std::optional<Content> now = contentOf(asidePath);
  // Not a file nor a link (a folder at a photo's name): nothing proves it but its kind.
  const bool same = a.content.provable() ? now == a.content
                                         : a.content.kind == Content::Kind::Unknown && now && !now->provable();
  if (!same) return Back::Changed;
  const platform::MoveEnd end = platform::moveEntry(asidePath, home);
  if (end == platform::MoveEnd::Moved) return Back::Back;
  if (end == platform::MoveEnd::Failed) return Back::Failed;
  // Its own name may hold its very bytes: a move by copy (a drive with no links) placed the copy
  // and was cut short before the original left. The picture is home; the set-aside one is the
  // program's extra copy, proven by the same bytes.
  if (a.content.provable() && a.content.kind == Content::Kind::File && contentOf(home) == a.content &&
      contentOf(asidePath) == a.content && ::unlink(QFile::encodeName(asidePath).constData()) == 0) {
    platform::syncPath(QFile::encodeName(folder));
    return Back::Home;
  }
  return Back::Taken;
}

QByteArray PhotoSaveJournal::moveLetters(int k) const {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  if (nonce.isEmpty()) return {};
  const QByteArray h = sha256Of(nonce + "/move/" + number(k));
  QByteArray letters;
  for (int i = 0; i < 6; ++i) letters += kLetters[static_cast<unsigned char>(h[i]) % (sizeof kLetters - 1)];
  return letters;
}

QByteArray PhotoSaveJournal::writeToken(const QString& name) const {
  if (nonce.isEmpty()) return {};
  return sha256Of(nonce + "/write/" + QFile::encodeName(name)).toHex().left(16);
}

JournalMoveNames::JournalMoveNames(const PhotoSaveJournal& journal, int* next, int end) {
  if (journal.nonce.isEmpty()) return;
  names_ = std::make_unique<platform::ScopedLeftoverNames>([journal, next, end]() -> QByteArray {
    return *next < end ? journal.moveLetters((*next)++) : QByteArray();
  });
}

JournalMoveNames::~JournalMoveNames() = default;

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
  if (!nonce.isEmpty()) out += line({"nonce", nonce});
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
    } else if (!earlier && f[0] == "nonce" && f.size() == 2 && sawAsset && j.nonce.isEmpty() && j.asides.isEmpty() &&
               j.written.isEmpty()) {
      if (!platform::isWholeFileToken(f[1])) return std::nullopt;
      j.nonce = f[1];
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

qint64 assetOfJournalName(const QString& name) {
  static const QRegularExpression shape(
      QStringLiteral("^\\.stowbook-photo-save-([1-9][0-9]{0,18})(?:-([2-9]|[1-9][0-9]{1,8}))?$"));
  const QRegularExpressionMatch m = shape.match(name);
  bool ok = false;
  const qint64 id = m.hasMatch() ? m.captured(1).toLongLong(&ok) : 0;
  return ok ? id : 0;
}

void setJournalHook(std::function<void(JournalStep)> hook) { journalHook() = std::move(hook); }

JournalHold::JournalHold(JournalHold&& other) noexcept
    : path_(std::exchange(other.path_, QString())),
      sha256_(std::exchange(other.sha256_, QByteArray())),
      fd_(std::exchange(other.fd_, -1)) {}

JournalHold& JournalHold::operator=(JournalHold&& other) noexcept {
  if (this != &other) {
    letGo();
    path_ = std::exchange(other.path_, QString());
    sha256_ = std::exchange(other.sha256_, QByteArray());
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool JournalHold::write(const QString& photosFolder, const PhotoSaveJournal& journal, QString* error) {
  letGo();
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
  // The asset's journals already there: one another run holds is a save of these photos going
  // on; one no run holds is the start's to settle or name, and this save's own goes beside it.
  const std::optional<std::vector<QByteArray>> names = platform::namesIn(QFile::encodeName(photosFolder));
  if (!names)
    return fail(QStringLiteral("The photo files could not be saved: %1: %2")
                    .arg(photosFolder, QString::fromLocal8Bit(std::strerror(errno))));
  QSet<QString> journals;
  for (const QByteArray& encoded : *names) {
    const QString name = QFile::decodeName(encoded);
    if (assetOfJournalName(name) != journal.assetId) continue;
    journals.insert(name);
    if (heldByAnotherRun(platform::child(photosFolder, name)))
      return fail(QStringLiteral("The photo files could not be saved: another run of the program is saving the "
                                 "photos of this asset now (%1). Try again once it is done.")
                      .arg(platform::child(photosFolder, name)));
  }
  QString path;
  for (int n = 1; path.isEmpty(); ++n)
    if (const QString name = journalName(journal.assetId, n);
        !journals.contains(name) && !platform::existsOrDangling(platform::child(photosFolder, name)))
      path = platform::child(photosFolder, name);
  // Written through a writer that keeps its locked temporary open as the journal: the journal
  // never has its name unheld, also where the folder itself takes no lock.
  platform::WholeFileWriter writer(path);
  writer.keepHeld();
  if (!writer.open() || !writer.write(journal.toBytes()) || !writer.commit())
    return fail(QStringLiteral("The photo files could not be saved: %1: %2").arg(path, writer.error()));
  const int fd = writer.takeHeld();
  sha256_ = sha256Of(journal.toBytes());
  reached(JournalStep::Written);
  if (fd < 0) {
    const int err = errno;
    // Written by this save a moment ago, with nothing set aside yet: it goes while it holds what
    // was written (a drive that keeps no locks gives the turn to every run at once).
    if (const std::optional<Content> there = contentOf(path);
        there && there->kind == Content::Kind::File && there->sha256 == sha256_)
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
  // Where the drive keeps no locks, another run's start may have settled the save and another
  // save put its own journal at the name since: only this save's goes.
  const std::optional<Content> there = contentOf(path_);
  if (there && there->kind == Content::Kind::File && there->sha256 == sha256_ &&
      ::unlink(name.constData()) != 0 && errno != ENOENT)
    return false;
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
                                 const std::function<void(const QString&)>& tell, SettleAt at) {
  const QString folder = photosFolder(dataFolder);
  if (folder.isEmpty() || !db.isOpen()) return {};
  std::vector<Taken> taken;
  struct Refused {
    QString path, why;
    qint64 assetId = 0;
  };
  std::vector<Refused> refused;
  QStringList unsettled;  // journals left as they are, each with why and what stays aside
  QSet<QString> photoTemporaries;
  std::optional<std::vector<QByteArray>> names;
  // What stays where beside a journal left as it is: the set-aside files of its asset.
  const auto leftAs = [&](const QString& path, const QString& why, const QStringList& asides) {
    QString line = QStringLiteral("%1 (%2)").arg(path, why);
    QStringList paths;
    for (const QString& a : asides)
      if (platform::existsOrDangling(platform::child(folder, a))) paths << platform::child(folder, a);
    if (!paths.isEmpty())
      line += QStringLiteral("; files of its asset still kept under other names beside it: ") +
              paths.join(QStringLiteral(", "));
    unsettled << line;
  };
  {
    const FolderTurn turn(folder, kSettleWaitMs);
    if (!turn.held()) return {};  // another run is at it: the journals wait for a later try
    names = platform::namesIn(QFile::encodeName(folder));
    if (!names) return {};
    for (const QByteArray& encoded : *names) {
      const QString name = QFile::decodeName(encoded);
      // A journal's own temporary, left by a save killed as it wrote it: its save set nothing
      // aside yet, and no save writes a journal while this run holds the turn.
      if (const QString of = journalOfTemporary(name); !of.isEmpty()) {
        removeJournalTemporary(folder, name, of);
        continue;
      }
      // A photo write's temporary a kill left (a save of an asset's own photos keeps no
      // journal); the safe writer removes only one its mark proves, that no write holds.
      if (const QString of = photoOfTemporary(name); !of.isEmpty()) {
        photoTemporaries.insert(of);
        continue;
      }
      const qint64 assetId = assetOfJournalName(name);
      if (assetId == 0) continue;
      Taken t;
      QString why;
      const QString path = platform::child(folder, name);
      switch (takeJournal(path, assetId, &t, &why)) {
        case Take::Taken:
          taken.push_back(std::move(t));
          break;
        case Take::Refused:
          refused.push_back({path, why, assetId});
          break;
        case Take::Held:
        case Take::Gone:
          break;
      }
    }
  }
  for (const QString& of : std::as_const(photoTemporaries))
    platform::removeWholeFileLeftovers(platform::child(folder, of));
  QStringList named;
  QStringList leftovers;
  for (Taken& t : taken) {
    int next = kSaveMoveNames;
    {
      const JournalMoveNames moveNames(t.journal, &next, kJournalMoveNames);
      t.outcome = settleOne(folder, t.journal, db);
    }
    named << t.outcome.named;
    leftovers << t.outcome.leftovers;
    if (t.outcome.settled) continue;
    QStringList asides;  // those the lines above do not name already
    for (const PhotoSaveJournal::Aside& a : std::as_const(t.journal.asides))
      if (!t.outcome.namedPaths.contains(platform::child(folder, a.aside))) asides << a.aside;
    leftAs(t.path, t.outcome.why + QStringLiteral("; it is tried again at the next start"), asides);
  }
  for (const Refused& r : refused)
    leftAs(r.path, r.why + QStringLiteral("; it was left as it is"), asideNamesOf(*names, r.assetId));
  QStringList parts;
  if (!named.isEmpty())
    parts << QStringLiteral(
                 "A photo save that was cut short moved the files that stood at its photos' names; these are "
                 "still kept under other names:\n") +
                 named.join(QLatin1Char('\n'));
  if (!leftovers.isEmpty())
    parts << QStringLiteral(
                 "A photo save that was cut short left these hidden files, which it had recorded; what they hold "
                 "is not what it recorded, so they were left as they are:\n") +
                 leftovers.join(QLatin1Char('\n'));
  if (at == SettleAt::Start && !unsettled.isEmpty())
    parts << QStringLiteral(
                 "These records of photo saves could not be settled; no save waits on them, and the files kept "
                 "beside them stay where they are (a record that is a file of yours may be removed):\n") +
                 unsettled.join(QLatin1Char('\n'));
  const QString note = parts.join(QStringLiteral("\n\n"));
  // Only once the note is given do the journals go: a kill before leaves them to name the files
  // again, and so does a caller with no one to tell.
  const bool told = note.isEmpty() || static_cast<bool>(tell);
  if (!note.isEmpty() && tell) tell(note);
  for (Taken& t : taken) {
    if (t.outcome.settled && told) {
      for (const PhotoSaveJournal::Written& w : t.journal.written)
        platform::removeWholeFileLeftovers(platform::child(folder, w.name));
      // Still the journal read, not one put at its name since.
      const std::optional<Content> there = contentOf(t.path);
      if (there && there->kind == Content::Kind::File && there->sha256 == t.sha256)
        ::unlink(QFile::encodeName(t.path).constData());
    }
    ::close(t.fd);
  }
  if (!taken.empty()) platform::syncPath(QFile::encodeName(folder));
  // A move within the photos folder goes by a marked copy where the drive cannot refuse a taken
  // name; a kill leaves that copy beside what it stood for, and only its mark proves it ours.
  platform::removeMoveLeftovers(folder);
  platform::removeLoneWholeFileRecords(folder);
  return note;
}

}  // namespace photostore
