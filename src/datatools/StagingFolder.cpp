#include "datatools/StagingFolder.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/Paths.h"

namespace datatools {

namespace {

constexpr int kRandomChars = 6;

bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool matchesPattern(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + kRandomChars || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i)
    if (!isAlnum(name[i])) return false;
  return true;
}

void removeTree(const std::string& path) {
  std::error_code ec;
  // remove_all never follows a link: a link inside goes, not what it points to.
  std::filesystem::remove_all(path, ec);
}

}  // namespace

StagingFolder::StagingFolder(const QString& parent, const QString& prefix) {
  QByteArray pattern = QFile::encodeName(parent);
  if (!pattern.endsWith('/')) pattern += '/';
  pattern += QFile::encodeName(prefix) + QByteArray(kRandomChars, 'X');
  if (::mkdtemp(pattern.data()) == nullptr) {
    error_ = platform::systemError(errno);
    return;
  }
  const int fd = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error_ = platform::systemError(errno);
    if (fd >= 0) ::close(fd);
    ::rmdir(pattern.constData());
    return;
  }
  fd_ = fd;
  path_ = QFile::decodeName(pattern);
}

StagingFolder::~StagingFolder() {
  if (fd_ < 0) return;
  removeTree(QFile::encodeName(path_).toStdString());
  ::close(fd_);
}

int removeStaleStaging(const QString& parent, const QString& prefix,
                       const std::function<bool(const QString& folder)>& accept) {
  const std::string wanted = QFile::encodeName(prefix).toStdString();
  std::error_code ec;
  std::filesystem::directory_iterator it(QFile::encodeName(parent).toStdString(), ec);
  if (ec) return 0;
  int removed = 0;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().native();
    if (!matchesPattern(name, wanted)) continue;
    const std::string path = it->path().native();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (accept && !accept(QFile::decodeName(QByteArray::fromStdString(path)))) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // A folder another run still holds is in use, not left over.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      removeTree(path);
      ++removed;
    }
    ::close(fd);
  }
  return removed;
}

}  // namespace datatools
