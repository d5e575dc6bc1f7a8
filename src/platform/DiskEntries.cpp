/*
 * Both listings run through one loop that takes over the directory stream and closes it; the errno
 * of a failed read or sync is carried past the close.
 */
#include "platform/DiskEntries.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

std::optional<std::vector<QByteArray>> namesOf(DIR* dir) {
  if (dir == nullptr) return std::nullopt;
  std::vector<QByteArray> names;
  // readdir returns null both at the end and on an error, so only an errno cleared before each
  // call tells them apart.
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    const QByteArray name(e->d_name);
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  const int why = errno;  // readdir's, when it stopped on an error
  ::closedir(dir);
  errno = why;
  if (why != 0) return std::nullopt;
  return names;
}

}  // namespace

std::optional<std::vector<QByteArray>> namesIn(const QByteArray& folder) { return namesOf(::opendir(folder.constData())); }

std::optional<std::vector<QByteArray>> namesIn(int folderFd) {
  // closedir will close this duplicate, not the caller's descriptor; the two share one read
  // position, hence the rewind below.
  const int own = ::dup(folderFd);
  if (own < 0) return std::nullopt;
  DIR* dir = ::fdopendir(own);
  if (dir == nullptr) {
    ::close(own);
    return std::nullopt;
  }
  ::rewinddir(dir);
  return namesOf(dir);
}

bool syncPath(const QByteArray& path) {
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  const int why = errno;
  ::close(fd);
  errno = why;
  return ok;
}

}  // namespace platform
