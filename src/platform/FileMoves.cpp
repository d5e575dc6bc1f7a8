#include "platform/FileMoves.h"

#include "platform/DiskEntries.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const QByteArray kLeftoverPrefix = ".stowbook-move-";
constexpr int kLeftoverLetters = 6;

// Keeps errno across the clean-up that follows a failure.
struct KeepErrno {
  int saved = errno;
  ~KeepErrno() { errno = saved; }
};

int renameNoReplace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // A file system that cannot refuse an existing target itself.
  struct stat st {};
  if (::lstat(to, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from, to);
}

RenameCall gRename = renameNoReplace;

QByteArray parentOf(const QByteArray& path) {
  QByteArray p = path;
  while (p.size() > 1 && p.endsWith('/')) p.chop(1);
  const qsizetype slash = p.lastIndexOf('/');
  if (slash < 0) return ".";
  return slash == 0 ? QByteArray("/") : p.left(slash);
}

QByteArray childOf(const QByteArray& folder, const QByteArray& name) {
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QByteArray leftoverBeside(const QByteArray& path) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QByteArray name = kLeftoverPrefix;
  for (int i = 0; i < kLeftoverLetters; ++i)
    name += kLetters[QRandomGenerator::global()->bounded(static_cast<int>(sizeof kLetters - 1))];
  return childOf(parentOf(path), name);
}

bool writeAll(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, static_cast<size_t>(size));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= put;
  }
  return true;
}

// A new file at to with from's bytes, permissions and times, on disk when this returns true.
bool copyFile(const QByteArray& from, const QByteArray& to, const struct stat& st) {
  const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return false;
  const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) {
    KeepErrno keep;
    ::close(in);
    return false;
  }
  bool ok = true;
  QByteArray buffer(256 * 1024, Qt::Uninitialized);
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), static_cast<size_t>(buffer.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) break;
    if (got < 0 || !writeAll(out, buffer.constData(), got)) {
      ok = false;
      break;
    }
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ok = ok && ::fchmod(out, st.st_mode & 07777) == 0 && ::futimens(out, times) == 0 && ::fsync(out) == 0;
  KeepErrno keep;
  ok = ::close(out) == 0 && ok;
  ::close(in);
  if (ok) keep.saved = 0;
  return ok;
}

// remove_all never follows a link: a link inside goes, not what it points to.
bool removeTree(const QByteArray& path) {
  std::error_code ec;
  std::filesystem::remove_all(path.toStdString(), ec);
  return !ec;
}

// A copy of the entry at from as the new name to: files, links and folders with everything
// below them; anything else is refused.
bool copyTree(const QByteArray& from, const QByteArray& to) {
  struct stat st {};
  if (::lstat(from.constData(), &st) != 0) return false;
  if (S_ISREG(st.st_mode)) return copyFile(from, to, st);
  if (S_ISLNK(st.st_mode)) {
    QByteArray target(st.st_size > 0 ? st.st_size + 1 : 4096, '\0');
    const ssize_t n = ::readlink(from.constData(), target.data(), static_cast<size_t>(target.size()));
    if (n < 0) return false;
    if (n >= target.size()) {  // changed meanwhile
      errno = EAGAIN;
      return false;
    }
    target.truncate(n);
    return ::symlink(target.constData(), to.constData()) == 0;
  }
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTSUP;
    return false;
  }
  if (::mkdir(to.constData(), 0700) != 0) return false;
  const std::optional<std::vector<QByteArray>> names = namesIn(from);
  if (!names) return false;
  // Every entry or none: a folder short of one it could not copy is no copy of it.
  for (const QByteArray& name : *names)
    if (!copyTree(childOf(from, name), childOf(to, name))) return false;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  return ::chmod(to.constData(), st.st_mode & 07777) == 0 &&
         ::utimensat(AT_FDCWD, to.constData(), times, AT_SYMLINK_NOFOLLOW) == 0 && syncPath(to);
}

bool sameFile(const QByteArray& a, const QByteArray& b) {
  struct stat sa {}, sb {};
  if (::lstat(a.constData(), &sa) != 0 || ::lstat(b.constData(), &sb) != 0) return false;
  if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) return false;
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return false;  // one file under two names
  QFile fa(QFile::decodeName(a)), fb(QFile::decodeName(b));
  if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return false;
  constexpr qint64 kPiece = 256 * 1024;
  for (;;) {
    const QByteArray pa = fa.read(kPiece), pb = fb.read(kPiece);
    if (pa != pb) return false;
    if (pa.isEmpty()) return fa.error() == QFileDevice::NoError && fb.error() == QFileDevice::NoError;
  }
}

// The source goes once its copy is placed: a folder is first renamed to a temporary beside
// it, so a removal cut short leaves a leftover rather than half a source.
bool removeSource(const QByteArray& from) {
  struct stat st {};
  if (::lstat(from.constData(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    const QByteArray aside = leftoverBeside(from);
    if (renameNoReplace(from.constData(), aside.constData()) != 0) return false;
    if (!syncPath(parentOf(from))) return false;
    removeTree(aside);  // what is left is a leftover, removed the next time
    return true;
  }
  return ::unlink(from.constData()) == 0 && syncPath(parentOf(from));
}

MoveEnd whenTaken(const QByteArray& from, const QByteArray& to, WhenTaken taken) {
  if (taken == WhenTaken::FinishWhenSame && sameFile(from, to))
    return removeSource(from) ? MoveEnd::Moved : MoveEnd::Failed;
  errno = EEXIST;
  return MoveEnd::Taken;
}

MoveEnd moveAcross(const QByteArray& from, const QByteArray& to, WhenTaken taken) {
  struct stat st {};
  if (::lstat(from.constData(), &st) != 0) return MoveEnd::Failed;
  if (::lstat(to.constData(), &st) == 0) return whenTaken(from, to, taken);
  QByteArray copy = leftoverBeside(to);
  for (int attempt = 0; ::lstat(copy.constData(), &st) == 0 && attempt < 20; ++attempt) copy = leftoverBeside(to);
  if (!copyTree(from, copy)) {
    KeepErrno keep;
    removeTree(copy);
    return MoveEnd::Failed;
  }
  if (renameNoReplace(copy.constData(), to.constData()) != 0) {
    const int why = errno;
    removeTree(copy);
    errno = why;
    return why == EEXIST || why == ENOTEMPTY ? whenTaken(from, to, taken) : MoveEnd::Failed;
  }
  if (!syncPath(parentOf(to))) return MoveEnd::Failed;  // both stay, the same
  return removeSource(from) ? MoveEnd::Moved : MoveEnd::Failed;
}

}  // namespace

MoveEnd moveEntry(const QByteArray& from, const QByteArray& to, WhenTaken taken) {
  if (gRename(from.constData(), to.constData()) == 0) return MoveEnd::Moved;
  if (errno == EEXIST || errno == ENOTEMPTY) return whenTaken(from, to, taken);
  if (errno != EXDEV) return MoveEnd::Failed;
  return moveAcross(from, to, taken);
}

MoveEnd moveEntry(const QString& from, const QString& to, WhenTaken taken) {
  return moveEntry(QFile::encodeName(from), QFile::encodeName(to), taken);
}

bool isMoveLeftover(const QByteArray& name) {
  if (name.size() != kLeftoverPrefix.size() + kLeftoverLetters || !name.startsWith(kLeftoverPrefix)) return false;
  for (qsizetype i = kLeftoverPrefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

bool removeMoveLeftovers(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder);
  const std::optional<std::vector<QByteArray>> names = namesIn(path);
  if (!names) return errno == ENOENT;
  bool ok = true;
  for (const QByteArray& name : *names)
    if (isMoveLeftover(name)) ok = removeTree(childOf(path, name)) && ok;
  return ok;
}

ScopedRenameCall::ScopedRenameCall(RenameCall call) : previous_(gRename) { gRename = call; }

ScopedRenameCall::~ScopedRenameCall() { gRename = previous_; }

}  // namespace platform
