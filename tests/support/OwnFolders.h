#pragma once
// A home, XDG folders and a temporary folder of the test binary's own, made before the
// application object and removed when the binary ends, so a test run any way (CTest, the
// binary by hand, one filtered test) writes nothing into the caller's home or temporary folder.
#include <QByteArray>
#include <QtGlobal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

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
    qputenv(kMarker, QByteArray::fromStdString(root_));
  }
  ~OwnFolders() {
    if (root_.empty()) return;
    // Tests make folders read-only to see writes refused; give them back first.
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(root_, ignored);
  }
  OwnFolders(const OwnFolders&) = delete;
  OwnFolders& operator=(const OwnFolders&) = delete;

 private:
  static constexpr const char* kMarker = "STOWBOOK_TEST_OWN_FOLDERS";
  std::string root_;
};

}  // namespace testsupport
