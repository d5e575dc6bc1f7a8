#include "datatools/RestoreArchive.h"

#include "datatools/RestoreJournal.h"
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "app/Module1.h"
#include "app/PrefsFile.h"
#include "app/Schema.h"
#include "datatools/BackupPaths.h"
#include "datatools/StagingFolder.h"
#include "platform/Database.h"
#include "platform/DiskEntries.h"
#include "platform/FileLocks.h"
#include "platform/FileMoves.h"
#include "platform/Paths.h"
#include "platform/SafeWrite.h"
#include "platform/TextFiles.h"
#include "platform/Zip.h"

Q_LOGGING_CATEGORY(lcRestoreCheck, "stowbook.restore")

namespace datatools {

namespace {

std::function<bool(int)>& moveHook() {
  static std::function<bool(int)> hook;
  return hook;
}

VolumeCall& volumeCall() {
  static VolumeCall call = ::statvfs;
  return call;
}

bool stepAllowed(int step) {
  errno = 0;
  if (!moveHook() || moveHook()(step)) return true;
  errno = EIO;
  return false;
}

RestoreResult failed(const QString& message) {
  RestoreResult r;
  r.message = message;
  return r;
}

// The staged database must be one the program can use, checked as at start-up, and pass
// SQLite's own check; empty text when it does.
QString stagedDatabaseProblem(const QString& staging, const QString& archive) {
  const QString dbFile = platform::child(staging, Module1::gDbFileName);
  const QFileInfo info(dbFile);
  if (!info.isFile() || info.isSymLink())
    return QStringLiteral("Sorry...the backup file %1 holds no database (%2), so nothing was restored.")
        .arg(archive, Module1::gDbFileName);
  const QString intro = QStringLiteral("Sorry...the database in the backup file %1 ").arg(archive);
  {
    platform::Database db(dbFile);
    if (!db.open()) return intro + QStringLiteral("cannot be opened (%1), so nothing was restored.").arg(db.errorMessage());
    // A sound database answers with the one row "ok"; anything else lists what is wrong,
    // in pages and cells that mean nothing to the user: they go to the log only.
    const std::optional<platform::RecordSet> check = db.select(QStringLiteral("PRAGMA quick_check"));
    QStringList problems;
    if (!check) problems << db.errorMessage();
    for (platform::RecordSet r = check.value_or(platform::RecordSet()); !r.eof(); r.moveNext()) problems << r.text(0);
    if (problems != QStringList{QStringLiteral("ok")}) {
      const QString details = QStringLiteral("The database in %1 failed its check on %2:\n%3\n")
                                  .arg(archive, QDateTime::currentDateTime().toString(Qt::ISODate),
                                       problems.join(u'\n'));
      const QString log = restoreLogPath();
      if (!log.isEmpty() && QDir().mkpath(platform::parentFolder(log)) && platform::writeText(log, details))
        return intro + QStringLiteral("is damaged, so nothing was restored. What the check found is in %1.").arg(log);
      qCWarning(lcRestoreCheck).noquote() << details;
      return intro + QStringLiteral("is damaged, so nothing was restored.");
    }
  }
  platform::Database db(dbFile);
  const ProgramDatabaseCheck check = openProgramDatabase(db, Module1::gDbFileName);
  if (!check.usable())
    return QStringLiteral("Sorry...nothing was restored from the backup file %1. %2").arg(archive, check.message);
  // A view passes for a table when rows are read, but no row can be saved into it.
  const std::optional<platform::RecordSet> views =
      db.select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view'"));
  if (!views) return intro + QStringLiteral("is damaged, so nothing was restored.");
  QStringList notTables;
  for (platform::RecordSet r = *views; !r.eof(); r.moveNext())
    for (const QString& table : programTableNames())
      if (table.compare(r.text(0), Qt::CaseInsensitive) == 0) notTables << table;
  if (!notTables.isEmpty())
    return QStringLiteral("Sorry...nothing was restored from the backup file %1. %2")
        .arg(archive, foreignDatabaseMessage(Module1::gDbFileName, notTables));
  return {};
}

// The staged entries in the order they move: the database last, so a target that holds
// it holds everything. nullopt with errno when the folder cannot be read whole.
std::optional<std::vector<QByteArray>> stagedItems(const QString& staging) {
  std::optional<std::vector<QByteArray>> items = platform::namesIn(QFile::encodeName(staging));
  if (!items) return std::nullopt;
  const QByteArray db = QFile::encodeName(Module1::gDbFileName);
  std::sort(items->begin(), items->end(), [&](const QByteArray& a, const QByteArray& b) {
    return (a == db) != (b == db) ? b == db : a < b;
  });
  return items;
}

QString shown(const QByteArray& name) { return QFile::decodeName(name); }

// The archive as the journal remembers it: its size and a digest of its end, where the
// central directory lists every entry's name, size and checksum. Empty when unreadable.
QByteArray archiveFingerprint(const QString& archive) {
  QFile f(archive);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const qint64 size = f.size();
  const qint64 tail = std::min<qint64>(size, qint64(1) << 20);
  if (!f.seek(size - tail)) return {};
  const QByteArray bytes = f.read(tail);
  if (bytes.size() != tail) return {};
  return QByteArray::number(size) + ':' + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The backup's preferences file goes under kBackupPrefsName before anything moves in; when
// the archive holds that name too, its preferences file, which only names another folder,
// is dropped. Empty text when done.
QString setStagedPrefsAside(const QString& stagedFiles) {
  const QByteArray prefs = QFile::encodeName(platform::child(stagedFiles, Module1::gPrefsFileName));
  if (!existsOrLinkBytes(prefs)) return {};
  switch (platform::moveEntry(prefs, QFile::encodeName(platform::child(stagedFiles, kBackupPrefsName)))) {
    case platform::MoveEnd::Moved:
      return {};
    case platform::MoveEnd::Failed:
      return platform::systemError(errno);
    case platform::MoveEnd::Taken:
      break;
  }
  std::error_code ec;
  std::filesystem::remove_all(prefs.toStdString(), ec);
  return ec ? QString::fromStdString(ec.message()) : QString();
}

RestoreResult restored(const QString& target, int files) {
  RestoreResult result;
  result.ok = true;
  result.files = files;
  result.dataFolder = target;
  return result;
}

// A restore whose staging folder was left empty (its journal gone) had moved everything in.
// When target holds the archive's files byte for byte, it is finished as its last
// steps would have: the backup's preferences file that an earlier version moved in under its
// own name set aside when it too is the archive's, and the folder adopted; the empty staging
// folders go last, so a retry cut short again finds them still.
RestoreResult finishEmptiedRestore(const QString& archive, const QString& target, const QStringList& emptyStaging,
                                   const std::function<bool(const QString&)>& adopt) {
  // Every file of the archive, the database among them, must be in target as it is in the
  // archive; the backup's preferences file is looked at apart.
  const QByteArray prefsName = QFile::encodeName(Module1::gPrefsFileName);
  platform::Zip zip;
  if (!zip.OpenZip(archive) ||
      !zip.filesMatch(target, [&](const QByteArray& name) { return name == prefsName; }).value_or(false))
    return failed(kHoldsDataMessage);
  const QString prefs = platform::child(target, Module1::gPrefsFileName);
  const QByteArray prefsBytes = QFile::encodeName(prefs);
  struct stat st {};
  if (::lstat(prefsBytes.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
      zip.entryMatchesFile(Module1::gPrefsFileName, prefs).value_or(false)) {
    if (recoveryHook()) recoveryHook()(1);
    if (setPrefsAside(target, prefsBytes) == platform::MoveEnd::Failed)
      return failed(interruptedMessage(target, QStringLiteral("finished")));
  }
  const int fd = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::syncfs(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!synced) return failed(interruptedMessage(target, QStringLiteral("finished")));
  RestoreResult result = restored(target, zip.fileEntryCount());
  result.adopted = !adopt || adopt(target);
  if (result.adopted)
    for (const QString& folder : emptyStaging) ::rmdir(QFile::encodeName(folder).constData());
  return result;
}

// Unpacks, checks and moves into place; target exists. Everything it made is gone again when
// it fails.
RestoreResult restoreInto(platform::Zip& zip, const QString& archive, const QString& target, RestoreJournal journal,
                          const std::function<bool(const QString&)>& adopt) {
  StagingFolder staging(target, kRestoreStagingPrefix);
  if (!staging.isValid())
    return failed(QStringLiteral("Sorry...the backup could not be unpacked in %1 (%2), so nothing was restored.")
                      .arg(platform::nativePath(target), staging.errorString()));
  const QString stagedFiles = platform::child(staging.path(), kStagedFiles);
  auto journalFailed = [&](const QString& why) {
    return failed(QStringLiteral("Sorry...the restore could not keep its notes in %1 (%2), so nothing was restored.")
                      .arg(platform::nativePath(target), why));
  };
  const std::optional<std::vector<QByteArray>> held = platform::namesIn(QFile::encodeName(target));
  if (!held) return journalFailed(platform::systemError(errno));
  for (const QByteArray& name : *held)
    if (name != QFile::encodeName(platform::fileName(staging.path()))) journal.before.push_back(name);
  if (const QString why = writeJournal(staging, journal); !why.isEmpty()) return journalFailed(why);
  if (!stepAllowed(0)) return journalFailed(platform::systemError(errno));
  const int files = zip.Unzip(stagedFiles);
  if (files < 0)
    return failed(QStringLiteral("Sorry...the backup file %1 could not be restored: %2").arg(archive, zip.LastErrorText()));
  zip.closeArchive();
  if (const QString problem = stagedDatabaseProblem(stagedFiles, archive); !problem.isEmpty()) return failed(problem);
  if (const QString why = setStagedPrefsAside(stagedFiles); !why.isEmpty())
    return failed(QStringLiteral("Sorry...the backup could not be unpacked in %1 (%2), so nothing was restored.")
                      .arg(platform::nativePath(target), why));

  const QByteArray from = QFile::encodeName(stagedFiles) + '/';
  const QByteArray to = QFile::encodeName(target) + '/';
  const std::optional<std::vector<QByteArray>> staged = stagedItems(stagedFiles);
  if (!staged)
    return failed(QStringLiteral("Sorry...the backup could not be unpacked in %1 (%2), so nothing was restored.")
                      .arg(platform::nativePath(target), platform::systemError(errno)));
  const std::vector<QByteArray>& items = *staged;
  for (const QByteArray& item : items) {
    if (existsOrLinkBytes(to + item)) {
      if (item == QFile::encodeName(kBackupPrefsName))
        return failed(QStringLiteral("Sorry...the restore location already holds \"%1\": the preferences file of a "
                                     "backup restored there before, kept under that name. This backup's would take "
                                     "its place, so nothing was restored. Please move that file out of the folder, or "
                                     "choose another folder.")
                          .arg(kBackupPrefsName));
      return failed(QStringLiteral("Sorry...the restore location already holds \"%1\", which the backup would replace.")
                        .arg(shown(item)));
    }
  }
  // Each entry is noted by its content, so a restore cut short knows it wherever it lies,
  // copied or on a drive mounted again, and an undo takes nothing the user changed since.
  journal.moving = true;
  journal.files = files;
  for (const QByteArray& item : items) {
    StagedEntry e;
    e.name = item;
    if (journal.earlier) {
      struct stat st {};
      if (::lstat((from + item).constData(), &st) != 0) return journalFailed(platform::systemError(errno));
      e.device = st.st_dev;
      e.inode = st.st_ino;
      e.state = entryState(from + item);
    } else {
      errno = 0;
      e.proof = entryProof(from + item);
    }
    if (e.proof.isEmpty() && e.state.isEmpty()) return journalFailed(platform::systemError(errno ? errno : EIO));
    journal.entries.push_back(e);
  }
  if (const QString why = writeJournal(staging, journal); !why.isEmpty()) return journalFailed(why);

  std::vector<QByteArray> moved;
  auto moveBack = [&] {
    for (auto back = moved.rbegin(); back != moved.rend(); ++back)
      platform::moveEntry(to + *back, from + *back);
  };
  for (const QByteArray& item : items) {
    if (!stepAllowed(static_cast<int>(moved.size()) + 1) || !moveWithoutReplacing(from + item, to + item)) {
      const QString why = platform::systemError(errno);
      moveBack();
      return failed(QStringLiteral("Sorry...the restored data could not be moved into %1 (%2), so nothing was restored.")
                        .arg(platform::nativePath(target), why));
    }
    moved.push_back(item);
  }
  // On disk before the preferences file names the folder: a power cut must not leave it
  // naming empty files.
  if (!stepAllowed(static_cast<int>(moved.size()) + 1) || ::syncfs(staging.fd()) != 0) {
    const QString why = platform::systemError(errno);
    moveBack();
    return failed(QStringLiteral("Sorry...the restored data could not be written to disk in %1 (%2), so nothing was "
                                 "restored.")
                      .arg(platform::nativePath(target), why));
  }
  // The journal goes only once the preferences name the folder; kept, it tells a retry that
  // this restore is done.
  RestoreResult result = restored(target, files);
  result.adopted = stepAllowed(static_cast<int>(moved.size()) + 2) && (!adopt || adopt(target));
  if (!result.adopted) staging.keep();
  return result;
}

}  // namespace

void setRestoreMoveHook(std::function<bool(int step)> hook) { moveHook() = std::move(hook); }
ScopedVolumeCall::ScopedVolumeCall(VolumeCall call) : previous_(volumeCall()) { volumeCall() = call; }
ScopedVolumeCall::~ScopedVolumeCall() { volumeCall() = previous_; }

QString restoreTargetProblem(const QString& target, const QString& currentDataFolder) {
  const QString path = QDir::fromNativeSeparators(target);
  if (path.isEmpty() || !QDir::isAbsolutePath(path))
    return QStringLiteral("Sorry...please give the full path of the folder to restore to.");
  const QString cleaned = QDir::cleanPath(path);
  if (!currentDataFolder.isEmpty()) {
    const QString current = QDir::cleanPath(QDir::fromNativeSeparators(currentDataFolder));
    if (cleaned.compare(current, Qt::CaseInsensitive) == 0 || isSameOrInside(cleaned, current))
      return kRestoreIntoDataMessage;
  }
  const QFileInfo info(cleaned);
  if (info.exists() && !info.isDir())
    return QStringLiteral("Sorry...the location to restore to is not a folder: ") + platform::nativePath(cleaned);
  // A dangling link of the database's name is data too: the restore must not write through it.
  // A database that a restore cut short moved in is not: that restore is finished first.
  if (info.isDir() && platform::existsOrDangling(platform::child(cleaned, Module1::gDbFileName)) &&
      !interruptedRestoreMayOwnDatabase(cleaned))
    return kHoldsDataMessage;
  const QString parent = platform::parentFolder(cleaned);
  if (parent.isEmpty() || !QFileInfo(parent).isDir())
    return QStringLiteral("Sorry...the folder that should hold the restored data does not exist: ") +
           platform::nativePath(parent);
  return {};
}

QString restoreLogPath() {
  const QString home = app::prefsHomeFolder();
  return home.isEmpty() ? QString() : platform::child(platform::child(home, QStringLiteral("stowbook")), QStringLiteral("restore.log"));
}

RestoreResult restoreArchive(const RestoreRequest& request) {
  if (const QString problem = restoreTargetProblem(request.targetFolder, request.currentDataFolder); !problem.isEmpty())
    return failed(problem);
  const QString target = QDir::cleanPath(QDir::fromNativeSeparators(request.targetFolder));
  const QString archive = request.archivePath;
  if (!QFileInfo(archive).isFile()) return failed(QStringLiteral("Sorry...the backup file could not be found: ") + archive);

  // A restore into this target that was cut short is finished or undone first. Finished, it
  // is this very restore when the archive is the same; with another archive the target now
  // holds data.
  const QByteArray fingerprint = archiveFingerprint(archive);
  const auto holdsArchivePrefs = [&](const QString& path) -> std::optional<bool> {
    platform::Zip zip;
    if (!zip.OpenZip(archive)) return std::nullopt;
    return zip.entryMatchesFile(Module1::gPrefsFileName, path);
  };
  const Recovery recovered = recoverInterruptedRestores(target, {fingerprint, request.adopt, holdsArchivePrefs});
  if (!recovered.error.isEmpty()) return failed(recovered.error);
  if (recovered.finished && recovered.sameArchive) {
    RestoreResult result = restored(target, recovered.files);
    result.adopted = recovered.adopted;
    return result;
  }
  if (recovered.otherArchive)
    return failed(QStringLiteral("Sorry...%1 holds a restore of another backup file that was cut short. Restoring "
                                 "that backup file into it again finishes that restore; or choose another folder for "
                                 "this one.")
                      .arg(platform::nativePath(target)));
  const QByteArray targetBytes = QFile::encodeName(target);
  // A target that an undone restore had made goes again when this one stops short too.
  const auto refused = [&](const QString& message) {
    if (recovered.madeTarget) ::rmdir(targetBytes.constData());
    return failed(message);
  };
  if (platform::existsOrDangling(platform::child(target, Module1::gDbFileName))) {
    if (recovered.emptyStaging.isEmpty()) return failed(kHoldsDataMessage);
    return finishEmptiedRestore(archive, target, recovered.emptyStaging, request.adopt);
  }

  platform::Zip zip;
  if (!zip.OpenZip(archive)) {
    if (zip.lastErrorIsDamage()) {
      const QString reason = zip.lastErrorReason();
      return refused(QStringLiteral("Sorry...the backup file %1 is damaged or is not a backup file%2, so nothing was "
                                    "restored.")
                         .arg(archive, reason == QStringLiteral("it is damaged") ? QString() : " (" + reason + u')'));
    }
    return refused(QStringLiteral("Sorry...the backup file could not be opened: ") + zip.LastErrorText());
  }

  // A bomb cannot pass the fixed limit, nor fill the volume it is unpacked on; an archive
  // that says it will not fit is refused before anything is written.
  zip.setUnzipLimits(request.maxBytes, kRestoreEntryLimit);
  const std::int64_t declared = zip.declaredBytes();
  if (declared < 0)
    return refused(QStringLiteral("Sorry...the backup file %1 could not be restored: %2").arg(archive, zip.LastErrorText()));
  const bool targetExists = QFileInfo(target).isDir();
  struct statvfs volume {};
  std::int64_t limit = request.maxBytes;
  // A drive that reports no size at all (a user-space FAT driver says 0 blocks of 0) gives no
  // figure to refuse by: the fixed limit stands.
  if (volumeCall()(QFile::encodeName(targetExists ? target : platform::parentFolder(target)).constData(), &volume) ==
          0 &&
      volume.f_blocks > 0) {
    const std::int64_t free = std::int64_t(volume.f_bavail) * std::int64_t(volume.f_frsize ? volume.f_frsize : volume.f_bsize);
    if (declared > free) {
      const auto [needed, available] = platform::humanSizes(declared, free);
      return refused(QStringLiteral("Sorry...there is not enough free space to restore the backup file %1 into %2: it "
                                   "needs %3, and %4 are free.")
                        .arg(archive, platform::nativePath(target), needed, available));
    }
    limit = std::min(limit, free);
  }
  zip.setUnzipLimits(limit, kRestoreEntryLimit);

  // Earlier versions staged beside the target in folders that bear no mark of the program's;
  // the user's folders named alike are as likely, so neither is removed. A target the restore
  // makes gets the user's usual permissions.
  if (!targetExists && ::mkdir(targetBytes.constData(), 0777) != 0)
    return failed(QStringLiteral("Sorry...the folder %1 could not be created (%2), so nothing was restored.")
                      .arg(platform::nativePath(target), platform::systemError(errno)));
  RestoreJournal journal;
  journal.earlier = earlierJournalsWritten();
  journal.target = targetBytes;
  journal.madeTarget = !targetExists || recovered.madeTarget;
  journal.archive = fingerprint;
  RestoreResult result = restoreInto(zip, archive, target, journal, request.adopt);
  if (!result.ok && journal.madeTarget) ::rmdir(targetBytes.constData());
  return result;
}

}  // namespace datatools
