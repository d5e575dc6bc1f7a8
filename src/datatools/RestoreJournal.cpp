#include "datatools/RestoreJournal.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "app/Module1.h"
#include "app/PrefsFile.h"
#include "datatools/BackupPaths.h"
#include "datatools/RestoreArchive.h"
#include "platform/DiskEntries.h"
#include "platform/FileLocks.h"
#include "platform/FileMoves.h"
#include "platform/Paths.h"
#include "platform/Sha256.h"

namespace datatools {

std::function<void(int)>& recoveryHook() {
  static std::function<void(int)> hook;
  return hook;
}

bool existsOrLinkBytes(const QByteArray& path) {
  struct stat st {};
  return ::lstat(path.constData(), &st) == 0;
}

// Never replaces what appeared in the target since it was checked.
bool moveWithoutReplacing(const QByteArray& from, const QByteArray& to) {
  return platform::moveEntry(from, to) == platform::MoveEnd::Moved;
}

const QString kStagedFiles = QStringLiteral("files");

bool& earlierJournalsWritten() {
  static bool earlier = false;
  return earlier;
}

namespace {

QString shown(const QByteArray& name) { return QFile::decodeName(name); }

const QByteArray kJournalTitle = "Stowbook restore journal 2";
// An earlier version's journal, which knew its moved entries by device and inode.
const QByteArray kEarlierJournalTitle = "Stowbook restore journal 1";


dev_t& deviceShift() {
  static dev_t shift = 0;
  return shift;
}

// lstat, with the device number as a test that imitates a remount has it seen.
int lstatSeen(const QByteArray& path, struct stat* st) {
  const int result = ::lstat(path.constData(), st);
  if (result == 0) st->st_dev += deviceShift();
  return result;
}

QByteArray hexDigest(platform::Sha256& hash) { return hash.hexResult(); }

// The proof of a file or a link at path (see StagedEntry); empty for anything else, or when
// it cannot be read whole. Links are not followed.
QByteArray leafProof(const QByteArray& path, const struct stat& st) {
  if (S_ISLNK(st.st_mode)) {
    platform::Sha256 hash;
    QByteArray target(st.st_size > 0 ? st.st_size + 1 : 4096, '\0');
    const ssize_t n = ::readlink(path.constData(), target.data(), static_cast<size_t>(target.size()));
    if (n < 0 || n >= target.size()) return {};
    hash.addData(QByteArrayView(target.constData(), n));
    return "link." + QByteArray::number(qint64(n)) + '.' + hexDigest(hash);
  }
  if (!S_ISREG(st.st_mode)) return {};
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  qint64 size = 0;
  const std::optional<QByteArray> digest = platform::Sha256::hexOfFile(fd, &size);
  ::close(fd);
  return digest ? fileProof(size, *digest) : QByteArray();
}

}  // namespace

QByteArray fileProof(std::int64_t size, const QByteArray& hexSha256) {
  return "file." + QByteArray::number(qint64(size)) + '.' + hexSha256;
}

QByteArray entryProof(const QByteArray& path, const WrittenProofs* written) {
  namespace fs = std::filesystem;
  // A regular file of the size written is the file written: nothing but the restore has
  // written in its staging folder since, which it holds locked.
  const auto proofOf = [written](const QByteArray& at, const struct stat& st) {
    if (written != nullptr && S_ISREG(st.st_mode))
      if (const auto known = written->find(at); known != written->end() && known->second.size == st.st_size)
        return known->second.proof;
    return leafProof(at, st);
  };
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0) return {};
  if (!S_ISDIR(st.st_mode)) return proofOf(path, st);
  std::vector<QByteArray> lines;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(path.toStdString(), ec), end; !ec && it != end; it.increment(ec)) {
    const QByteArray inner = QByteArray::fromStdString(it->path().native());
    struct stat st2 {};
    if (::lstat(inner.constData(), &st2) != 0) return {};
    const QByteArray what = S_ISDIR(st2.st_mode) ? QByteArray("dir") : proofOf(inner, st2);
    if (what.isEmpty()) return {};
    lines.push_back(inner.mid(path.size()) + '\0' + what);
  }
  if (ec) return {};
  std::sort(lines.begin(), lines.end());
  platform::Sha256 digest;
  for (const QByteArray& line : lines) digest.addData(line + '\n');
  return "dir." + hexDigest(digest);
}

namespace {

bool isProof(const QByteArray& proof) {
  return proof.startsWith("file.") || proof.startsWith("link.") || proof.startsWith("dir.");
}

}  // namespace

// An earlier version's state of an entry: kind, size and modification time to the nanosecond;
// for a folder a digest of those of everything below it, with their names and inodes.
QByteArray entryState(const QByteArray& path) {
  namespace fs = std::filesystem;
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0) return {};
  auto stamp = [](const struct stat& s) {
    return QByteArray::number(quint64(s.st_mode & S_IFMT), 8) + '.' + QByteArray::number(qint64(s.st_size)) + '.' +
           QByteArray::number(qint64(s.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(s.st_mtim.tv_nsec));
  };
  if (!S_ISDIR(st.st_mode)) return stamp(st);
  std::vector<QByteArray> lines;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(path.toStdString(), ec), end; !ec && it != end; it.increment(ec)) {
    struct stat inner {};
    if (::lstat(it->path().c_str(), &inner) != 0) return {};
    const QByteArray relative = QByteArray::fromStdString(it->path().native()).mid(path.size());
    lines.push_back(relative + '\0' + QByteArray::number(quint64(inner.st_ino)) + '\0' +
                    (S_ISDIR(inner.st_mode) ? QByteArray("dir") : stamp(inner)));
  }
  if (ec) return {};
  std::sort(lines.begin(), lines.end());
  platform::Sha256 digest;
  for (const QByteArray& line : lines) digest.addData(line + '\n');
  return "dir." + digest.hexResult();
}

// Names are kept as their bytes, percent-encoded, one item a line.
QByteArray journalBytes(const RestoreJournal& j) {
  QByteArray out = (j.earlier ? kEarlierJournalTitle : kJournalTitle) + '\n';
  out += "target " + j.target.toPercentEncoding() + '\n';
  out += QByteArray("made ") + (j.madeTarget ? "1" : "0") + '\n';
  out += "archive " + j.archive + '\n';
  for (const QByteArray& name : j.before) out += "before " + name.toPercentEncoding() + '\n';
  if (j.moving) {
    out += "files " + QByteArray::number(j.files) + '\n';
    for (const StagedEntry& e : j.entries) {
      if (j.earlier)
        out += "move " + QByteArray::number(quint64(e.device)) + ' ' + QByteArray::number(quint64(e.inode)) + ' ' +
               e.state + ' ' + e.name.toPercentEncoding() + '\n';
      else
        out += "move " + e.proof + ' ' + e.name.toPercentEncoding() + '\n';
    }
  }
  return out;
}

std::optional<RestoreJournal> parseJournal(const QByteArray& bytes) {
  const QList<QByteArray> lines = bytes.split('\n');
  if (lines.size() < 2 || !lines.last().isEmpty()) return std::nullopt;
  RestoreJournal j;
  if (lines.first() == kEarlierJournalTitle)
    j.earlier = true;
  else if (lines.first() != kJournalTitle)
    return std::nullopt;
  for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
    const QByteArray& line = lines[i];
    const qsizetype space = line.indexOf(' ');
    const QByteArray key = line.left(space);
    const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
    bool ok = true;
    if (key == "target") {
      j.target = QByteArray::fromPercentEncoding(value);
    } else if (key == "made") {
      j.madeTarget = value == "1";
    } else if (key == "archive") {
      j.archive = value;
    } else if (key == "before") {
      j.before.push_back(QByteArray::fromPercentEncoding(value));
    } else if (key == "files") {
      j.moving = true;
      j.files = value.toInt(&ok);
    } else if (key == "move") {
      const QList<QByteArray> parts = value.split(' ');
      StagedEntry e;
      if (j.earlier) {
        // The first version wrote no state: device, inode and name only.
        if (parts.size() != 3 && parts.size() != 4) return std::nullopt;
        bool okDevice = false;
        e.device = static_cast<dev_t>(parts[0].toULongLong(&okDevice));
        e.inode = static_cast<ino_t>(parts[1].toULongLong(&ok));
        if (parts.size() == 4) e.state = parts[2];
        ok = ok && okDevice;
      } else {
        if (parts.size() != 2 || !isProof(parts[0])) return std::nullopt;
        e.proof = parts[0];
      }
      e.name = QByteArray::fromPercentEncoding(parts.last());
      // One plain name inside the target: "..", "." or a NUL (which cuts the path short) would
      // take the move elsewhere.
      ok = ok && !e.name.isEmpty() && e.name != "." && e.name != ".." && !e.name.contains('/') &&
           !e.name.contains('\0');
      j.entries.push_back(e);
    } else {
      return std::nullopt;
    }
    if (!ok) return std::nullopt;
  }
  return j;
}

QString writeJournal(const StagingFolder& staging, const RestoreJournal& j) {
  return staging.writeJournal(journalBytes(j));
}

namespace {

// What a folder named like our staging holds, told by what a restore puts there: a journal
// the program can read with the unpacked files' folder beside it, or nothing yet but the start
// of its journal. Anything else is someone else's folder and is never touched.
using StagingKind = StagingMark;

StagingKind stagingKind(const QString& folder, RestoreJournal* journal) {
  // A link here would send the recovery's moves out of the target.
  const auto mayHold = [](const QByteArray& name, mode_t type) {
    return name == QFile::encodeName(kStagedFiles) && type == S_IFDIR;
  };
  const auto whole = [](const QByteArray& bytes) { return parseJournal(bytes).has_value(); };
  // The journal names the target and the archive: it proves the folder where a drive keeps no
  // modes (an NTFS or FAT drive shows every folder open to all).
  QByteArray bytes;
  StagingKind kind = stagingMark(folder, kJournalTitle, mayHold, &bytes, whole, true);
  if (kind == StagingKind::NotOurs) kind = stagingMark(folder, kEarlierJournalTitle, mayHold, &bytes, whole, true);
  if (kind != StagingKind::Journaled) return kind;
  std::optional<RestoreJournal> parsed = parseJournal(bytes);
  if (!parsed) return StagingKind::NotOurs;
  if (journal != nullptr) *journal = std::move(*parsed);
  return StagingKind::Journaled;
}

// The entry the journal noted lies at path: it proves so by its content, or (an earlier
// version's journal) it has the inode noted, on the device noted or, as after a remount that
// gave the drive another number, on the one of the folder it lies in.
bool isEntryAt(const QByteArray& path, const StagedEntry& e) {
  if (!e.proof.isEmpty()) return entryProof(path) == e.proof;
  struct stat st {}, folder {};
  if (lstatSeen(path, &st) != 0 || st.st_ino != e.inode) return false;
  return st.st_dev == e.device ||
         (lstatSeen(path.left(std::max<qsizetype>(path.lastIndexOf('/'), 1)), &folder) == 0 &&
          folder.st_dev == st.st_dev);
}

// The journal's database entry sits in the target: the restore had passed its point of
// no return and is finished rather than undone.
bool databaseMovedIn(const QString& target, const RestoreJournal& j) {
  if (!j.moving) return false;
  const QByteArray db = QFile::encodeName(Module1::gDbFileName);
  for (const StagedEntry& e : j.entries)
    if (e.name == db) return isEntryAt(QFile::encodeName(target) + '/' + db, e);
  return false;
}

}  // namespace

QString interruptedMessage(const QString& target, const QString& what) {
  return QStringLiteral("Sorry...a restore into %1 that was cut short earlier could not be %2 (%3), so nothing was "
                        "restored.")
      .arg(platform::nativePath(target), what, platform::systemError(errno));
}

// The first of stowbook-backup.pref, stowbook-backup-2.pref, ... free in target: a file set
// aside never takes the place of one set aside before, nor of the user's.
platform::MoveEnd setPrefsAside(const QString& target, const QByteArray& at) {
  const QString base = kBackupPrefsName.chopped(5);  // without ".pref"
  for (int n = 1; n <= 99; ++n) {
    const QString name = n == 1 ? kBackupPrefsName : QStringLiteral("%1-%2.pref").arg(base).arg(n);
    const platform::MoveEnd end = platform::moveEntry(at, QFile::encodeName(platform::child(target, name)));
    if (end != platform::MoveEnd::Taken) return end;
  }
  return platform::MoveEnd::Taken;
}

namespace {

bool notLater(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec <= b.tv_nsec);
}

// When the file at path came into being, where the file system keeps it.
std::optional<timespec> birthTime(const QByteArray& path) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) != 0 ||
      (sx.stx_mask & STATX_BTIME) == 0)
    return std::nullopt;
  return timespec{static_cast<time_t>(sx.stx_btime.tv_sec), static_cast<long>(sx.stx_btime.tv_nsec)};
}

// Whether a file born at born came into being no later than by, a modification time. Such
// times may be kept coarser than births (a FAT drive keeps them to two seconds, births to ten
// milliseconds), and a tool may put them back coarser: by counts to the end of the unit its
// value shows (two seconds at most), else a file born in that unit, before by was cut, would
// look born after it.
bool bornBy(const timespec& born, const timespec& by) {
  long unit = 1;  // in nanoseconds, below the second
  while (unit < 1'000'000'000 && by.tv_nsec % (unit * 10) == 0) unit *= 10;
  if (unit == 1'000'000'000) return born.tv_sec < by.tv_sec + (by.tv_sec % 2 == 0 ? 2 : 1);
  return notLater(born, timespec{by.tv_sec, by.tv_nsec + unit - 1});
}

// The preferences file at `at` is the very file the journal in staging noted as moved in, not
// a file of the user's that took its freed inode since: a regular file still as noted (size
// and modification time, where the journal noted them), or, for a journal that noted the
// inode alone, the archive's bytes when the archive is at hand, else a file born while that
// restore ran, after its staging folder and no later than the journal: every version wrote it
// whole as a new file after unpacking, a file made after the restore was cut short is born
// after it, and one the user moved in since (a rename keeps a birth) may be born before it.
// Births are compared with births, kept alike by the file system; the journal's modification
// time may be kept coarser.
bool isMovedPrefs(const QByteArray& at, const StagedEntry& e, const QString& staging, const Retry& retry) {
  struct stat st {};
  if (!isEntryAt(at, e) || ::lstat(at.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (!e.state.isEmpty()) return entryState(at) == e.state;
  if (retry.holdsArchivePrefs) {
    if (const std::optional<bool> same = retry.holdsArchivePrefs(QFile::decodeName(at))) return *same;
  }
  const std::optional<timespec> born = birthTime(at);
  const std::optional<timespec> began = birthTime(QFile::encodeName(staging));
  const std::optional<timespec> journalBorn =
      birthTime(QFile::encodeName(platform::child(staging, kStagingJournal)));
  return born && began && journalBorn && notLater(*began, *born) && notLater(*born, *journalBorn);
}

// An earlier version moved the backup's preferences file in under its own name. Still the
// one it moved and naming another folder, it is set aside, as a restore keeps it now; false
// when that move failed.
bool setMovedPrefsAside(const QString& target, const RestoreJournal& j, const QString& staging, const Retry& retry,
                        int& step) {
  const QByteArray name = QFile::encodeName(Module1::gPrefsFileName);
  const QByteArray at = QFile::encodeName(target) + '/' + name;
  for (const StagedEntry& e : j.entries) {
    if (e.name != name || !isMovedPrefs(at, e, staging, retry)) continue;
    const std::optional<app::PrefsFileContent> content = app::readPrefsFile(QFile::decodeName(at));
    if (content && !content->dataPath.isEmpty() && canonicalPath(content->dataPath) == canonicalPath(target))
      return true;
    if (recoveryHook()) recoveryHook()(++step);
    return setPrefsAside(target, at) != platform::MoveEnd::Failed;
  }
  return true;
}

// Moves in what a restore past its point of no return had not moved yet, and syncs.
bool finishMoves(const QString& folder, const QString& target, const RestoreJournal& j, const Retry& retry,
                 Recovery& out) {
  const QByteArray staged = QFile::encodeName(platform::child(folder, kStagedFiles)) + '/';
  const QByteArray into = QFile::encodeName(target) + '/';
  int step = 0;
  // A move by copy cut short leaves its marked copy beside the target's entries.
  platform::removeMoveLeftovers(target);
  for (const StagedEntry& e : j.entries) {
    // Past the database every other entry had moved in whole: one at its name is that entry,
    // or one the user changed or put there since, which stays.
    if (existsOrLinkBytes(into + e.name) || !isEntryAt(staged + e.name, e)) continue;
    if (recoveryHook()) recoveryHook()(++step);
    if (!moveWithoutReplacing(staged + e.name, into + e.name)) {
      out.error = interruptedMessage(target, QStringLiteral("finished"));
      return false;
    }
  }
  if (!setMovedPrefsAside(target, j, folder, retry, step)) {
    out.error = interruptedMessage(target, QStringLiteral("finished"));
    return false;
  }
  const int fd = ::open(into.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::syncfs(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!synced) {
    out.error = interruptedMessage(target, QStringLiteral("finished"));
    return false;
  }
  out.finished = true;
  out.files = j.files;
  return true;
}

bool isEmptyFolder(const QString& folder) {
  const std::optional<std::vector<QByteArray>> names = platform::namesIn(QFile::encodeName(folder));
  return names && names->empty();
}

QString quotedList(const QStringList& names) {
  QStringList quoted;
  for (const QString& name : names) quoted << u'"' + name + u'"';
  return quoted.join(QStringLiteral(", "));
}

// Finishes or undoes the restore cut short whose staging folder is folder, inside target;
// true when the folder may go. Every step can be cut short again: the next run decides
// afresh from what lies where, known by the entries' content (an earlier version's journal:
// their inodes and states).
bool recoverStaging(const QString& folder, const QString& target, const Retry& retry, Recovery& out) {
  RestoreJournal j;
  const StagingKind kind = stagingKind(folder, &j);
  if (kind == StagingKind::NotOurs && !isEmptyFolder(folder)) return false;
  // An empty folder is left so beside a database only by a removal cut short after its
  // journal went, whatever mode the drive shows; the archive then proves the target, and an
  // empty folder holds nothing to lose.
  if (kind != StagingKind::Journaled && isEmptyFolder(folder) &&
      platform::existsOrDangling(platform::child(target, Module1::gDbFileName))) {
    out.emptyStaging << folder;
    return false;
  }
  if (kind == StagingKind::NotOurs) return false;
  if (kind == StagingKind::Unstarted || !j.moving) {
    out.madeTarget = out.madeTarget || j.madeTarget;
    return true;
  }
  if (databaseMovedIn(target, j)) {
    if (!finishMoves(folder, target, j, j.archive == retry.archive ? retry : Retry{}, out)) return false;
    // The journal stays until the preferences name the folder: with another archive the
    // folder holds data, and a retry with this one still finds the restore done.
    if (retry.archive.isEmpty() || j.archive != retry.archive) {
      out.otherArchive = !retry.archive.isEmpty();
      return false;
    }
    out.sameArchive = true;
    out.adopted = !retry.adopt || retry.adopt(target);
    return out.adopted;
  }
  const QByteArray staged = QFile::encodeName(platform::child(folder, kStagedFiles)) + '/';
  const QByteArray into = QFile::encodeName(target) + '/';
  int step = 0;
  QStringList changed;
  bool unknown = false;  // an earlier version's journal: what it moved cannot be told from the user's
  platform::removeMoveLeftovers(target);
  for (auto e = j.entries.rbegin(); e != j.entries.rend(); ++e) {
    // What the target held before is never taken, whatever the inodes say.
    if (std::find(j.before.begin(), j.before.end(), e->name) != j.before.end()) continue;
    const QByteArray at = into + e->name;
    if (!j.earlier) {
      // Not the content moved: changed since the kill, or put there by the user since. It stays.
      if (!isEntryAt(at, *e)) {
        if (existsOrLinkBytes(at)) changed.prepend(shown(e->name));
        continue;
      }
    } else {
      if (!isEntryAt(at, *e)) continue;
      // Changed since the kill (or a new entry on a freed inode): the user's now, so it stays.
      if (e->state.isEmpty() || entryState(at) != e->state) {
        unknown = unknown || e->state.isEmpty();
        changed.prepend(shown(e->name));
        continue;
      }
    }
    if (recoveryHook()) recoveryHook()(++step);
    // A move by copy cut short after its copy was placed left the staged file too, the same:
    // the copy in the target then goes.
    if (platform::moveEntry(at, staged + e->name, platform::WhenTaken::FinishWhenSame) != platform::MoveEnd::Moved) {
      out.error = interruptedMessage(target, QStringLiteral("undone"));
      return false;
    }
  }
  const bool one = changed.size() == 1;
  if (unknown)
    out.error = QStringLiteral("Sorry...a restore into %1 was cut short under an earlier version of Stowbook, which "
                               "did not note enough to tell whether %2 changed since, so that restore cannot be "
                               "undone safely: %3 left where %4, and nothing was restored. Please move %5 out of that "
                               "folder (%6 what that restore had put there) and restore again, or choose another "
                               "folder.")
                    .arg(platform::nativePath(target), quotedList(changed),
                         one ? QStringLiteral("it was") : QStringLiteral("they were"),
                         one ? QStringLiteral("it was") : QStringLiteral("they were"),
                         one ? QStringLiteral("it") : QStringLiteral("them"),
                         one ? QStringLiteral("it is") : QStringLiteral("they are"));
  else if (!changed.isEmpty())
    out.error = QStringLiteral("Sorry...a restore into %1 that was cut short earlier was undone, but %2 changed since "
                               "then and %3 left where %4. Please move %5 out of that folder, or choose another "
                               "folder; nothing was restored.")
                    .arg(platform::nativePath(target), quotedList(changed),
                         changed.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"),
                         changed.size() == 1 ? QStringLiteral("it was") : QStringLiteral("they were"),
                         changed.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
  out.madeTarget = out.madeTarget || j.madeTarget;
  return true;
}

}  // namespace

Recovery recoverInterruptedRestores(const QString& target, const Retry& retry) {
  Recovery out;
  QStringList busy;
  removeStaleStaging(
      target, kRestoreStagingPrefix,
      [&](const QString& folder) { return out.error.isEmpty() && recoverStaging(folder, target, retry, out); },
      &busy);
  // A restore still running there is left to end; a second one would take its entries.
  for (const QString& folder : busy)
    if (out.error.isEmpty() && stagingKind(folder, nullptr) != StagingKind::NotOurs)
      out.error = QStringLiteral("Sorry...another restore into %1 is still under way. Please wait until it ends, "
                                 "then try again.")
                      .arg(platform::nativePath(target));
  return out;
}

// The database in target may be one that a restore cut short moved in: its journal says so,
// or the restore's staging folder was left empty by a removal cut short after its journal
// went (the retry then compares the folder with the archive).
bool interruptedRestoreMayOwnDatabase(const QString& target) {
  for (const QString& folder : stagingCandidates(target, kRestoreStagingPrefix)) {
    RestoreJournal j;
    const StagingKind kind = stagingKind(folder, &j);
    if (kind == StagingKind::Journaled && databaseMovedIn(target, j)) return true;
    if (kind != StagingKind::Journaled && isEmptyFolder(folder)) return true;
  }
  return false;
}

void settleRestoreLeftovers(const QString& dataFolder) {
  if (dataFolder.isEmpty()) return;
  const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(dataFolder));
  removeStaleStaging(folder, kRestoreStagingPrefix, [&](const QString& staging) {
    RestoreJournal j;
    const StagingKind kind = stagingKind(staging, &j);
    if (kind == StagingKind::Unstarted) return true;
    if (kind != StagingKind::Journaled) return false;
    // Opened as the data folder, the folder is adopted: a restore past its database is
    // finished; one short of it is not undone, as that would take from the folder in use,
    // and its staged copies go.
    Recovery out;
    return !databaseMovedIn(folder, j) || finishMoves(staging, folder, j, Retry{}, out);
  });
}

namespace {

// Beside a staging folder left empty, its journal gone: a preferences file in folder born while
// that restore ran (after its staging folder was made, before the folder's last change, the
// journal's removal) is what it moved in; a file made since is born after. Naming another
// folder, it is set aside.
void setEmptiedRestoresPrefsAside(const QString& folder, const QString& staging, int& step) {
  const QByteArray prefs = QFile::encodeName(platform::child(folder, Module1::gPrefsFileName));
  struct stat st {}, stagingStat {};
  if (::lstat(prefs.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
      ::lstat(QFile::encodeName(staging).constData(), &stagingStat) != 0)
    return;
  const std::optional<timespec> made = birthTime(QFile::encodeName(staging));
  if (!made) return;
  const std::optional<timespec> born = birthTime(prefs);
  if (!born || !notLater(*made, *born) || !bornBy(*born, stagingStat.st_mtim)) return;
  const std::optional<app::PrefsFileContent> content = app::readPrefsFile(QFile::decodeName(prefs));
  if (!content || content->dataPath.isEmpty() || canonicalPath(content->dataPath) == canonicalPath(folder)) return;
  if (recoveryHook()) recoveryHook()(++step);
  setPrefsAside(folder, prefs);
}

}  // namespace

void setAsideRestoredPrefs(const QStringList& folders) {
  int step = 0;
  for (const QString& given : folders) {
    if (given.isEmpty()) continue;
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(given));
    if (!existsOrLinkBytes(QFile::encodeName(platform::child(folder, Module1::gPrefsFileName)))) continue;
    for (const QString& staging : stagingCandidates(folder, kRestoreStagingPrefix)) {
      // A restore still running there is left to end.
      const int fd = ::open(QFile::encodeName(staging).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0) continue;
      RestoreJournal j;
      const StagingKind kind = platform::lockUnheld(fd) ? stagingKind(staging, &j) : StagingKind::NotOurs;
      if (kind == StagingKind::Journaled && canonicalPath(QFile::decodeName(j.target)) == canonicalPath(folder) &&
          databaseMovedIn(folder, j))
        setMovedPrefsAside(folder, j, staging, Retry{}, step);
      else if (kind == StagingKind::Unstarted && isEmptyFolder(staging))
        setEmptiedRestoresPrefsAside(folder, staging, step);
      ::close(fd);
    }
  }
}

void setRestoreRecoveryHook(std::function<void(int move)> hook) { recoveryHook() = std::move(hook); }
void setEarlierRestoreJournals(bool earlier) { earlierJournalsWritten() = earlier; }
void setRestoreDeviceShift(dev_t shift) { deviceShift() = shift; }

}  // namespace datatools
