#include "platform/SafeWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/DiskEntries.h"
#include "platform/EntryMarks.h"
#include "platform/Paths.h"

namespace platform {

namespace {

constexpr qint64 kCopyChunk = 1 << 20;
constexpr char kPartialInfix[] = ".stowbook-partial-";
constexpr qsizetype kInfixSize = sizeof(kPartialInfix) - 1;
constexpr qsizetype kTokenDigits = 16;
// A temporary's name stays within the 255 bytes a name may have: a longer file's name is cut.
constexpr qsizetype kNamePart = 255 - 1 - kInfixSize - kTokenDigits;
// No user and no other program writes this attribute; its value ties the temporary to its own
// name and to the file it was written for, so a copy or a renamed file carries no valid mark.
constexpr char kMarkAttribute[] = "user.stowbook.partial";
// Where the file system takes no user attributes, a temporary is proven by a record beside it
// instead: a small file named by the prefix and the temporary's token, whose bytes (this title,
// the token and the written file's name) no user writes. It is written before the temporary
// holds a byte, held locked while the write goes on, and goes once the temporary is gone.
constexpr char kRecordPrefix[] = ".stowbook-partial-";
constexpr char kRecordTitle[] = "Stowbook partial write 1\n";
// QSaveFile's temporaries, which earlier versions wrote through: the name, a dot, six letters.
constexpr int kEarlierLetters = 6;

std::function<void(WriteStep)>& stepHook() {
  static std::function<void(WriteStep)> hook;
  return hook;
}

bool& unnamedAllowed() {
  static bool allowed = true;
  return allowed;
}

void reached(WriteStep step) {
  if (stepHook()) stepHook()(step);
}

QByteArray namePart(const QByteArray& of) { return of.left(kNamePart); }

QByteArray temporaryName(const QByteArray& of, const QByteArray& token) {
  return '.' + namePart(of) + kPartialInfix + token;
}

QByteArray markFor(const QByteArray& token, const QByteArray& of) { return token + '/' + of; }

QByteArray newToken() {
  return QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(kTokenDigits, '0');
}

bool isToken(QByteArrayView digits) {
  if (digits.size() != kTokenDigits) return false;
  for (const char c : digits)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The part of the written file's name and the token in a temporary's name, or nothing when
// the name is not of that shape.
std::optional<std::pair<QByteArray, QByteArray>> splitTemporaryName(const QByteArray& name) {
  const qsizetype infixAt = name.size() - kTokenDigits - kInfixSize;
  if (infixAt < 2 || name[0] != '.' || !isToken(QByteArrayView(name).last(kTokenDigits)) ||
      QByteArrayView(name).sliced(infixAt, kInfixSize) != QByteArrayView(kPartialInfix, kInfixSize))
    return std::nullopt;
  return std::make_pair(name.mid(1, infixAt - 1), name.right(kTokenDigits));
}

QByteArray recordName(const QByteArray& token) { return kRecordPrefix + token; }

QByteArray recordBytes(const QByteArray& token, const QByteArray& of) {
  return kRecordTitle + token + '\n' + of + '\n';
}

// The token of a record's name, or nothing when name is not of that shape.
std::optional<QByteArray> recordToken(const QByteArray& name) {
  constexpr qsizetype prefix = sizeof(kRecordPrefix) - 1;
  if (name.size() != prefix + kTokenDigits || !name.startsWith(kRecordPrefix) || !isToken(QByteArrayView(name).last(kTokenDigits)))
    return std::nullopt;
  return name.right(kTokenDigits);
}

// The bytes of the open regular file fd when it is no larger than limit.
std::optional<QByteArray> smallContent(int fd, qsizetype limit) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit) return std::nullopt;
  QByteArray bytes(static_cast<qsizetype>(st.st_size), Qt::Uninitialized);
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done), done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += n;
  }
  return bytes;
}

// The name of the file the record named name in dirfd was written for, when it is a record's
// whole bytes (a regular file of this user with one link); the record is left open in *fd.
std::optional<QByteArray> recordedFile(int dirfd, const QByteArray& name, int* fd) {
  const std::optional<QByteArray> token = recordToken(name);
  *fd = -1;
  if (!token) return std::nullopt;
  const int opened = openOwnEntry(dirfd, name, OwnKind::File);
  if (opened < 0) return std::nullopt;
  const QByteArray head = kRecordTitle + *token + '\n';
  const std::optional<QByteArray> bytes = smallContent(opened, head.size() + 256);
  if (!bytes || !bytes->startsWith(head) || !bytes->endsWith('\n') || bytes->size() < head.size() + 2) {
    ::close(opened);
    return std::nullopt;
  }
  const QByteArray of = bytes->mid(head.size()).chopped(1);
  if (of.contains('\n') || of.contains('/') || *bytes != recordBytes(*token, of)) {
    ::close(opened);
    return std::nullopt;
  }
  *fd = opened;
  return of;
}

// Removes the record of token in dirfd when it is whole, for of, and no write holds it.
bool removeRecord(int dirfd, const QByteArray& token, const QByteArray& of) {
  int fd = -1;
  const std::optional<QByteArray> recorded = recordedFile(dirfd, recordName(token), &fd);
  const bool removed = recorded && *recorded == of && lockUnheld(fd) &&
                       ::unlinkat(dirfd, recordName(token).constData(), 0) == 0;
  if (fd >= 0) ::close(fd);
  return removed;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

enum class Leftover { Removed, OfAnotherFile, NotOurs };

// Removes the entry name of the folder dirfd when it is a temporary a write of the file named
// of left: a regular file of this user with a single link, that no write in progress holds,
// carrying the mark written for its own token and for of. Anything else stays.
Leftover removeIfLeftover(int dirfd, const QByteArray& name, const QByteArray& token, const QByteArray& of) {
  const int fd = openOwnEntry(dirfd, name, OwnKind::File);
  if (fd < 0) return Leftover::NotOurs;
  Leftover verdict = Leftover::NotOurs;
  const QByteArray expected = markFor(token, of);
  const std::optional<QByteArray> mark = readMark(fd, kMarkAttribute, expected.size());
  if (mark && !mark->isEmpty()) {
    if (*mark == expected) {
      verdict = Leftover::Removed;
    } else if (mark->startsWith(token + '/')) {
      verdict = Leftover::OfAnotherFile;  // another file whose long name starts the same way
    }
  }
  // Unmarked, as where the drive takes no attributes: its record beside it may prove it.
  int recordFd = -1;
  if (!mark || mark->isEmpty()) {
    const std::optional<QByteArray> recorded = recordedFile(dirfd, recordName(token), &recordFd);
    if (recorded && *recorded == of) {
      verdict = Leftover::Removed;
    } else if (recorded) {
      verdict = Leftover::OfAnotherFile;
    }
  }
  // A write still going on (another run of the program) holds its temporary locked.
  if (verdict == Leftover::Removed && (!lockUnheld(fd) || ::unlinkat(dirfd, name.constData(), 0) != 0))
    verdict = Leftover::NotOurs;
  ::close(fd);
  // The record goes with its temporary, never before it.
  if (verdict == Leftover::Removed && recordFd >= 0 && lockUnheld(recordFd))
    ::unlinkat(dirfd, recordName(token).constData(), 0);
  if (recordFd >= 0) ::close(recordFd);
  return verdict;
}

// Removes the records of writes of the file named of whose temporaries are gone (a write
// killed after its rename, before its record went).
void removeLoneRecords(int dirfd, const std::vector<QByteArray>& tokens, const QByteArray& of) {
  for (const QByteArray& token : tokens) {
    struct stat st {};
    if (::fstatat(dirfd, temporaryName(of, token).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
      continue;
    removeRecord(dirfd, token, of);
  }
}

// Removes the temporaries that killed writes of the file named name left in folder. A folder's
// names are listed once a run: only a run that was killed leaves a temporary, and a folder of
// thousands of files (the report's photo copies) is not read again at each of their writes.
void removeLeftoverTemporaries(const QByteArray& folder, int dirfd, const QByteArray& name) {
  using Candidates = std::map<QByteArray, std::vector<std::pair<QByteArray, QByteArray>>>;  // part: name, token
  struct Listed {
    Candidates temporaries;
    std::map<QByteArray, std::vector<QByteArray>> records;  // the file recorded: tokens
  };
  static std::mutex lock;
  static std::map<QByteArray, Listed> listed;
  const std::lock_guard<std::mutex> hold(lock);
  auto known = listed.find(folder);
  if (known == listed.end()) {
    const std::optional<std::vector<QByteArray>> names = namesIn(folder);
    if (!names) return;  // not listed: tried again at the next write
    Listed found;
    for (const QByteArray& entry : *names) {
      if (const auto split = splitTemporaryName(entry)) {
        found.temporaries[split->first].emplace_back(entry, split->second);
      } else if (const auto token = recordToken(entry)) {
        int fd = -1;
        if (const std::optional<QByteArray> of = recordedFile(dirfd, entry, &fd)) found.records[*of].push_back(*token);
        if (fd >= 0) ::close(fd);
      }
    }
    known = listed.emplace(folder, std::move(found)).first;
  }
  auto& temporaries = known->second.temporaries;
  if (const auto candidates = temporaries.find(namePart(name)); candidates != temporaries.end()) {
    std::vector<std::pair<QByteArray, QByteArray>> others;
    for (const auto& [entry, token] : candidates->second)
      if (removeIfLeftover(dirfd, entry, token, name) == Leftover::OfAnotherFile) others.emplace_back(entry, token);
    if (others.empty()) {
      temporaries.erase(candidates);
    } else {
      candidates->second = std::move(others);
    }
  }
  // A record goes with its temporary above; here only one whose temporary is gone.
  if (const auto records = known->second.records.find(name); records != known->second.records.end()) {
    removeLoneRecords(dirfd, records->second, name);
    known->second.records.erase(records);
  }
}

// Gives the temporary named from its name as name, never replacing anything there: a rename that
// refuses a taken name; where the drive cannot refuse one, a link and the old name's removal (a
// kill between leaves the one file under both names); with no links either, a look first. 0, or
// -1 with errno.
int placeRefusingTaken(int dirfd, const QByteArray& from, const QByteArray& name) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(dirfd, from.constData(), dirfd, name.constData(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  if (::linkat(dirfd, from.constData(), dirfd, name.constData(), 0) == 0) {
    ::unlinkat(dirfd, from.constData(), 0);
    return 0;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return -1;
  struct stat st {};
  if (::fstatat(dirfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::renameat(dirfd, from.constData(), dirfd, name.constData());
}

// Gives path with its links followed, as the file the write replaces: writing through a
// link keeps the link.
QString followLinks(const QString& path) {
  QFileInfo file(path);
  int depth = 128;
  while (--depth > 0 && file.isSymLink()) file.setFile(file.symLinkTarget());
  return depth > 0 ? file.filePath() : path;
}

}  // namespace

struct WholeFileWriter::Temporary {
  QByteArray folder;  // as given, with its final slash, or "." for the working folder
  QByteArray name;    // the file's name in it
  QByteArray token;
  QByteArray named;  // the temporary's name once it has one
  int dirfd = -1;
  int fd = -1;
  bool marked = false;
  int recordFd = -1;     // the record, held locked, where the temporary carries no mark
  QByteArray recorded;   // the token it was written for
  std::optional<mode_t> keepMode;  // the replaced file's permissions

  ~Temporary() { drop(); }

  // Closes, and removes the temporary unless it has replaced the file, then its record.
  void drop() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!named.isEmpty() && dirfd >= 0) ::unlinkat(dirfd, named.constData(), 0);
    named.clear();
    dropRecord();
    if (dirfd >= 0) ::close(dirfd);
    dirfd = -1;
  }

  // Puts the mark for the current token on the temporary. Where the file system takes no
  // attributes of users (ENOTSUP), a record beside it proves it instead; where not even that
  // could be written, nothing will prove what a kill leaves to be ours: it is kept.
  void mark() {
    marked = putMark(fd, kMarkAttribute, markFor(token, name));
    if (!marked) record();
  }

  void record() {
    dropRecord();
    const QByteArray at = recordName(token);
    const int opened = ::openat(dirfd, at.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (opened < 0) return;
    lockExclusive(opened, LockWait::Yes);
    const QByteArray bytes = recordBytes(token, name);
    if (::write(opened, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size()) {
      ::unlinkat(dirfd, at.constData(), 0);
      ::close(opened);
      return;
    }
    recordFd = opened;
    recorded = token;
  }

  // The temporary is gone or is the file now: its record goes.
  void dropRecord() {
    if (recordFd < 0) return;
    if (dirfd >= 0) ::unlinkat(dirfd, recordName(recorded).constData(), 0);
    ::close(recordFd);
    recordFd = -1;
  }

  // Gives an unnamed temporary its name beside the file; false with errno. A token given by
  // the caller is the only one tried.
  bool link(bool tokenGiven) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int tries = 0; tries < 8; ++tries) {
      const QByteArray candidate = temporaryName(name, token);
      if (::linkat(AT_FDCWD, self.constData(), dirfd, candidate.constData(), AT_SYMLINK_FOLLOW) == 0) {
        named = candidate;
        return true;
      }
      if (errno != EEXIST || tokenGiven) return false;
      token = newToken();
      if (marked || recordFd >= 0) mark();
    }
    return false;
  }
};

WholeFileWriter::WholeFileWriter(const QString& path) : path_(path) {}

WholeFileWriter::~WholeFileWriter() {
  discard();
  if (held_ >= 0) ::close(held_);
}

bool WholeFileWriter::fail(const QString& why) {
  error_ = why;
  failed_ = true;
  temp_.reset();
  return false;
}

bool WholeFileWriter::open() {
  if (failed_) return false;
  if (temp_) return fail(QStringLiteral("The file is already open."));
  if (path_.isEmpty()) return fail(QStringLiteral("No file name given."));
  const QString target = QFileInfo(refuseTaken_ ? path_ : followLinks(path_)).absoluteFilePath();
  const QByteArray file = QFile::encodeName(target);
  auto temp = std::make_unique<Temporary>();
  const qsizetype slash = file.lastIndexOf('/');
  temp->folder = slash < 0 ? QByteArray(".") : file.left(slash + 1);
  temp->name = file.mid(slash + 1);
  if (temp->name.isEmpty()) return fail(systemError(EISDIR));
  if (!givenToken_.isEmpty() && !isToken(givenToken_)) return fail(systemError(EINVAL));
  struct stat st {};
  // A write that replaces nothing goes to the name as given, link or not.
  if (refuseTaken_ && ::lstat(QFile::encodeName(path_).constData(), &st) == 0) return fail(systemError(EEXIST));
  if (::stat(file.constData(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail(systemError(EISDIR));
    if (::access(file.constData(), W_OK) != 0) return fail(QStringLiteral("Existing file %1 is not writable").arg(target));
    temp->keepMode = st.st_mode & 07777;
  }
  temp->dirfd = ::open(temp->folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (temp->dirfd < 0) return fail(systemError(errno));
  removeLeftoverTemporaries(temp->folder, temp->dirfd, temp->name);

  // Until the replaced file's permissions are copied over, nobody else may read the bytes.
  const mode_t mode = temp->keepMode ? 0600 : 0666;
  temp->token = givenToken_.isEmpty() ? newToken() : givenToken_;
  // Without a name a temporary cannot be left behind until it is whole, marked and linked.
  if (unnamedAllowed() && ::access("/proc/self/fd", X_OK) == 0)
    temp->fd = ::openat(temp->dirfd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  for (int tries = 0; temp->fd < 0 && tries < 8; ++tries) {
    const QByteArray candidate = temporaryName(temp->name, temp->token);
    temp->fd = ::openat(temp->dirfd, candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (temp->fd >= 0) {
      temp->named = candidate;
    } else if (errno == EEXIST && givenToken_.isEmpty()) {
      temp->token = newToken();
    } else {
      return fail(systemError(errno));
    }
  }
  if (temp->fd < 0) return fail(systemError(EEXIST));
  // Held until the file is closed, so that another run's write never takes it for a leftover.
  lockExclusive(temp->fd, LockWait::Yes);
  temp_ = std::move(temp);
  reached(WriteStep::Created);
  temp_->mark();
  reached(WriteStep::Marked);
  return true;
}

bool WholeFileWriter::write(QByteArrayView bytes) {
  if (failed_) return false;
  if (!temp_) return fail(QStringLiteral("The file is not open."));
  // A short write says nothing about why; writing the rest brings out the system's error.
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(temp_->fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(systemError(n < 0 ? errno : EIO));
    done += n;
  }
  reached(WriteStep::Wrote);
  return true;
}

bool WholeFileWriter::commit() {
  if (failed_) return false;
  if (!temp_) return fail(QStringLiteral("The file is not open."));
  Temporary& t = *temp_;
  if (t.keepMode) ::fchmod(t.fd, *t.keepMode);
  if (keptAttribute_ != nullptr) putMark(t.fd, keptAttribute_, keptValue_);
  if (::fsync(t.fd) != 0) return fail(systemError(errno));
  reached(WriteStep::Synced);
  if (t.named.isEmpty()) {
    if (!t.link(!givenToken_.isEmpty())) return fail(systemError(errno));
    reached(WriteStep::Linked);
  }
  if ((refuseTaken_ ? placeRefusingTaken(t.dirfd, t.named, t.name) : ::renameat(t.dirfd, t.named.constData(), t.dirfd,
                                                                                 t.name.constData())) != 0)
    return fail(systemError(errno));
  t.named.clear();  // it is the file now
  reached(WriteStep::Renamed);
  // Some file systems cannot sync a folder (EINVAL); the rename stands there as it is.
  if (::fsync(t.dirfd) != 0 && errno != EINVAL) return fail(systemError(errno));
  reached(WriteStep::Unmarking);
  // A kill before this leaves the mark on the file itself, which is harmless: only a name of
  // the temporary's shape is ever removed; a record left alone goes at the file's next write.
  if (t.marked) takeMarkOff(t.fd, kMarkAttribute);
  t.dropRecord();
  // A duplicate shares the open file and so the lock taken on it at open().
  if (keepHeld_) held_ = ::fcntl(t.fd, F_DUPFD_CLOEXEC, 0);
  temp_.reset();
  return true;
}

int WholeFileWriter::takeHeld() { return std::exchange(held_, -1); }

void WholeFileWriter::discard() { temp_.reset(); }

void WholeFileWriter::keepMark(const char* attribute, const QByteArray& value) {
  keptAttribute_ = attribute;
  keptValue_ = value;
}

bool isWholeFileToken(QByteArrayView token) { return isToken(token); }

QByteArray wholeFileTemporaryName(const QByteArray& of, const QByteArray& token) { return temporaryName(of, token); }

bool isWholeFileTemporary(const QByteArray& name, const QByteArray& of) {
  const auto split = splitTemporaryName(name);
  return !of.isEmpty() && split && split->first == namePart(of);
}

bool isEarlierWholeFileTemporary(const QByteArray& name, const QByteArray& of) {
  if (of.isEmpty() || name.size() != of.size() + 1 + kEarlierLetters || !name.startsWith(of) || name[of.size()] != '.')
    return false;
  for (qsizetype i = of.size() + 1; i < name.size(); ++i)
    if (!isAsciiLetter(name[i])) return false;
  return true;
}

bool isWholeFileRecord(const QByteArray& name, const QByteArray& bytes, const QByteArray& of) {
  const std::optional<QByteArray> token = recordToken(name);
  return token && !of.isEmpty() && recordBytes(*token, of).startsWith(bytes);
}

void removeWholeFileLeftovers(const QString& path) {
  const QByteArray file = QFile::encodeName(path);
  const qsizetype slash = file.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArray(".") : file.left(slash + 1);
  const QByteArray name = file.mid(slash + 1);
  if (name.isEmpty()) return;
  // Listed afresh: the names a write lists once a run may predate another run's kill.
  const std::optional<std::vector<QByteArray>> names = namesIn(folder);
  if (!names) return;
  const int dirfd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return;
  std::vector<QByteArray> records;
  for (const QByteArray& entry : *names) {
    if (const auto split = splitTemporaryName(entry); split && split->first == namePart(name))
      removeIfLeftover(dirfd, entry, split->second, name);
    else if (const auto token = recordToken(entry))
      records.push_back(*token);
  }
  removeLoneRecords(dirfd, records, name);
  ::close(dirfd);
}

void removeRecordOfRemovedTemporary(const QString& temporaryPath, const QByteArray& of) {
  const QByteArray file = QFile::encodeName(temporaryPath);
  const qsizetype slash = file.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArray(".") : file.left(slash + 1);
  const auto split = splitTemporaryName(file.mid(slash + 1));
  if (!split || of.isEmpty()) return;
  const int dirfd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return;
  struct stat st {};
  if (::fstatat(dirfd, file.mid(slash + 1).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
    const QByteArray record = recordName(split->second);
    if (const int fd = openOwnEntry(dirfd, record, OwnKind::File); fd >= 0) {
      const QByteArray whole = recordBytes(split->second, of);
      const std::optional<QByteArray> bytes = smallContent(fd, whole.size());
      // Cut short as it was written (even before its first byte), and of that very temporary.
      if (bytes && whole.startsWith(*bytes) && lockUnheld(fd)) ::unlinkat(dirfd, record.constData(), 0);
      ::close(fd);
    }
  }
  ::close(dirfd);
}

void removeLoneWholeFileRecords(const QString& folder) {
  const QByteArray at = QFile::encodeName(folder);
  const std::optional<std::vector<QByteArray>> names = namesIn(at);
  if (!names) return;
  const int dirfd = ::open(at.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return;
  for (const QByteArray& entry : *names) {
    const std::optional<QByteArray> token = recordToken(entry);
    if (!token) continue;
    int fd = -1;
    const std::optional<QByteArray> of = recordedFile(dirfd, entry, &fd);
    if (fd >= 0) ::close(fd);
    if (of) removeLoneRecords(dirfd, {*token}, *of);
  }
  ::close(dirfd);
}

QStringList unprovenWholeFileLeftovers(const QString& path) {
  const QByteArray file = QFile::encodeName(path);
  const qsizetype slash = file.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArray(".") : file.left(slash + 1);
  const QByteArray name = file.mid(slash + 1);
  QStringList found;
  if (name.isEmpty()) return found;
  const std::optional<std::vector<QByteArray>> names = namesIn(folder);
  if (!names) return found;
  const int dirfd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return found;
  for (const QByteArray& entry : *names) {
    const auto split = splitTemporaryName(entry);
    if (!split || split->first != namePart(name)) continue;
    bool proven = false;
    if (const int fd = openOwnEntry(dirfd, entry, OwnKind::File); fd >= 0) {
      const QByteArray expected = markFor(split->second, name);
      proven = readMark(fd, kMarkAttribute, expected.size()) == expected;
      ::close(fd);
    }
    if (!proven) {
      int recordFd = -1;
      proven = recordedFile(dirfd, recordName(split->second), &recordFd) == name;
      if (recordFd >= 0) ::close(recordFd);
    }
    // A temporary of another file whose long name starts the same way is that file's.
    if (!proven && split->first == name) found << QFile::decodeName(folder + entry);
  }
  ::close(dirfd);
  found.sort();
  return found;
}

void setWholeFileWriteHook(std::function<void(WriteStep)> hook) { stepHook() = std::move(hook); }

void setUnnamedTemporariesAllowed(bool allowed) { unnamedAllowed() = allowed; }

bool unnamedTemporariesAllowed() { return unnamedAllowed(); }

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
  WholeFileWriter file(path);
  if (file.open() && file.write(bytes) && file.commit()) return true;
  if (error != nullptr) *error = file.error();
  return false;
}

bool copyWholeFile(QIODevice& source, const QString& path, QString* error) {
  WholeFileWriter file(path);
  const auto fail = [&](const QString& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (!file.open()) return fail(file.error());
  QByteArray chunk(kCopyChunk, Qt::Uninitialized);
  for (;;) {
    const qint64 n = source.read(chunk.data(), kCopyChunk);
    if (n < 0) return fail(source.errorString());  // the writer's destructor drops the temporary file
    if (n == 0) break;
    if (!file.write(QByteArrayView(chunk.constData(), n))) return fail(file.error());
  }
  if (!file.commit()) return fail(file.error());
  return true;
}

}  // namespace platform
