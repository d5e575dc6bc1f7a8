#include "platform/FileLocks.h"

#include <QByteArray>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// 0 or the refusal's errno.
int tryLock(int fd, LockWait wait) {
  const int operation = LOCK_EX | (wait == LockWait::No ? LOCK_NB : 0);
  for (;;) {
    if (::flock(fd, operation) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

bool keepsNoLocks(int error) {
  return error == EBADF || error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

// Puts a descriptor of fd's regular file open for reading and writing at fd's number, with its
// other flags and offset. False where fd is no regular file open for reading alone, or the file
// may not be written (its mode, a read-only drive, an immutable file).
bool reopenForWriting(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  const int fdFlags = ::fcntl(fd, F_GETFD);
  struct stat st {};
  if (flags < 0 || fdFlags < 0 || (flags & O_ACCMODE) != O_RDONLY || (flags & O_PATH) != 0 || ::fstat(fd, &st) != 0 ||
      !S_ISREG(st.st_mode))
    return false;
  const off_t offset = ::lseek(fd, 0, SEEK_CUR);
  // The descriptor's own link names the very file open, whatever its name is now.
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
  const int writable =
      ::open(self.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | (flags & (O_NONBLOCK | O_APPEND | O_NOATIME)));
  if (writable < 0) return false;
  struct stat again {};
  const bool same = ::fstat(writable, &again) == 0 && again.st_dev == st.st_dev && again.st_ino == st.st_ino &&
                    (offset < 0 || ::lseek(writable, offset, SEEK_SET) == offset);
  const bool placed = same && ::dup3(writable, fd, (fdFlags & FD_CLOEXEC) != 0 ? O_CLOEXEC : 0) == fd;
  ::close(writable);
  return placed;
}

}  // namespace

LockEnd lockExclusive(int fd, LockWait wait) {
  if (fd < 0) {
    errno = EBADF;
    return LockEnd::Held;  // nothing open is nothing taken
  }
  int error = tryLock(fd, wait);
  if (error != 0 && error != EWOULDBLOCK && reopenForWriting(fd)) error = tryLock(fd, wait);
  if (error == 0) return LockEnd::Taken;
  errno = error;
  return keepsNoLocks(error) ? LockEnd::NotKept : LockEnd::Held;
}

bool lockUnheld(int fd) { return lockExclusive(fd) != LockEnd::Held; }

}  // namespace platform
