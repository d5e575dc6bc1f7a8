#pragma once
// A home, XDG folders and a temporary folder of the test binary's own, made before the
// application object and removed when the binary ends, so a test run any way (CTest, the
// binary by hand, one filtered test) writes nothing into the caller's home or temporary folder.
// Where the machine has a writable /dev/shm, a folder of the binary's own there too (for the
// tests that need a second file system), named by STOWBOOK_TEST_SHM_FOLDER and removed with
// the rest, so a test that stops half way leaves nothing in the shared /dev/shm.
#include <QByteArray>
#include <QtGlobal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace testsupport {

class OwnFolders {
 public:
  OwnFolders() {
    // A child the test re-ran from its own binary (the kill tests) inherits the folders from
    // the environment and leaves them to its parent, which still works in them.
    if (qEnvironmentVariableIsSet(kMarker)) return;
    const QByteArray outer = qgetenv("TMPDIR");
    std::string pattern = (outer.isEmpty() ? std::string("/tmp") : outer.toStdString()) + "/stowbook-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return;  // then the tests run in the caller's folders
    root_ = pattern;
    const std::string home = root_ + "/home";
    const std::pair<const char*, std::string> folders[] = {
        {"HOME", home},
        {"TMPDIR", root_ + "/tmp"},
        {"XDG_DATA_HOME", home + "/.local/share"},
        {"XDG_CONFIG_HOME", home + "/.config"},
        {"XDG_CACHE_HOME", home + "/.cache"},
        {"XDG_STATE_HOME", home + "/.local/state"},
        {"XDG_RUNTIME_DIR", root_ + "/runtime"},
    };
    std::error_code ignored;
    for (const auto& [name, path] : folders) {
      std::filesystem::create_directories(path, ignored);
      qputenv(name, QByteArray::fromStdString(path));
    }
    std::filesystem::permissions(root_ + "/runtime", std::filesystem::perms::owner_all, ignored);
    qunsetenv(kShmVariable);
    std::string shm = "/dev/shm/stowbook-test-XXXXXX";
    if (::access("/dev/shm", W_OK) == 0 && ::mkdtemp(shm.data()) != nullptr) {
      shm_ = shm;
      qputenv(kShmVariable, QByteArray::fromStdString(shm_));
    }
    qputenv(kMarker, QByteArray::fromStdString(root_));
  }
  ~OwnFolders() {
    if (!shm_.empty()) removeAll(shm_);
    if (!root_.empty()) removeAll(root_);
  }
  OwnFolders(const OwnFolders&) = delete;
  OwnFolders& operator=(const OwnFolders&) = delete;

 private:
  static void removeAll(const std::string& folder) {
    // Tests make folders read-only to see writes refused; give them back first.
    std::error_code ignored;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(folder, ignored);
  }

  static constexpr const char* kMarker = "STOWBOOK_TEST_OWN_FOLDERS";
  static constexpr const char* kShmVariable = "STOWBOOK_TEST_SHM_FOLDER";
  std::string root_;
  std::string shm_;
};

}  // namespace testsupport
