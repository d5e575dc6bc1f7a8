/*
 * Marks are set, read and removed through an open descriptor, so they concern the entry held, not
 * whatever bears its name now; openOwnEntry gives such a descriptor after checking owner and kind.
 */
#include "platform/EntryMarks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

bool putMark(int fd, const char* attribute, const QByteArray& value) {
  return ::fsetxattr(fd, attribute, value.constData(), static_cast<size_t>(value.size()), 0) == 0;
}

std::optional<QByteArray> readMark(int fd, const char* attribute, qsizetype maxBytes) {
  // With maxBytes 512 the buffer holds 513: a 513-byte value still comes back, visibly too long,
  // while 514 bytes fail.
  QByteArray value(maxBytes + 1, '\0');
  const ssize_t n = ::fgetxattr(fd, attribute, value.data(), static_cast<size_t>(value.size()));
  // ERANGE: longer than any mark the program writes.
  if (n < 0) return std::nullopt;
  value.truncate(n);
  return value;
}

void takeMarkOff(int fd, const char* attribute) { ::fremovexattr(fd, attribute); }

int openOwnEntry(int dirfd, const QByteArray& name, OwnKind kinds) {
  struct stat st {};
  if (::fstatat(dirfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid()) return -1;
  const bool file = S_ISREG(st.st_mode) && st.st_nlink == 1;
  const bool folder = kinds == OwnKind::FileOrFolder && S_ISDIR(st.st_mode);
  if (!file && !folder) return -1;
  // The name may change hands after the look: O_NOFOLLOW refuses a link, O_NONBLOCK keeps a FIFO
  // from stalling the open, and fstat then compares device and inode.
  const int fd = ::openat(dirfd, name.constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
  if (fd < 0) return -1;
  struct stat held {};
  if (::fstat(fd, &held) != 0 || held.st_dev != st.st_dev || held.st_ino != st.st_ino ||
      (file && held.st_nlink != 1)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace platform
