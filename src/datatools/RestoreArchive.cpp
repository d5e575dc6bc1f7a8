#include "datatools/RestoreArchive.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStorageInfo>
#include <QStringList>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/Module1.h"
#include "app/Schema.h"
#include "datatools/BackupPaths.h"
#include "datatools/StagingFolder.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "platform/Zip.h"

Q_LOGGING_CATEGORY(lcRestoreCheck, "stowbook.restore")

namespace datatools {

namespace {

std::function<bool(int)>& moveHook() {
  static std::function<bool(int)> hook;
  return hook;
}

RestoreResult failed(const QString& message) {
  RestoreResult r;
  r.message = message;
  return r;
}

bool existsOrLinkBytes(const QByteArray& path) {
  struct stat st {};
  return ::lstat(path.constData(), &st) == 0;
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
      qCWarning(lcRestoreCheck).noquote() << "The database in" << archive << "failed its check:" << problems.join(u'\n');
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
// it holds everything.
std::vector<QByteArray> stagedItems(const QString& staging) {
  std::vector<QByteArray> items;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(QFile::encodeName(staging).toStdString(), ec), end; !ec && it != end;
       it.increment(ec))
    items.push_back(QByteArray::fromStdString(it->path().filename().native()));
  const QByteArray db = QFile::encodeName(Module1::gDbFileName);
  std::sort(items.begin(), items.end(), [&](const QByteArray& a, const QByteArray& b) {
    return (a == db) != (b == db) ? b == db : a < b;
  });
  return items;
}

// Never replaces what appeared in the target since it was checked; a file system that
// cannot promise that gets a plain rename.
bool moveWithoutReplacing(const QByteArray& from, const QByteArray& to) {
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  return ::rename(from.constData(), to.constData()) == 0;
}

QString shown(const QByteArray& name) { return QFile::decodeName(name); }

// Unpacks, checks and moves into place; target exists. Everything it made is gone again when
// it fails.
RestoreResult restoreInto(platform::Zip& zip, const QString& archive, const QString& target) {
  removeStaleStaging(target, kRestoreStagingPrefix);
  const StagingFolder staging(target, kRestoreStagingPrefix);
  if (!staging.isValid())
    return failed(QStringLiteral("Sorry...the backup could not be unpacked in %1 (%2), so nothing was restored.")
                      .arg(platform::nativePath(target), staging.errorString()));
  const int files = zip.Unzip(staging.path());
  if (files < 0)
    return failed(QStringLiteral("Sorry...the backup file %1 could not be restored: %2").arg(archive, zip.LastErrorText()));
  zip.closeArchive();
  if (const QString problem = stagedDatabaseProblem(staging.path(), archive); !problem.isEmpty()) return failed(problem);

  const QByteArray from = QFile::encodeName(staging.path()) + '/';
  const QByteArray to = QFile::encodeName(target) + '/';
  const std::vector<QByteArray> items = stagedItems(staging.path());
  for (const QByteArray& item : items) {
    if (existsOrLinkBytes(to + item))
      return failed(QStringLiteral("Sorry...the restore location already holds \"%1\", which the backup would replace.")
                        .arg(shown(item)));
  }
  std::vector<QByteArray> moved;
  for (const QByteArray& item : items) {
    errno = 0;
    const bool allowed = !moveHook() || moveHook()(static_cast<int>(moved.size()) + 1);
    if (!allowed) errno = EIO;
    if (!allowed || !moveWithoutReplacing(from + item, to + item)) {
      const QString why = platform::systemError(errno);
      for (auto back = moved.rbegin(); back != moved.rend(); ++back)
        ::rename((to + *back).constData(), (from + *back).constData());
      return failed(QStringLiteral("Sorry...the restored data could not be moved into %1 (%2), so nothing was restored.")
                        .arg(platform::nativePath(target), why));
    }
    moved.push_back(item);
  }
  // On disk before the preferences file names the folder: a power cut must not leave it
  // naming empty files.
  if (::syncfs(staging.fd()) != 0) {
    const QString why = platform::systemError(errno);
    for (auto back = moved.rbegin(); back != moved.rend(); ++back)
      ::rename((to + *back).constData(), (from + *back).constData());
    return failed(QStringLiteral("Sorry...the restored data could not be written to disk in %1 (%2), so nothing was "
                                 "restored.")
                      .arg(platform::nativePath(target), why));
  }
  RestoreResult result;
  result.ok = true;
  result.files = files;
  result.dataFolder = target;
  return result;
}

}  // namespace

void setRestoreMoveHook(std::function<bool(int move)> hook) { moveHook() = std::move(hook); }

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
  if (info.isDir() && platform::existsOrDangling(platform::child(cleaned, Module1::gDbFileName))) return kHoldsDataMessage;
  const QString parent = platform::parentFolder(cleaned);
  if (parent.isEmpty() || !QFileInfo(parent).isDir())
    return QStringLiteral("Sorry...the folder that should hold the restored data does not exist: ") +
           platform::nativePath(parent);
  return {};
}

RestoreResult restoreArchive(const RestoreRequest& request) {
  if (const QString problem = restoreTargetProblem(request.targetFolder, request.currentDataFolder); !problem.isEmpty())
    return failed(problem);
  const QString target = QDir::cleanPath(QDir::fromNativeSeparators(request.targetFolder));
  const QString archive = request.archivePath;
  if (!QFileInfo(archive).isFile()) return failed(QStringLiteral("Sorry...the backup file could not be found: ") + archive);

  platform::Zip zip;
  if (!zip.OpenZip(archive))
    return failed(QStringLiteral("Sorry...the backup file could not be opened: ") + zip.LastErrorText());

  // A bomb cannot pass the fixed limit, nor fill the volume it is unpacked on; an archive
  // that says it will not fit is refused before anything is written.
  zip.setUnzipLimits(request.maxBytes, kRestoreEntryLimit);
  const std::int64_t declared = zip.declaredBytes();
  if (declared < 0)
    return failed(QStringLiteral("Sorry...the backup file %1 could not be restored: %2").arg(archive, zip.LastErrorText()));
  const bool targetExists = QFileInfo(target).isDir();
  const QStorageInfo volume(targetExists ? target : platform::parentFolder(target));
  std::int64_t limit = request.maxBytes;
  if (volume.isValid() && volume.bytesAvailable() >= 0) {
    const std::int64_t free = volume.bytesAvailable();
    if (declared > free) {
      const auto [needed, available] = platform::humanSizes(declared, free);
      return failed(QStringLiteral("Sorry...there is not enough free space to restore the backup file %1 into %2: it "
                                   "needs %3, and %4 are free.")
                        .arg(archive, platform::nativePath(target), needed, available));
    }
    limit = std::min(limit, free);
  }
  zip.setUnzipLimits(limit, kRestoreEntryLimit);

  // Earlier versions staged beside the target; what an interrupted one left there goes too.
  removeStaleStaging(platform::parentFolder(target), QStringLiteral(".") + platform::fileName(target) +
                                                         QStringLiteral(".restore-"));
  // A target the restore makes gets the user's usual permissions.
  const QByteArray targetBytes = QFile::encodeName(target);
  if (!targetExists && ::mkdir(targetBytes.constData(), 0777) != 0)
    return failed(QStringLiteral("Sorry...the folder %1 could not be created (%2), so nothing was restored.")
                      .arg(platform::nativePath(target), platform::systemError(errno)));
  RestoreResult result = restoreInto(zip, archive, target);
  if (!result.ok && !targetExists) ::rmdir(targetBytes.constData());
  return result;
}

}  // namespace datatools
