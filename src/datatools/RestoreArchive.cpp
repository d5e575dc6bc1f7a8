#include "datatools/RestoreArchive.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/Module1.h"
#include "datatools/BackupPaths.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "platform/Zip.h"

namespace datatools {

namespace {

RestoreResult failed(const QString& message) {
  RestoreResult r;
  r.message = message;
  return r;
}

bool existsOrLink(const QString& path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

std::filesystem::path fsPath(const QString& path) { return std::filesystem::path(QFile::encodeName(path).toStdString()); }

bool renameItem(const QString& from, const QString& to, QString& why) {
  std::error_code ec;
  std::filesystem::rename(fsPath(from), fsPath(to), ec);
  if (ec) why = QString::fromStdString(ec.message());
  return !ec;
}

// The staged database must open and pass SQLite's own check; empty text when it does.
QString stagedDatabaseProblem(const QString& staging) {
  const QString dbFile = platform::child(staging, Module1::gDbFileName);
  const QFileInfo info(dbFile);
  if (!info.isFile() || info.isSymLink())
    return QStringLiteral("Sorry...the backup file holds no database (%1), so nothing was restored.").arg(Module1::gDbFileName);
  platform::Database db(dbFile);
  if (!db.open()) return QStringLiteral("Sorry...the database in the backup file cannot be opened: ") + db.errorMessage();
  const std::optional<platform::RecordSet> check = db.select(QStringLiteral("PRAGMA quick_check"));
  if (!check) return QStringLiteral("Sorry...the database in the backup file is damaged: ") + db.errorMessage();
  const QString answer = check->eof() ? QString() : check->text(0);
  if (answer != u"ok") return QStringLiteral("Sorry...the database in the backup file is damaged: ") + answer;
  return {};
}

}  // namespace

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
  if (info.isDir() && existsOrLink(platform::child(cleaned, Module1::gDbFileName))) return kHoldsDataMessage;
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
  const QString parent = platform::parentFolder(target);
  if (!QFileInfo(request.archivePath).isFile())
    return failed(QStringLiteral("Sorry...the backup file could not be found: ") + request.archivePath);

  platform::Zip zip;
  if (!zip.OpenZip(request.archivePath))
    return failed(QStringLiteral("Sorry...the backup file could not be opened: ") + zip.LastErrorText());

  // A bomb cannot pass the fixed limit, nor fill the volume it is unpacked on.
  std::int64_t limit = request.maxBytes;
  const QStorageInfo volume(parent);
  if (volume.isValid() && volume.bytesAvailable() > 0) limit = std::min<std::int64_t>(limit, volume.bytesAvailable());
  zip.setUnzipLimits(limit, kRestoreEntryLimit);

  QTemporaryDir staging(platform::child(parent, QStringLiteral(".") + platform::fileName(target) +
                                                    QStringLiteral(".restore-XXXXXX")));
  if (!staging.isValid())
    return failed(QStringLiteral("Sorry...the backup could not be unpacked in: ") + platform::nativePath(parent) +
                  QStringLiteral(" (") + staging.errorString() + QStringLiteral(")"));
  const int files = zip.Unzip(staging.path());
  if (files < 0) return failed(QStringLiteral("Sorry...the backup file could not be restored: ") + zip.LastErrorText());
  zip.closeArchive();
  if (const QString problem = stagedDatabaseProblem(staging.path()); !problem.isEmpty()) return failed(problem);

  // Into place: the whole staging folder when the target is new, else item by item, with
  // nothing in the target replaced and every move undone when one fails.
  QString why;
  if (!existsOrLink(target)) {
    if (!renameItem(staging.path(), target, why))
      return failed(QStringLiteral("Sorry...the restored data could not be moved to: ") + platform::nativePath(target) +
                    QStringLiteral(" (") + why + QStringLiteral(")"));
    staging.setAutoRemove(false);
  } else {
    const QStringList items =
        QDir(staging.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& item : items) {
      if (existsOrLink(platform::child(target, item)))
        return failed(QStringLiteral("Sorry...the restore location already holds \"%1\", which the backup would replace.")
                          .arg(item));
    }
    std::vector<QString> moved;
    for (const QString& item : items) {
      if (!renameItem(platform::child(staging.path(), item), platform::child(target, item), why)) {
        QString ignored;
        for (const QString& back : moved)
          renameItem(platform::child(target, back), platform::child(staging.path(), back), ignored);
        return failed(QStringLiteral("Sorry...the restored data could not be moved to: ") +
                      platform::nativePath(target) + QStringLiteral(" (") + why + QStringLiteral(")"));
      }
      moved.push_back(item);
    }
  }

  RestoreResult result;
  result.ok = true;
  result.files = files;
  result.dataFolder = target;
  return result;
}

}  // namespace datatools
