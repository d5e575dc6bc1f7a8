#include "datatools/StagingFolder.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/DiskEntries.h"
#include "platform/FileLocks.h"
#include "platform/Paths.h"
#include "platform/SafeWrite.h"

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

std::function<bool(const QByteArray&)>& removalHook() {
  static std::function<bool(const QByteArray&)> hook;
  return hook;
}

// A journal of any run stays far below this; a larger file is no journal of ours.
constexpr qint64 kMaxJournalBytes = qint64(64) << 20;

// The bytes of a regular file no larger than limit, read without following a link.
std::optional<QByteArray> readSmallFile(const QByteArray& path, qint64 limit) {
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<QByteArray> bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= limit) {
    QFile f;
    if (f.open(fd, QIODevice::ReadOnly)) bytes = f.readAll();
  }
  ::close(fd);
  return bytes;
}

bool removalAllowed(const std::filesystem::path& path) {
  return !removalHook() || removalHook()(QByteArray::fromStdString(path.native()));
}

// The journal goes last and the folder only once it is empty, so a removal cut short leaves
// a folder that is still recognised as ours.
bool removeTree(const std::string& path) {
  namespace fs = std::filesystem;
  const std::string journal = QFile::encodeName(kStagingJournal).toStdString();
  std::error_code ec;
  bool left = false;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename() != journal) entries.push_back(it->path());
  if (ec) return false;
  for (const fs::path& entry : entries) {
    std::error_code gone;
    // remove_all never follows a link: a link inside goes, not what it points to.
    if (!removalAllowed(entry) || (fs::remove_all(entry, gone), gone)) left = true;
  }
  if (left) return false;
  const fs::path journalPath = fs::path(path) / journal;
  if (fs::symlink_status(journalPath, ec).type() != fs::file_type::not_found &&
      (!removalAllowed(journalPath) || !fs::remove(journalPath, ec)))
    return false;
  return removalAllowed(path) && fs::remove(path, ec);
}

}  // namespace

void setStagingRemovalHook(std::function<bool(const QByteArray& path)> hook) { removalHook() = std::move(hook); }

StagingFolder::StagingFolder(const QString& parent, const QString& prefix) {
  QByteArray pattern = QFile::encodeName(parent);
  if (!pattern.endsWith('/')) pattern += '/';
  pattern += QFile::encodeName(prefix) + QByteArray(kRandomChars, 'X');
  if (::mkdtemp(pattern.data()) == nullptr) {
    error_ = platform::systemError(errno);
    return;
  }
  const int fd = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  // Where the drive keeps no locks the folder is used unlocked, as everything there is.
  if (fd < 0 || platform::lockExclusive(fd) == platform::LockEnd::Held) {
    error_ = platform::systemError(errno);
    if (fd >= 0) ::close(fd);
    ::rmdir(pattern.constData());
    return;
  }
  fd_ = fd;
  path_ = QFile::decodeName(pattern);
}

QString StagingFolder::writeJournal(const QByteArray& bytes) const {
  const QString path = platform::child(path_, kStagingJournal);
  QString why;
  if (!platform::writeWholeFile(path, bytes, &why)) return why;
  if (!platform::syncPath(QFile::encodeName(path))) return platform::systemError(errno);
  if (::fsync(fd_) != 0) return platform::systemError(errno);
  return {};
}

StagingFolder::~StagingFolder() {
  if (fd_ < 0) return;
  if (!keep_) removeTree(QFile::encodeName(path_).toStdString());
  ::close(fd_);
}

QStringList stagingCandidates(const QString& parent, const QString& prefix) {
  const std::string wanted = QFile::encodeName(prefix).toStdString();
  QStringList found;
  std::error_code ec;
  std::filesystem::directory_iterator it(QFile::encodeName(parent).toStdString(), ec);
  if (ec) return found;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (!matchesPattern(it->path().filename().native(), wanted)) continue;
    const std::string path = it->path().native();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    found << QFile::decodeName(QByteArray::fromStdString(path));
  }
  found.sort();
  return found;
}

StagingMark stagingMark(const QString& folder, const QByteArray& title,
                        const std::function<bool(const QByteArray& name, mode_t type)>& mayHold, QByteArray* journal,
                        const std::function<bool(const QByteArray& bytes)>& whole, bool journalAlone) {
  const QByteArray path = QFile::encodeName(folder);
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      ((st.st_mode & 07777) != 0700 && !journalAlone))
    return StagingMark::NotOurs;
  // A drive that keeps no modes shows mkdtemp's folder as it shows every folder: its journal
  // alone can tell it then.
  const bool onlyJournaled = (st.st_mode & 07777) != 0700;
  const QByteArray journalName = QFile::encodeName(kStagingJournal);
  const QByteArray titleLine = title + '\n';
  const std::optional<std::vector<QByteArray>> names = platform::namesIn(path);
  if (!names) return StagingMark::NotOurs;
  bool hasJournal = false;
  bool onlyStarts = true;  // nothing but temporary files holding at most the title line
  bool holdsMore = false;  // entries besides the journal and its temporary files
  std::optional<QByteArray> wholeTemporary;  // a temporary holding a whole journal
  int wholeTemporaries = 0;
  for (const QByteArray& name : *names) {
    const QByteArray file = path + '/' + name;
    if (::lstat(file.constData(), &st) != 0) return StagingMark::NotOurs;
    if (name == journalName) {
      hasJournal = true;
      onlyStarts = false;
    } else if ((platform::isWholeFileTemporary(name, journalName) ||
                platform::isEarlierWholeFileTemporary(name, journalName)) &&
               S_ISREG(st.st_mode)) {
      // Whatever lies beside it, a temporary is the journal's only while it holds the start of
      // the title line, or a whole journal that a kill kept from its name.
      const std::optional<QByteArray> bytes = readSmallFile(file, kMaxJournalBytes);
      if (!bytes) return StagingMark::NotOurs;
      if (titleLine.startsWith(*bytes)) continue;
      if (!bytes->startsWith(titleLine) || (whole && !whole(*bytes))) return StagingMark::NotOurs;
      onlyStarts = false;
      wholeTemporary = bytes;
      ++wholeTemporaries;
    } else if (S_ISREG(st.st_mode) && platform::isWholeFileRecord(name, {}, journalName)) {
      // Where the drive keeps no marks, the safe writer's record of a journal's temporary.
      const std::optional<QByteArray> bytes = readSmallFile(file, kMaxJournalBytes);
      if (!bytes || !platform::isWholeFileRecord(name, *bytes, journalName)) return StagingMark::NotOurs;
    } else if (mayHold && mayHold(name, st.st_mode & S_IFMT)) {
      onlyStarts = false;
      holdsMore = true;
    } else {
      return StagingMark::NotOurs;
    }
  }
  if (onlyStarts) return onlyJournaled ? StagingMark::NotOurs : StagingMark::Unstarted;
  if (!hasJournal) {
    // A run killed as its first journal took its name (between the safe writer's link and its
    // rename, or its write and rename) left that journal whole under the temporary's name and
    // nothing else yet: that journal is the folder's.
    if (holdsMore || wholeTemporaries != 1 || !whole) return StagingMark::NotOurs;
    if (journal != nullptr) *journal = *wholeTemporary;
    return StagingMark::Journaled;
  }
  const std::optional<QByteArray> bytes = readSmallFile(path + '/' + journalName, kMaxJournalBytes);
  if (!bytes || !bytes->startsWith(titleLine) || (whole && !whole(*bytes))) return StagingMark::NotOurs;
  if (journal != nullptr) *journal = *bytes;
  return StagingMark::Journaled;
}

int removeStaleStaging(const QString& parent, const QString& prefix,
                       const std::function<bool(const QString& folder)>& accept, QStringList* busy) {
  int removed = 0;
  for (const QString& folder : stagingCandidates(parent, prefix)) {
    const std::string path = QFile::encodeName(folder).toStdString();
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // A folder another run still holds is in use, not left over.
    if (!platform::lockUnheld(fd)) {
      if (busy != nullptr) *busy << folder;
    } else if ((!accept || accept(folder)) && removeTree(path)) {
      ++removed;
    }
    ::close(fd);
  }
  return removed;
}

}  // namespace datatools
