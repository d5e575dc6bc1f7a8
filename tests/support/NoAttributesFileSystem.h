#pragma once
// A folder on a real file system that takes no user attributes (as FAT and some network mounts):
// a ramfs mounted inside a folder of the test's own, unmounted when the object goes. Mounting
// needs the right to mount; where the test has none, mounted() is false and why says so.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/mount.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace testfs {

// Whether the drive under folder keeps a user attribute on a file there, as the program's marks
// need; none when no probe file could be made in folder.
inline std::optional<bool> takesUserAttributes(const QString& folder) {
  const QByteArray probe = QFile::encodeName(folder + QStringLiteral("/probe"));
  const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  const bool marks = ::fsetxattr(fd, "user.stowbook.probe", "1", 1, 0) == 0;
  ::close(fd);
  ::unlink(probe.constData());
  return marks;
}

class NoAttributesFolder {
 public:
  // Mounts it at parent/no-attributes; parent must be a folder of the test's own.
  explicit NoAttributesFolder(const QString& parent) : path_(parent + QStringLiteral("/no-attributes")) {
    if (!QDir().mkpath(path_)) {
      why_ = "no folder could be made at " + path_;
      return;
    }
    const QByteArray at = QFile::encodeName(path_);
    if (::mount("stowbook-test", at.constData(), "ramfs", MS_NOSUID | MS_NODEV, "mode=0700") != 0) {
      why_ = QStringLiteral("no ramfs could be mounted (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
      return;
    }
    mounted_ = true;
    // It must refuse user attributes, or it proves nothing.
    const QByteArray probe = at + "/probe";
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool refused = fd >= 0 && ::fsetxattr(fd, "user.stowbook.probe", "1", 1, 0) != 0 && errno == EOPNOTSUPP;
    if (fd >= 0) ::close(fd);
    ::unlink(probe.constData());
    if (!refused) {
      why_ = "the mounted ramfs takes user attributes";
      unmount();
    }
  }
  ~NoAttributesFolder() { unmount(); }
  NoAttributesFolder(const NoAttributesFolder&) = delete;
  NoAttributesFolder& operator=(const NoAttributesFolder&) = delete;

  bool mounted() const { return mounted_; }
  const QString& path() const { return path_; }
  const QString& why() const { return why_; }

 private:
  void unmount() {
    if (mounted_) ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    mounted_ = false;
    ::rmdir(QFile::encodeName(path_).constData());
  }
  QString path_, why_;
  bool mounted_ = false;
};

}  // namespace testfs
