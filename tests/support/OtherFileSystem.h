#pragma once
// Moves across file systems in tests: a rename that always answers "another file system", so
// the copying path runs everywhere, and a folder of the test's own on a second file system
// (the shared-memory one) where the machine has it.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace testfs {

inline int crossingRename(const char*, const char*) {
  errno = EXDEV;
  return -1;
}

// A new temporary folder on another file system than the tests' temporary folder, inside the
// test program's own folder in /dev/shm (tests/support/OwnFolders.h), so nothing outlives the
// program there; null (with why in reason) when there is none.
inline std::unique_ptr<QTemporaryDir> otherFileSystemFolder(QString* reason) {
  const QString own = qEnvironmentVariable("STOWBOOK_TEST_SHM_FOLDER");
  if (own.isEmpty()) {
    *reason = "the test program has no folder of its own in /dev/shm (missing or not writable); the crossing "
              "is tested through the rename seam only";
    return nullptr;
  }
  struct stat here {}, there {};
  if (::stat(QFile::encodeName(QDir::tempPath()).constData(), &here) != 0 ||
      ::stat(QFile::encodeName(own).constData(), &there) != 0 || here.st_dev == there.st_dev ||
      ::access(QFile::encodeName(own).constData(), W_OK) != 0) {
    *reason = own + " is missing, not writable or on the same file system as " + QDir::tempPath() +
              "; the crossing is tested through the rename seam only";
    return nullptr;
  }
  auto dir = std::make_unique<QTemporaryDir>(own + QStringLiteral("/other-XXXXXX"));
  if (!dir->isValid()) {
    *reason = "no folder could be made in " + own;
    return nullptr;
  }
  return dir;
}

}  // namespace testfs
