#include "legacy/ConversionStaging.h"


#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <future>
#include <limits>
#include <map>
#include <optional>
#include <thread>
#include <vector>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/DataFolderLoss.h"
#include "app/Module1.h"
#include "platform/ShareOut.h"
#include "app/Schema.h"
#include "legacy/LegacyModule.h"
#include "photostore/PhotoFiles.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/DiskEntries.h"
#include "platform/EntryMarks.h"
#include "platform/FileMoves.h"
#include "platform/Paths.h"
#include "platform/SafeWrite.h"


namespace legacy {

namespace {

using platform::Database;
using platform::Record;

// A byte-for-byte copy into a file that must not exist yet, every write checked; a copy
// that fails midway is removed.
bool copyToNewFile(const QString& source, const QString& target) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return false;
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) return false;
  QByteArray buffer(256 * 1024, Qt::Uninitialized);
  bool ok = true;
  for (;;) {
    const qint64 got = in.read(buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0 || out.write(buffer.constData(), got) != got) {
      ok = false;
      break;
    }
  }
  out.close();
  ok = ok && out.error() == QFileDevice::NoError;
  if (!ok) out.remove();
  return ok;
}

}  // namespace

namespace {

const QString kStagingName = QStringLiteral(".conversion-photos");
// No user and no other program writes this attribute; its value ties the folder to its own
// name and to the data folder it was made in, so that a copy of it elsewhere carries no
// valid mark.
constexpr char kStagingMark[] = "user.stowbook.conversion-staging";
constexpr qsizetype kLongestMark = 256;
// Where no attribute can be put (FAT, some network mounts) the folder is proven by a file the
// run writes in it first, holding a random token that the data folder's database recorded
// before the folder was made: a folder of the user's, or one brought over from another data
// folder, holds no token this database recorded.
const QString kTokenName = QStringLiteral(".conversion-run");
const QString kTokenTable = QStringLiteral("stowbook_conversion_staging");
constexpr char kTokenTitle[] = "Stowbook conversion photos";
// The program's token file is its title line and 32 hexadecimal digits, 60 bytes; a larger
// file (or temporary of one) is no token of ours and is not read further.
constexpr qint64 kLongestTokenFile = 256;

// The data folder, open; -1 when it cannot be.
int openFolder(const QString& path) {
  return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

QByteArray stagingMark(int dataFd) {
  struct stat st {};
  if (::fstat(dataFd, &st) != 0) return {};
  return kStagingName.toUtf8() + '/' + QByteArray::number(static_cast<qulonglong>(st.st_dev)) + ':' +
         QByteArray::number(static_cast<qulonglong>(st.st_ino));
}

std::atomic<bool> gMarksAllowed{true};

bool putStagingMark(int fd, int dataFd) {
  return gMarksAllowed && platform::putMark(fd, kStagingMark, stagingMark(dataFd));
}

QByteArray tokenFileBytes(const QByteArray& token) { return QByteArray(kTokenTitle) + '\n' + token + '\n'; }

QByteArray newToken() {
  QByteArray token;
  for (int i = 0; i < 2; ++i)
    token += QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
  return token;
}

// The tokens the database recorded for staging folders; nullopt when it cannot tell.
std::optional<QList<QByteArray>> recordedTokens(Database& db) {
  QList<QByteArray> tokens;
  qint64 tables = 0;
  if (!db.forEachRow(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1"),
                     {kTokenTable}, [&](const platform::RowView& row) { tables = row.int64(0); }))
    return std::nullopt;
  if (tables == 0) return tokens;
  if (!db.forEachRow(QStringLiteral("SELECT cToken FROM ") + kTokenTable, {},
                     [&](const platform::RowView& row) { tokens << row.text(0).toByteArray(); }))
    return std::nullopt;
  return tokens;
}

// Recorded before the folder is made (a commit of its own, outside any run's transaction), so
// that no moment leaves a token file whose token the database does not hold.
bool recordToken(Database& db, const QByteArray& token) {
  return db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + kTokenTable +
                    QStringLiteral(" (cToken TEXT PRIMARY KEY NOT NULL)")) &&
         db.execute(QStringLiteral("INSERT INTO ") + kTokenTable + QStringLiteral(" (cToken) VALUES (?1)"),
                    {QString::fromLatin1(token)});
}

// After the folder is gone; a kill before leaves a row that the next staging folder made drops.
void forgetToken(Database& db, const QByteArray& token) {
  if (!token.isEmpty() && !db.inTransaction())
    db.execute(QStringLiteral("DELETE FROM ") + kTokenTable + QStringLiteral(" WHERE cToken = ?1"),
               {QString::fromLatin1(token)});
}

// The bytes of the regular file name in the folder fd, no larger than limit, read without
// following a link; nullopt (errno ENOENT when it is missing) otherwise.
std::optional<QByteArray> readSmallFile(int fd, const QByteArray& name, qint64 limit) {
  const int file = ::openat(fd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  struct stat st {};
  std::optional<QByteArray> bytes;
  if (::fstat(file, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= limit) {
    QByteArray buffer(static_cast<qsizetype>(limit) + 1, '\0');
    const ssize_t n = ::read(file, buffer.data(), static_cast<size_t>(buffer.size()));
    if (n >= 0 && n <= limit) bytes = buffer.left(n);
  }
  ::close(file);
  if (!bytes) errno = EINVAL;
  return bytes;
}

enum class Staging { Absent, Ours, Unstarted, Held, NotOurs, Unknown };

// Removes the emptied staging folder fd from the data folder dataFd, when its name is still
// its own (rmdir takes only an empty folder).
void removeStaging(int fd, int dataFd) {
  struct stat named {}, held {};
  const QByteArray name = kStagingName.toUtf8();
  if (::fstatat(dataFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 &&
      named.st_dev == held.st_dev && named.st_ino == held.st_ino)
    ::unlinkat(dataFd, name.constData(), AT_REMOVEDIR);
}

// What the folder fd proves to be by its token: Ours (*token set) when its token file holds a
// token the database recorded; Unstarted when it holds nothing, or nothing but the safe
// writer's temporaries of the token file, each holding the start of such a file (a run killed
// before its token file had its name; nothing else is written there before it has). Unknown
// when the database cannot tell. *starts gets the temporaries of an unstarted one.
Staging provenByToken(int fd, Database& db, QByteArray* token, std::vector<QByteArray>* starts) {
  const std::optional<QList<QByteArray>> tokens = recordedTokens(db);
  if (!tokens) return Staging::Unknown;
  const QByteArray tokenName = QFile::encodeName(kTokenName);
  if (const std::optional<QByteArray> bytes = readSmallFile(fd, tokenName, kLongestTokenFile)) {
    for (const QByteArray& t : *tokens)
      if (*bytes == tokenFileBytes(t)) {
        *token = t;
        return Staging::Ours;
      }
    return Staging::NotOurs;
  }
  if (errno != ENOENT) return Staging::NotOurs;
  const std::optional<std::vector<QByteArray>> names = platform::namesIn(fd);
  if (!names) return Staging::Unknown;
  for (const QByteArray& name : *names) {
    struct stat st {};
    // Where the drive keeps no marks, the safe writer's record of the token file's temporary.
    if (platform::isWholeFileRecord(name, {}, tokenName)) {
      const std::optional<QByteArray> bytes = readSmallFile(fd, name, kLongestTokenFile);
      if (!bytes || !platform::isWholeFileRecord(name, *bytes, tokenName) ||
          ::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)
        return Staging::NotOurs;
      continue;
    }
    if (!platform::isWholeFileTemporary(name, tokenName) || ::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || st.st_nlink != 1)
      return Staging::NotOurs;
    const std::optional<QByteArray> bytes = readSmallFile(fd, name, kLongestTokenFile);
    const bool start = bytes && std::any_of(tokens->begin(), tokens->end(), [&](const QByteArray& t) {
                         return tokenFileBytes(t).startsWith(*bytes);
                       });
    if (!start) return Staging::NotOurs;
  }
  *starts = *names;
  return Staging::Unstarted;
}

// Opens the staging folder of the data folder dataFd when it is the program's: a real folder
// of this user carrying the mark written for it there or (given the database) the token file
// of a token the database recorded, that no run holds. On Ours and Unstarted, *fd is open and
// locked, the caller's to close; *token is the folder's token (empty for one proven by its
// mark alone). An unstarted one is removed here.
Staging openOwnStaging(int dataFd, Database* db, int* fd, QByteArray* token) {
  *fd = -1;
  token->clear();
  std::vector<QByteArray> starts;
  const QByteArray name = kStagingName.toUtf8();
  struct stat st {};
  if (::fstatat(dataFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Staging::Absent : Staging::NotOurs;
  const int folder = platform::openOwnEntry(dataFd, name, platform::OwnKind::FileOrFolder);
  if (folder < 0) return Staging::NotOurs;
  struct stat held {};
  Staging found = Staging::NotOurs;
  if (::fstat(folder, &held) == 0 && S_ISDIR(held.st_mode)) {
    const QByteArray expected = stagingMark(dataFd);
    const bool marked =
        !expected.isEmpty() && platform::readMark(folder, kStagingMark, kLongestMark) == std::optional(expected);
    if (db != nullptr) found = provenByToken(folder, *db, token, &starts);
    // A folder an earlier version marked holds no token file, and a mark proves it whole.
    if (marked) found = Staging::Ours;
  }
  if (found == Staging::Ours || found == Staging::Unstarted) {
    if (platform::lockUnheld(folder)) {
      *fd = folder;
      if (found == Staging::Unstarted) {
        // Only what was looked at goes; the folder itself only while nothing else is in it.
        for (const QByteArray& start : starts) ::unlinkat(folder, start.constData(), 0);
        removeStaging(folder, dataFd);
      }
      return found;
    }
    found = Staging::Held;
  }
  ::close(folder);
  return found;
}

// Removes what the staging folder fd holds, but the names in keep.
void emptyStaging(int fd, const QString& path, const QSet<QString>& keep = {}) {
  const std::optional<std::vector<QByteArray>> names = platform::namesIn(fd);
  if (!names) return;
  for (const QByteArray& name : *names) {
    if (keep.contains(QFile::decodeName(name))) continue;
    struct stat st {};
    if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode))
      QDir(platform::child(path, QFile::decodeName(name))).removeRecursively();
    else
      ::unlinkat(fd, name.constData(), 0);
  }
}

void removeStaging(int fd, const QString& dataFolder) {
  const int dataFd = openFolder(dataFolder);
  if (dataFd < 0) return;
  removeStaging(fd, dataFd);
  ::close(dataFd);
}

// Empties and removes the held staging folder fd; its token file goes last, so that a removal
// cut short leaves a folder still proven the program's, and the token's row after the folder.
// False when the folder is still there.
bool removeWholeStaging(int fd, const QString& dataFolder, Database* db, const QByteArray& token) {
  const QString folder = PhotoStaging::folderFor(dataFolder);
  emptyStaging(fd, folder, {kTokenName});
  const std::optional<std::vector<QByteArray>> left = platform::namesIn(fd);
  if (!left || left->size() > 1 || (left->size() == 1 && left->front() != QFile::encodeName(kTokenName))) return false;
  ::unlinkat(fd, QFile::encodeName(kTokenName).constData(), 0);
  removeStaging(fd, dataFolder);
  if (QFileInfo::exists(folder)) return false;
  if (db != nullptr) forgetToken(*db, token);
  return true;
}

}  // namespace

PhotoStaging::PhotoStaging(const QString& dataFolder)
    : dataFolder_(dataFolder), photos_(photostore::photosFolder(dataFolder)), folder_(folderFor(dataFolder)) {}

PhotoStaging::~PhotoStaging() {
  if (!kept_) discard();
  if (fd_ >= 0) ::close(fd_);
}

QString PhotoStaging::folderFor(const QString& dataFolder) {
  return dataFolder.isEmpty() ? QString() : platform::child(dataFolder, kStagingName);
}

bool PhotoStaging::markAsOwn(const QString& dataFolder) {
  if (dataFolder.isEmpty()) return false;
  const int dataFd = openFolder(dataFolder);
  if (dataFd < 0) return false;
  const int fd = platform::openOwnEntry(dataFd, kStagingName.toUtf8(), platform::OwnKind::FileOrFolder);
  bool marked = fd >= 0 && putStagingMark(fd, dataFd);
  if (fd >= 0) ::close(fd);
  ::close(dataFd);
  Database db(platform::child(dataFolder, Module1::gDbFileName));
  const QByteArray token = newToken();
  QString why;
  if (fd >= 0 && db.open() && recordToken(db, token))
    marked = platform::writeWholeFile(platform::child(folderFor(dataFolder), kTokenName), tokenFileBytes(token), &why) ||
             marked;
  return marked;
}

bool PhotoStaging::prepare(Database& db) {
  foreign_ = false;
  databaseError_.clear();
  if (folder_.isEmpty() || fd_ >= 0) return fd_ >= 0;
  const int dataFd = openFolder(dataFolder_);
  if (dataFd < 0) return false;
  const auto done = [&](bool ok) {
    ::close(dataFd);
    return ok;
  };
  int fd = -1;
  QByteArray token;
  const Staging found = openOwnStaging(dataFd, &db, &fd, &token);
  switch (found) {
    case Staging::Ours:
      // A run that was never committed left it (the committed ones' copies were placed before
      // this run began): what it holds goes, but its token.
      emptyStaging(fd, folder_, {kTokenName});
      fd_ = fd;
      db_ = &db;
      token_ = token;
      return done(true);
    case Staging::Unstarted:
      // Nothing of any run was in it: it went, and this run makes its own.
      ::close(fd);
      break;
    case Staging::Absent:
      break;
    case Staging::NotOurs:
      foreign_ = true;
      return done(false);
    case Staging::Held:
    case Staging::Unknown:
      return done(false);
  }
  token = newToken();
  if (!recordToken(db, token)) {
    databaseError_ = db.errorMessage();
    return done(false);
  }
  const QByteArray name = kStagingName.toUtf8();
  if (::mkdirat(dataFd, name.constData(), 0700) != 0) {
    forgetToken(db, token);
    return done(false);
  }
  // Made here and now, so this run's own: marked where the file system allows, and given its
  // token file before anything else is written in it.
  fd = platform::openOwnEntry(dataFd, name, platform::OwnKind::FileOrFolder);
  QString why;
  if (fd < 0 || !platform::lockUnheld(fd)) {
    if (fd >= 0) ::close(fd);
    forgetToken(db, token);
    return done(false);
  }
  putStagingMark(fd, dataFd);
  if (!platform::writeWholeFile(platform::child(folder_, kTokenName), tokenFileBytes(token), &why)) {
    removeWholeStaging(fd, dataFolder_, &db, token);
    ::close(fd);
    return done(false);
  }
  // Rows of runs killed before their folder was made, or of folders gone since, prove nothing.
  db.execute(QStringLiteral("DELETE FROM ") + kTokenTable + QStringLiteral(" WHERE cToken <> ?1"),
             {QString::fromLatin1(token)});
  fd_ = fd;
  db_ = &db;
  token_ = token;
  return done(true);
}

bool PhotoStaging::copyIn(const QString& source, qint64 assetId, int slot) const {
  const QString fileName = photostore::photoFileName(assetId, slot);
  // A file already there belongs to an asset of this database and is never replaced.
  const QString target = platform::child(photos_, fileName);
  if (platform::existsOrDangling(target)) return false;
  return copyToNewFile(source, platform::child(folder_, fileName));
}

void PhotoStaging::removeCopy(qint64 assetId, int slot) const {
  if (fd_ >= 0) ::unlinkat(fd_, QFile::encodeName(photostore::photoFileName(assetId, slot)).constData(), 0);
}

void PhotoStaging::discard() {
  if (fd_ < 0) return;
  removeWholeStaging(fd_, dataFolder_, db_, token_);
  ::close(fd_);
  fd_ = -1;
}

void setStagingMarksAllowed(bool allowed) { gMarksAllowed = allowed; }

QString foreignStagingMessage(const QString& dataFolder) {
  return QStringLiteral("Sorry, the photos could not be prepared for the conversion: the folder ") +
         platform::nativePath(PhotoStaging::folderFor(dataFolder)) +
         QStringLiteral(" was not made by a conversion into this data folder, so it is left as it is, with everything in "
                        "it. The conversion needs that name: give the folder another name, then try again.");
}

namespace {

// A staged copy claimed by a committed photo row.
struct ClaimedCopy {
  QString file;   // its name, in the staging folder and in the photos folder alike
  qint64 rowId;
  QString name;   // the previous version's name, for messages
};

// The staged copies whose photo rows are committed, in the order of their rows; nullopt
// when the database could not tell.
std::optional<std::vector<ClaimedCopy>> claimedCopies(const QString& folder, Database& db) {
  static const QRegularExpression pattern(QStringLiteral("^(\\d{1,18})-(\\d{1,2})\\.jpg$"));
  std::map<std::pair<qint64, int>, QString> staged;
  qint64 low = std::numeric_limits<qint64>::max(), high = 0;
  for (const QString& file : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
    const QRegularExpressionMatch m = pattern.match(file);
    if (!m.hasMatch()) continue;
    const qint64 assetId = m.captured(1).toLongLong();
    staged[{assetId, m.captured(2).toInt()}] = file;
    low = std::min(low, assetId);
    high = std::max(high, assetId);
  }
  std::vector<ClaimedCopy> claimed;
  if (staged.empty()) return claimed;
  // The conversion's rows alone name the previous version's file after the asset's key and
  // hold no picture: a row of the user's own never claims a copy.
  const bool read = db.forEachRow(
      QStringLiteral("SELECT i.iAssetID, i.iPos, i.rowid, i.cFilename FROM tblAssetImages i "
                     "JOIN tblAssets a ON a.iAssetID = i.iAssetID "
                     "WHERE i.iAssetID BETWEEN ?1 AND ?2 AND i.cImage IS NULL "
                     "AND i.cFilename = a.cFile || '-' || i.iPos || '.jpg' ORDER BY i.rowid"),
      {low, high}, [&](const platform::RowView& row) {
        const auto it = staged.find({row.int64(0), static_cast<int>(row.int64(1))});
        if (it == staged.end() || it->second.isEmpty()) return;
        claimed.push_back({it->second, row.int64(2), QString::fromUtf8(row.text(3))});
        it->second.clear();  // one row per copy
      });
  if (!read) return std::nullopt;
  return claimed;
}

QString unplacedMessage(const QStringList& names) {
  constexpr int kNamed = 10;
  QString list = names.mid(0, kNamed).join(QStringLiteral(", "));
  if (names.size() > kNamed) list += QStringLiteral(" and %1 more").arg(names.size() - kNamed);
  return QStringLiteral("Sorry, these photos of the last data conversion could not be put in the photos folder: ") +
         list + QStringLiteral(".");
}

}  // namespace

namespace {

// Places the copies of the staging folder fd (the program's, held by the caller) of dataFolder.
StagedPhotosEnd placeFrom(const QString& dataFolder, int fd, const QByteArray& token, Database& db,
                          const std::function<void(int, int)>& placed) {
  StagedPhotosEnd end;
  const QString folder = PhotoStaging::folderFor(dataFolder);
  const std::optional<std::vector<ClaimedCopy>> claimed = claimedCopies(folder, db);
  if (!claimed) {
    // Nothing is removed while it is unknown which copies are committed.
    end.waiting = true;
    return end;
  }
  const QString photos = photostore::photosFolder(dataFolder);
  const bool photosReady = claimed->empty() || QDir().mkpath(photos);
  // A name taken by another file stays taken: that photo is given up. Any other failure (the
  // photos folder cannot be written, say) may pass: the copy waits for the next opening.
  // A photo with the copy's bytes already under its name was placed by a move across file
  // systems cut short before its copy went: that one is done.
  std::vector<const ClaimedCopy*> taken, kept;
  const int total = static_cast<int>(claimed->size());
  int done = 0;
  if (photosReady) platform::removeMoveLeftovers(photos);
  for (const ClaimedCopy& c : *claimed) {
    const platform::MoveEnd moved =
        photosReady ? platform::moveEntry(platform::child(folder, c.file), platform::child(photos, c.file),
                                          platform::WhenTaken::FinishWhenSame)
                    : platform::MoveEnd::Failed;
    if (moved == platform::MoveEnd::Moved) {
      if (placed) placed(++done, total);
      continue;
    }
    (moved == platform::MoveEnd::Taken ? taken : kept).push_back(&c);
  }
  if (!taken.empty()) {
    // A row goes before its copy, so that no moment leaves a row without its file.
    platform::Transaction transaction(db);
    bool removed = transaction.ok();
    for (const ClaimedCopy* c : taken)
      removed = removed && db.execute(QStringLiteral("DELETE FROM tblAssetImages WHERE rowid = ?1"), {c->rowId});
    if (!removed || !transaction.commit()) {
      kept.insert(kept.end(), taken.begin(), taken.end());
      taken.clear();
    }
  }
  for (const ClaimedCopy* c : taken) end.givenUp << c->name;
  for (const ClaimedCopy* c : kept) end.held << c->name;
  // The rest is given up or of a run that was never committed.
  if (kept.empty()) {
    end.waiting = !removeWholeStaging(fd, dataFolder, &db, token);
    return end;
  }
  QSet<QString> keep{kTokenName};
  for (const ClaimedCopy* c : kept) keep.insert(c->file);
  emptyStaging(fd, folder, keep);
  end.waiting = true;
  return end;
}

}  // namespace

StagedPhotosEnd placeStagedPhotos(const QString& dataFolder, Database& db,
                                  const std::function<void(int, int)>& placed) {
  StagedPhotosEnd end;
  if (dataFolder.isEmpty()) return end;
  const int dataFd = openFolder(dataFolder);
  if (dataFd < 0) return end;
  int fd = -1;
  QByteArray token;
  const Staging found = openOwnStaging(dataFd, &db, &fd, &token);
  ::close(dataFd);
  // A folder of that name the program cannot prove its own is the user's: nothing of it waits.
  // One another run holds is that run's to finish; while the database cannot tell, it waits.
  if (found == Staging::Held || found == Staging::Unknown) end.waiting = true;
  if (found == Staging::Unstarted) {
    ::close(fd);
    end.waiting = QFileInfo::exists(PhotoStaging::folderFor(dataFolder));
  }
  if (found != Staging::Ours) return end;
  end = placeFrom(dataFolder, fd, token, db, placed);
  ::close(fd);
  return end;
}

StagedPhotosEnd placeStagedPhotos(PhotoStaging& staging, Database& db, const std::function<void(int, int)>& placed) {
  if (staging.heldFolder() < 0) return {};
  return placeFrom(staging.dataFolder(), staging.heldFolder(), staging.token(), db, placed);
}

bool finishConversionPhotos(const QString& dataFolder, Database& db) {
  const StagedPhotosEnd end = placeStagedPhotos(dataFolder, db);
  if (const QStringList names = end.unplaced(); !names.isEmpty()) platform::dialogs().notice(unplacedMessage(names));
  return !end.waiting;
}

bool finishConversionPhotos(const QString& dataFolder) {
  if (dataFolder.isEmpty()) return true;
  const int dataFd = openFolder(dataFolder);
  if (dataFd < 0) return true;
  struct stat st {};
  const bool absent =
      ::fstatat(dataFd, kStagingName.toUtf8().constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
  ::close(dataFd);
  if (absent) return true;
  Database db(platform::child(dataFolder, Module1::gDbFileName));
  // Without its database nothing can be told of the copies; they wait.
  if (!db.open()) return false;
  return finishConversionPhotos(dataFolder, db);
}

}  // namespace legacy
