#include "platform/FileMoves.h"

#include "platform/DiskEntries.h"
#include "platform/EntryMarks.h"
#include "platform/SafeWrite.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const QByteArray kLeftoverPrefix = ".stowbook-move-";
constexpr int kLeftoverLetters = 6;
// No user and no other program writes this attribute. Its value names the entry's own letters,
// what it is (a copy being made, or a moved folder's source set aside to be removed) and the
// name it stands for, so that a renamed or copied entry carries no valid mark.
constexpr char kMoveMark[] = "user.stowbook.move";
const QByteArray kCopyKind = "copy";
const QByteArray kAsideKind = "aside";
constexpr qsizetype kLongestMark = 512;

std::function<void(MoveStep)>& stepHook() {
  static std::function<void(MoveStep)> hook;
  return hook;
}

void reached(MoveStep step) {
  if (stepHook()) stepHook()(step);
}

QByteArray nameOf(const QByteArray& path) {
  QByteArray p = path;
  while (p.size() > 1 && p.endsWith('/')) p.chop(1);
  return p.mid(p.lastIndexOf('/') + 1);
}

QByteArray moveMark(const QByteArray& leftover, const QByteArray& kind, const QByteArray& standsFor) {
  return nameOf(leftover).right(kLeftoverLetters) + '/' + kind + '/' + nameOf(standsFor);
}

// Whether the mark read from the entry named name is one a move wrote for that very name.
bool isOwnMark(const QByteArray& mark, const QByteArray& name) {
  const QList<QByteArray> parts = mark.split('/');
  return parts.size() == 3 && parts[0] == name.right(kLeftoverLetters) &&
         (parts[1] == kCopyKind || parts[1] == kAsideKind) && !parts[2].isEmpty();
}

// A marked entry held locked by this run for as long as it lives, so that another run's clean-up
// never takes a move going on for a leftover.
struct HeldEntry {
  int fd = -1;
  bool marked = false;
  HeldEntry() = default;
  HeldEntry(const HeldEntry&) = delete;
  HeldEntry& operator=(const HeldEntry&) = delete;
  ~HeldEntry() {
    if (fd >= 0) ::close(fd);
  }
  // Takes fd and locks it.
  void hold(int opened) {
    fd = opened;
    if (fd >= 0) lockExclusive(fd, LockWait::Yes);
  }
  // Where no mark can be put (no user attributes there), the move still goes on: only what a
  // kill leaves is kept.
  void mark(const QByteArray& value) { marked = fd >= 0 && putMark(fd, kMoveMark, value); }
  void unmark() {
    if (marked) takeMarkOff(fd, kMoveMark);
    marked = false;
  }
};

// Keeps errno across the clean-up that follows a failure.
struct KeepErrno {
  int saved = errno;
  ~KeepErrno() { errno = saved; }
};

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

std::function<QByteArray()>*& leftoverNames() {
  thread_local std::function<QByteArray()>* names = nullptr;
  return names;
}

QByteArray leftoverBeside(const QByteArray& path) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QByteArray name = kLeftoverPrefix;
  if (leftoverNames() != nullptr && *leftoverNames()) {
    const QByteArray given = name + (*leftoverNames())();
    if (isMoveLeftover(given)) return childOf(parentOf(path), given);
  }
  for (int i = 0; i < kLeftoverLetters; ++i)
    name += kLetters[QRandomGenerator::system()->bounded(static_cast<int>(sizeof kLetters - 1))];
  return childOf(parentOf(path), name);
}

// remove_all never follows a link: a link inside goes, not what it points to.
bool removeTree(const QByteArray& path) {
  std::error_code ec;
  std::filesystem::remove_all(path.toStdString(), ec);
  return !ec;
}

// Whether a rename's refusal of its flags says the kernel or the file system cannot refuse a
// taken name itself (some network and user-space file systems).
bool cannotRefuse(int error) { return error == EINVAL || error == ENOSYS; }

int refusingRename(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
  errno = ENOSYS;
  return -1;
#endif
}

// A look, then a plain rename: for a folder only where nothing refuses a taken name. A name
// taken between the two can cost only an empty folder: a rename fails onto a file or onto a
// folder that holds anything.
int lookThenRename(const char* from, const char* to) {
  struct stat st {};
  if (::lstat(to, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from, to);
}

bool isFolder(const char* path) {
  struct stat st {};
  return ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Renames, by rename, a folder holding one entry inside a marked probe folder of the move's own
// in folder, and reads it back from the folder itself (a look at the name alone may be answered
// from the kernel's cache of names, which the rename carried along): 0 when the entry went
// along, ENOTSUP when the rename dropped it, else the errno of the step that failed.
int probeFolderRename(const QByteArray& folder, int (*rename)(const char*, const char*)) {
  const QByteArray probe = leftoverBeside(childOf(folder, "probe"));
  if (::mkdir(probe.constData(), 0700) != 0) return errno;
  HeldEntry held;
  held.hold(::open(probe.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  held.mark(moveMark(probe, kCopyKind, "probe"));
  const QByteArray before = childOf(probe, "a"), after = childOf(probe, "b");
  int fd = -1;
  if (::mkdir(before.constData(), 0700) == 0)
    fd = ::open(childOf(before, "entry").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  int refusal = 0;
  if (fd < 0 || ::close(fd) != 0 || rename(before.constData(), after.constData()) != 0) {
    refusal = errno;
  } else {
    const std::optional<std::vector<QByteArray>> names = namesIn(after);
    if (!names || names->size() != 1 || names->front() != "entry") refusal = ENOTSUP;
  }
  removeTree(probe);
  return refusal;
}

// Whether a folder renamed in folder keeps what it holds: a FAT drive through FUSE renames a
// folder's name alone and drops everything below it, for good. Tried on a folder inside one of
// the move's own (marked, never renamed itself, so a kill at any step leaves a leftover the
// clean-up takes) before a folder that matters is renamed there. 1: it keeps; 0: it drops;
// -1: it could not be told (errno says why).
int renamedFoldersKeepTheirEntries(const QByteArray& folder) {
  const int refusal = probeFolderRename(folder, ::rename);
  if (refusal == 0) return 1;
  if (refusal == ENOTSUP) return 0;
  errno = refusal;
  return -1;
}

// A folder renamed where nothing refuses a taken name: after a look, and only where such a
// rename keeps what the folder holds; elsewhere the move fails (ENOTSUP) before anything of the
// user's is renamed.
int renameFolderAfterLook(const char* from, const char* to) {
  const int keeps = renamedFoldersKeepTheirEntries(parentOf(from));
  if (keeps < 0) return -1;
  if (keeps == 0) {
    errno = ENOTSUP;
    return -1;
  }
  return lookThenRename(from, to);
}

// The move's first try, never replacing its target. Where the file system cannot refuse a
// taken name, anything but a folder goes the way of a move across file systems (EXDEV), whose
// copy takes its name by calls that never replace.
int renameNoReplace(const char* from, const char* to) {
  if (refusingRename(from, to) == 0) return 0;
  if (!cannotRefuse(errno)) return -1;
  if (isFolder(from)) return renameFolderAfterLook(from, to);
  errno = EXDEV;
  return -1;
}

}  // namespace

int folderMoveRefusal(const QString& folder) { return probeFolderRename(QFile::encodeName(folder), renameNoReplace); }

namespace {

// Puts the move's own entry (its copy, or a folder source set aside) at to, never replacing
// anything there. Where the file system cannot refuse a taken name, a file is linked at to,
// which never replaces, and its old name then goes: a kill between leaves both names of the
// one file, and the old one, marked for to, is a leftover removeMoveLeftovers takes.
int placeOwn(const char* from, const char* to) {
  if (refusingRename(from, to) == 0) return 0;
  if (!cannotRefuse(errno)) return -1;
  if (isFolder(from)) return renameFolderAfterLook(from, to);
  if (::link(from, to) == 0) {
    ::unlink(from);  // failing, it is the leftover above
    return 0;
  }
  // A file system with neither a refusing rename nor hard links: the look is all there is.
  return errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS ? lookThenRename(from, to) : -1;
}

RenameCall gRename = renameNoReplace;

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

// Whether a copy's permissions, just set (0, or -1 with errno), leave it fit to go on: a drive
// that cannot hold modes (FAT through FUSE says ENOSYS, the kernel's FAT driver EPERM, others
// EOPNOTSUPP) keeps its own, as cp does there. A move exists for the bytes, not the mode.
bool modeSet(int result) { return result == 0 || errno == ENOSYS || errno == EPERM || errno == EOPNOTSUPP; }

// Copies the bytes of in into out, then from's permissions and times, and syncs out.
bool fillFile(int in, int out, const struct stat& st) {
  QByteArray buffer(256 * 1024, Qt::Uninitialized);
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), static_cast<size_t>(buffer.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) break;
    if (got < 0 || !writeAll(out, buffer.constData(), got)) return false;
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  return modeSet(::fchmod(out, st.st_mode & 07777)) && ::futimens(out, times) == 0 && ::fsync(out) == 0;
}

// A new file at to with from's bytes, permissions and times, on disk when this returns true.
// top, for the copy's top entry: it is held and marked the moment it exists, before a byte is in.
bool copyFile(const QByteArray& from, const QByteArray& to, const struct stat& st, HeldEntry* top,
              const QByteArray& mark) {
  const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return false;
  const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) {
    KeepErrno keep;
    ::close(in);
    return false;
  }
  if (top != nullptr) {
    reached(MoveStep::CopyCreated);
    top->hold(::dup(out));
    top->mark(mark);
    reached(MoveStep::CopyMarked);
  }
  bool ok = fillFile(in, out, st);
  KeepErrno keep;
  ok = ::close(out) == 0 && ok;
  ::close(in);
  if (ok) keep.saved = 0;
  return ok;
}

bool copyLink(const QByteArray& from, const struct stat& st, const QByteArray& to) {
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

// A copy of the entry at from as the new name to: files, links and folders with everything
// below them; anything else is refused. top, for the copy's top entry, as copyFile says. What
// lies below a marked top needs no mark of its own: the top proves the whole tree.
bool copyTree(const QByteArray& from, const QByteArray& to, HeldEntry* top = nullptr, const QByteArray& mark = {}) {
  struct stat st {};
  if (::lstat(from.constData(), &st) != 0) return false;
  if (S_ISREG(st.st_mode)) return copyFile(from, to, st, top, mark);
  if (S_ISLNK(st.st_mode)) return copyLink(from, st, to);
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTSUP;
    return false;
  }
  if (::mkdir(to.constData(), 0700) != 0) return false;
  if (top != nullptr) {
    reached(MoveStep::CopyCreated);
    top->hold(::open(to.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (top->fd < 0) return false;
    top->mark(mark);
    reached(MoveStep::CopyMarked);
  }
  const std::optional<std::vector<QByteArray>> names = namesIn(from);
  if (!names) return false;
  // Every entry or none: a folder short of one it could not copy is no copy of it.
  for (const QByteArray& name : *names)
    if (!copyTree(childOf(from, name), childOf(to, name))) return false;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  return modeSet(::chmod(to.constData(), st.st_mode & 07777)) &&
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

// Marks the held entry at path as a leftover of kind for path and renames it to a leftover
// name beside it, never replacing anything; a name a kept entry holds is tried again under
// other letters. Gives where it went; empty, with its mark taken off again, when it could not
// be moved (errno says why). marked: the step reported once the first mark is put.
QByteArray setAsideMarked(const QByteArray& path, HeldEntry* held, const QByteArray& kind,
                          std::optional<MoveStep> marked = std::nullopt) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    const QByteArray aside = leftoverBeside(path);
    held->mark(moveMark(aside, kind, path));
    if (attempt == 0 && marked) reached(*marked);
    if (placeOwn(path.constData(), aside.constData()) == 0) return aside;
    if (errno != EEXIST && errno != ENOTEMPTY) break;
  }
  KeepErrno keep;
  held->unmark();
  return {};
}

// What a source was when its copy began, entry by entry (the top first, then what lies below a
// folder): another program's save over it meanwhile (a rename onto a name, a write in place)
// shows in an entry's identity, size or times, and the source then stays. The times only tell
// of a change, the safe way: any difference keeps the source. A write in place that keeps the
// size within the file system's clock tick of the first look passes unseen; a check by times
// can do no better short of reading everything again.
struct EntryState {
  QByteArray below;  // the path under the top, empty for the top
  struct stat st {};
};
using SourceState = std::vector<EntryState>;

bool lookAt(const QByteArray& path, const QByteArray& below, SourceState* into) {
  EntryState e{below, {}};
  if (::lstat(path.constData(), &e.st) != 0) return false;
  const bool folder = S_ISDIR(e.st.st_mode);
  into->push_back(e);
  if (!folder) return true;
  std::optional<std::vector<QByteArray>> names = namesIn(path);
  if (!names) return false;
  std::sort(names->begin(), names->end());  // two looks compare entry by entry
  for (const QByteArray& name : *names)
    if (!lookAt(childOf(path, name), below + '/' + name, into)) return false;
  return true;
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the entry at path is still what before says. topTimes: whether the top's times count
// (a source's own mark and rename aside change its change time, and on a FAT drive through FUSE
// its modification time: there its content is compared instead).
bool stillAsBefore(const QByteArray& path, const SourceState& before, bool topTimes = true) {
  SourceState now;
  if (!lookAt(path, {}, &now) || now.size() != before.size()) return false;
  for (size_t i = 0; i < now.size(); ++i) {
    const struct stat &a = before[i].st, &b = now[i].st;
    if (before[i].below != now[i].below || a.st_dev != b.st_dev || a.st_ino != b.st_ino ||
        a.st_mode != b.st_mode || a.st_size != b.st_size ||
        ((i > 0 || topTimes) && (!sameTime(a.st_mtim, b.st_mtim) || !sameTime(a.st_ctim, b.st_ctim))))
      return false;
  }
  return true;
}

// Whether the entry at path is the very one this move placed there, as it was once placed.
bool stillPlaced(const QByteArray& path, const struct stat& placedAs) {
  struct stat st {};
  return ::lstat(path.constData(), &st) == 0 && st.st_dev == placedAs.st_dev && st.st_ino == placedAs.st_ino &&
         st.st_size == placedAs.st_size && sameTime(st.st_mtim, placedAs.st_mtim) &&
         sameTime(st.st_ctim, placedAs.st_ctim);
}

// Whether the entries at a and b hold the same: the same kinds, names, bytes and link targets
// all the way down. Permissions and times are left out: a drive may keep neither as given.
// What a source set aside is compared with what was placed by this, where times cannot tell a
// change (a FAT drive through FUSE never moves a modification time; ramfs ticks coarsely).
bool sameContent(const QByteArray& a, const QByteArray& b) {
  struct stat sa {}, sb {};
  if (::lstat(a.constData(), &sa) != 0 || ::lstat(b.constData(), &sb) != 0 ||
      (sa.st_mode & S_IFMT) != (sb.st_mode & S_IFMT))
    return false;
  if (S_ISREG(sa.st_mode)) return sameFile(a, b);
  if (S_ISLNK(sa.st_mode)) {
    QByteArray ta(4097, '\0'), tb(4097, '\0');
    const ssize_t na = ::readlink(a.constData(), ta.data(), 4097), nb = ::readlink(b.constData(), tb.data(), 4097);
    return na >= 0 && na < 4097 && na == nb && ta.left(na) == tb.left(nb);
  }
  if (!S_ISDIR(sa.st_mode)) return false;
  std::optional<std::vector<QByteArray>> na = namesIn(a), nb = namesIn(b);
  if (!na || !nb || na->size() != nb->size()) return false;
  std::sort(na->begin(), na->end());
  std::sort(nb->begin(), nb->end());
  if (*na != *nb) return false;
  for (const QByteArray& name : *na)
    if (!sameContent(childOf(a, name), childOf(b, name))) return false;
  return true;
}

enum class SourceEnd {
  Removed,
  Failed,   // errno says why; the source stays where it was
  Changed,  // saved over before anything was done to it: it stays as it is now
  Kept,     // set aside, it no longer matched what was placed: both stay (EBUSY)
};

// The source goes once its copy is placed at to, and only while it is still what before says
// (none: it was proven the same by its bytes). A file or folder is first marked and renamed to a
// temporary beside it, where no program saving by its name reaches it, so a removal cut short
// leaves a leftover the next clean-up proves its own, never half a source; there it is checked
// again, by its looks and against what was placed by content. One that no longer matches is
// renamed back (unmarked first, so a kill leaves it to the user; where its name was taken
// meanwhile it stays aside, unmarked) and the placed entry stays too: which of the two is whole
// cannot be told (a FAT drive's rename of a folder drops what it holds).
SourceEnd removeSource(const QByteArray& from, const SourceState* before, const QByteArray& to) {
  struct stat st {};
  if (::lstat(from.constData(), &st) != 0) return SourceEnd::Failed;
  if (before != nullptr && !stillAsBefore(from, *before)) return SourceEnd::Changed;
  if (S_ISLNK(st.st_mode))  // a link holds no bytes to lose
    return ::unlink(from.constData()) == 0 && syncPath(parentOf(from)) ? SourceEnd::Removed : SourceEnd::Failed;
  const bool folder = S_ISDIR(st.st_mode);
  HeldEntry held;
  held.hold(::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (folder ? O_DIRECTORY : 0)));
  // Unmarked (it could not be opened), the source still goes now; only a kill keeps it.
  const QByteArray asidePath = setAsideMarked(from, &held, kAsideKind, MoveStep::SourceMarked);
  if (asidePath.isEmpty()) return SourceEnd::Failed;
  if (!syncPath(parentOf(from))) return SourceEnd::Failed;  // aside and marked: the clean-up's
  reached(MoveStep::SourceAside);
  // Its own mark and the rename changed the top's times; all else must be as it was.
  if ((before != nullptr && !stillAsBefore(asidePath, *before, false)) || !sameContent(asidePath, to)) {
    held.unmark();
    if (placeOwn(asidePath.constData(), from.constData()) == 0) syncPath(parentOf(from));
    errno = EBUSY;
    return SourceEnd::Kept;
  }
  // What a failed removal leaves is a marked leftover, removed the next time.
  if (folder)
    removeTree(asidePath);
  else
    ::unlink(asidePath.constData());
  syncPath(parentOf(from));
  return SourceEnd::Removed;
}

MoveEnd whenTaken(const QByteArray& from, const QByteArray& to, WhenTaken taken) {
  if (taken == WhenTaken::FinishWhenSame && sameFile(from, to))
    return removeSource(from, nullptr, to) == SourceEnd::Removed ? MoveEnd::Moved : MoveEnd::Failed;
  errno = EEXIST;
  return MoveEnd::Taken;
}

// How a source another program changed while it was copied left the move.
enum class Changed {
  No,
  Undone,  // the source stays as changed, the stale copy is gone: the move may be tried again
  Kept,    // something could not be undone (see placed), or set aside the source no longer
           // matched: the move ends there, with both
};

// A placed copy goes as a source does: marked and set aside first, so a kill leaves a leftover
// the clean-up proves its own rather than half a folder at the name, and nothing that took the
// name since the last look goes. What the rename took aside is put back if it is not the copy
// (the name changed hands since the look). copy: the copy held and marked, or none (a file
// copied without a name, a link), then placedFd is held here.
bool unplace(const QByteArray& to, HeldEntry* copy, int placedFd, const struct stat& placedAs) {
  HeldEntry own;
  if (copy == nullptr || copy->fd < 0) {
    own.hold(::dup(placedFd));
    copy = &own;
  }
  const QByteArray aside = setAsideMarked(to, copy, kCopyKind);
  if (aside.isEmpty()) return false;
  struct stat st {};
  if (::lstat(aside.constData(), &st) != 0 || st.st_dev != placedAs.st_dev || st.st_ino != placedAs.st_ino) {
    copy->unmark();
    placeOwn(aside.constData(), to.constData());
    return false;
  }
  // What a failed removal leaves is a marked leftover, removed the next time.
  return S_ISDIR(st.st_mode) ? removeTree(aside) : ::unlink(aside.constData()) == 0;
}

// The entry is at to, whole, its folder synced: the source may go, unless it changed since its
// copy began. Then the placed copy, stale, goes too, but only while it is still the very entry
// placed (placedFd, the copy's own descriptor, tells it), unchanged since.
MoveEnd placed(const QByteArray& from, const QByteArray& to, HeldEntry* copy, int placedFd, const SourceState& before,
               Changed* changed) {
  if (!syncPath(parentOf(to))) return MoveEnd::Failed;  // both stay, the same
  reached(MoveStep::Placed);
  // A kill before this leaves the mark on the placed entry, which is harmless: only a name of
  // the temporary's shape is ever removed.
  if (copy != nullptr) copy->unmark();
  struct stat placedAs {};
  const bool known = placedFd >= 0 && ::fstat(placedFd, &placedAs) == 0;
  const SourceEnd end = removeSource(from, &before, to);
  if (end == SourceEnd::Removed) return MoveEnd::Moved;
  if (end == SourceEnd::Failed) return MoveEnd::Failed;
  if (end == SourceEnd::Kept) {
    *changed = Changed::Kept;
    return MoveEnd::Failed;
  }
  *changed = Changed::Undone;
  if (known && stillPlaced(to, placedAs) && unplace(to, copy, placedFd, placedAs) && syncPath(parentOf(to)))
    return MoveEnd::Failed;
  *changed = Changed::Kept;  // the copy stays beside the changed source; a second copy would be refused
  return MoveEnd::Failed;
}

enum class Unnamed { Placed, Taken, Failed, NotHere, Changed };

// A file copied without a name and linked at to once whole: a kill leaves nothing behind but
// the source, or the placed file. NotHere where the file system has no unnamed files.
// The source is checked against before once copied, and nothing is placed if it changed.
// placedFd, once placed: a descriptor of the placed file, for the caller to close.
Unnamed copyUnnamed(const QByteArray& from, const QByteArray& to, const struct stat& st, const SourceState& before,
                    int* placedFd) {
  if (!unnamedTemporariesAllowed() || ::access("/proc/self/fd", X_OK) != 0) return Unnamed::NotHere;
  const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return Unnamed::Failed;
  const int out = ::open(parentOf(to).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (out < 0) {
    KeepErrno keep;
    ::close(in);
    return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? Unnamed::NotHere : Unnamed::Failed;
  }
  Unnamed end = Unnamed::Failed;
  struct stat readFrom {};
  if (fillFile(in, out, st)) {
    reached(MoveStep::Copied);
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(out);
    // The descriptor read from must be the very file the first look saw.
    if (::fstat(in, &readFrom) != 0 || readFrom.st_dev != before[0].st.st_dev || readFrom.st_ino != before[0].st.st_ino ||
        !stillAsBefore(from, before)) {
      end = Unnamed::Changed;
    } else if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0) {
      // Never replaces: a name taken meanwhile is refused.
      end = Unnamed::Placed;
      *placedFd = ::dup(out);
    } else if (errno == EEXIST) {
      end = Unnamed::Taken;
    }
  }
  KeepErrno keep;
  ::close(out);
  ::close(in);
  return end;
}

struct OwnFd {
  int fd = -1;
  ~OwnFd() {
    if (fd >= 0) ::close(fd);
  }
};

MoveEnd moveOnce(const QByteArray& from, const QByteArray& to, WhenTaken taken, Changed* changed) {
  SourceState before;
  struct stat there {};
  if (!lookAt(from, {}, &before)) return MoveEnd::Failed;
  const struct stat st = before[0].st;
  if (::lstat(to.constData(), &there) == 0) return whenTaken(from, to, taken);
  if (S_ISREG(st.st_mode)) {
    OwnFd placedFile;
    switch (copyUnnamed(from, to, st, before, &placedFile.fd)) {
      case Unnamed::Placed: return placed(from, to, nullptr, placedFile.fd, before, changed);
      case Unnamed::Taken: return whenTaken(from, to, taken);
      case Unnamed::Failed: return MoveEnd::Failed;
      case Unnamed::Changed: *changed = Changed::Undone; return MoveEnd::Failed;
      case Unnamed::NotHere: break;
    }
  }
  // A link is made whole at its name at once, never replacing anything.
  if (S_ISLNK(st.st_mode)) {
    if (!copyLink(from, st, to)) return errno == EEXIST ? whenTaken(from, to, taken) : MoveEnd::Failed;
    OwnFd placedLink;
    placedLink.fd = ::open(to.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    return placed(from, to, nullptr, placedLink.fd, before, changed);
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    errno = ENOTSUP;
    return MoveEnd::Failed;
  }
  QByteArray copy = leftoverBeside(to);
  for (int attempt = 0; ::lstat(copy.constData(), &there) == 0 && attempt < 20; ++attempt) copy = leftoverBeside(to);
  HeldEntry held;
  if (!copyTree(from, copy, &held, moveMark(copy, kCopyKind, to))) {
    KeepErrno keep;
    removeTree(copy);
    return MoveEnd::Failed;
  }
  reached(MoveStep::Copied);
  // Checked before the copy takes its name, so that a change seen here needs no undoing.
  if (!stillAsBefore(from, before)) {
    removeTree(copy);
    *changed = Changed::Undone;
    return MoveEnd::Failed;
  }
  if (placeOwn(copy.constData(), to.constData()) != 0) {
    const int why = errno;
    removeTree(copy);
    errno = why;
    return why == EEXIST || why == ENOTEMPTY ? whenTaken(from, to, taken) : MoveEnd::Failed;
  }
  return placed(from, to, &held, held.fd, before, changed);
}

// Another program saving over the source while it is copied keeps the source, as changed; the
// copy is made again, a few times, then the move fails (EBUSY) and the source stays.
constexpr int kCopiesOfAChangingSource = 3;

MoveEnd moveAcross(const QByteArray& from, const QByteArray& to, WhenTaken taken) {
  for (int attempt = 1;; ++attempt) {
    Changed changed = Changed::No;
    const MoveEnd end = moveOnce(from, to, taken, &changed);
    if (changed == Changed::No) return end;
    if (changed == Changed::Kept || attempt == kCopiesOfAChangingSource) {
      errno = EBUSY;
      return MoveEnd::Failed;
    }
  }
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

namespace {

// A copy placed, or a source set aside, by a link whose old name a kill kept (placeOwn): a file
// of this user with two names, marked for the name it stands for, that name in the same folder
// being this very file. Only the extra name goes; the file stays under its own. False when it
// is not one.
bool removePlacedCopyName(int dirfd, const QByteArray& name, bool* removed) {
  struct stat st {};
  if (::fstatat(dirfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      st.st_uid != ::geteuid() || st.st_nlink != 2)
    return false;
  const int fd = ::openat(dirfd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ours = false;
  struct stat held {}, placed {};
  if (::fstat(fd, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino) {
    const std::optional<QByteArray> mark = readMark(fd, kMoveMark, kLongestMark);
    const QList<QByteArray> parts = mark ? mark->split('/') : QList<QByteArray>();
    ours = mark && isOwnMark(*mark, name) &&
           ::fstatat(dirfd, parts[2].constData(), &placed, AT_SYMLINK_NOFOLLOW) == 0 && placed.st_dev == st.st_dev &&
           placed.st_ino == st.st_ino && lockUnheld(fd);
  }
  if (ours) *removed = ::unlinkat(dirfd, name.constData(), 0) == 0;
  ::close(fd);
  return ours;
}

}  // namespace

bool removeMoveLeftovers(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder);
  const int dirfd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return errno == ENOENT;
  const std::optional<std::vector<QByteArray>> names = namesIn(path);
  if (!names) {
    KeepErrno keep;
    ::close(dirfd);
    return errno == ENOENT;
  }
  bool ok = true;
  for (const QByteArray& name : *names) {
    if (!isMoveLeftover(name)) continue;
    bool removed = false;
    if (removePlacedCopyName(dirfd, name, &removed)) {
      ok = removed && ok;
      continue;
    }
    const int fd = openOwnEntry(dirfd, name, OwnKind::FileOrFolder);
    if (fd < 0) continue;  // not this user's file or folder: not ours, whatever its name
    const std::optional<QByteArray> mark = readMark(fd, kMoveMark, kLongestMark);
    // A move still going on, in this run or another, holds its entry locked.
    if (mark && isOwnMark(*mark, name) && lockUnheld(fd)) {
      struct stat st {};
      const bool folderEntry = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
      ok = (folderEntry ? removeTree(childOf(path, name)) : ::unlinkat(dirfd, name.constData(), 0) == 0) && ok;
    }
    ::close(fd);
  }
  ::close(dirfd);
  return ok;
}

void setMoveHook(std::function<void(MoveStep)> hook) { stepHook() = std::move(hook); }

ScopedLeftoverNames::ScopedLeftoverNames(std::function<QByteArray()> next)
    : next_(std::move(next)), previous_(leftoverNames()) {
  leftoverNames() = &next_;
}

ScopedLeftoverNames::~ScopedLeftoverNames() { leftoverNames() = previous_; }

ScopedRenameCall::ScopedRenameCall(RenameCall call) : previous_(gRename) { gRename = call; }

ScopedRenameCall::~ScopedRenameCall() { gRename = previous_; }

}  // namespace platform
