#include "datatools/BackupArchive.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>

#include "app/Module1.h"
#include "datatools/BackupPaths.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "platform/TextFiles.h"
#include "platform/Zip.h"

namespace datatools {

namespace {

const QString kLastBackupPrefix = QStringLiteral("Last backup: ");
const QString kCustomizationFile = QStringLiteral("customization.pref");

BackupResult failed(const QString& message) {
  BackupResult r;
  r.message = message;
  return r;
}

// The snapshot checked by SQLite. Once the archive's entries have passed their checksums,
// its database entry holds these very bytes, so it need not be unpacked again.
QString databaseProblem(const QString& snapshot) {
  platform::Database db(snapshot);
  if (!db.open()) return db.errorMessage();
  const std::optional<platform::RecordSet> check = db.select(QStringLiteral("PRAGMA quick_check"));
  if (!check) return db.errorMessage();
  const QString answer = check->eof() ? QString() : check->text(0);
  if (answer != u"ok") return QStringLiteral("the database fails its check: ") + answer;
  return {};
}

}  // namespace

QString suggestedBackupName(const QDate& date) {
  return QStringLiteral("Stowbook_%1%2%3.zip")
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'))
      .arg(date.year());
}

QString backupDateText(const QDateTime& when) { return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QStringList backupLogLines(const QString& dateText, const QString& archivePath) {
  return {kLastBackupPrefix + dateText, QStringLiteral("Path: ") + archivePath};
}

QString lastBackupText(const QString& dataFolder) {
  if (dataFolder.isEmpty()) return QStringLiteral("Never");
  const std::optional<QStringList> lines = platform::readLines(platform::child(dataFolder, kBackupLogName));
  if (!lines) return QStringLiteral("Never");
  QString first = lines->value(0);
  if (first.startsWith(kLastBackupPrefix)) first.remove(0, kLastBackupPrefix.size());
  return first;
}

BackupResult makeBackup(const BackupRequest& request, const BackupProgress& progress) {
  auto report = [&](int percent) {
    if (progress) progress(percent);
  };
  const QString dataFolder = request.dataFolder;
  if (dataFolder.isEmpty()) return failed(QStringLiteral("Sorry...no data location is set, so there is nothing to back up."));
  if (!QFileInfo(dataFolder).isDir())
    return failed(QStringLiteral("Sorry...the data location does not exist: ") + platform::nativePath(dataFolder));
  const QString archivePath = QDir::cleanPath(QDir::fromNativeSeparators(request.archivePath));
  if (archivePath.isEmpty() || !QDir::isAbsolutePath(archivePath))
    return failed(QStringLiteral("Sorry...no place to store the backup file was given."));
  // The data folder is what a fire or a theft takes, and a backup inside it could be
  // packed into the next one.
  if (isSameOrInside(archivePath, dataFolder))
    return failed(QStringLiteral("Sorry...the backup file cannot be stored inside the data location. "
                                 "Please choose another place."));
  if (QFileInfo(archivePath).isDir())
    return failed(QStringLiteral("Sorry...a folder is in the way of the backup file: ") + platform::nativePath(archivePath));

  const QString base = platform::withSlash(dataFolder);
  const QString dbFile = base + Module1::gDbFileName;
  // Without the database there is no inventory to restore: such an archive is no backup.
  if (!QFileInfo(dbFile).isFile())
    return failed(QStringLiteral("Sorry...there is no database to back up at: ") + platform::nativePath(dbFile));

  // Everything is made beside the archive, so the final rename stays on one volume.
  const QString targetFolder = platform::parentFolder(archivePath);
  QTemporaryDir work(platform::child(targetFolder, QStringLiteral(".stowbook-backup-XXXXXX")));
  if (!work.isValid())
    return failed(QStringLiteral("Sorry...the backup file could not be written in: ") + platform::nativePath(targetFolder) +
                  QStringLiteral(" (") + work.errorString() + QStringLiteral(")"));
  report(0);

  // A snapshot taken by SQLite itself: a copy of the file could catch a write half done.
  const QString snapshot = work.filePath(Module1::gDbFileName);
  {
    platform::Database db(dbFile);
    if (!db.open())
      return failed(QStringLiteral("Sorry...the database could not be opened for the backup: ") + db.errorMessage());
    if (!db.execute(QStringLiteral("VACUUM INTO ?1"), {snapshot}))
      return failed(QStringLiteral("Sorry...the database could not be copied for the backup: ") + db.errorMessage());
  }
  report(5);

  const QString partial = work.filePath(QStringLiteral("partial.zip"));
  platform::Zip zip;
  if (!zip.NewZip(partial)) return failed(zip.LastErrorText());
  zip.setAppendFromDir(base);
  if (!zip.appendFileAs(snapshot, Module1::gDbFileName)) return failed(zip.LastErrorText());
  if (!request.prefsFile.isEmpty() && QFileInfo(request.prefsFile).isFile() &&
      !zip.AppendOneFileOrDir(request.prefsFile, false))
    return failed(zip.LastErrorText());
  if (QFileInfo(base + kCustomizationFile).isFile() && !zip.AppendOneFileOrDir(kCustomizationFile, false))
    return failed(zip.LastErrorText());
  report(7);
  for (const QString& folder : {QStringLiteral("docs"), QStringLiteral("photos")}) {
    if (QFileInfo(base + folder).isDir() && !zip.AppendFiles(folder + QStringLiteral("/*"), true))
      return failed(zip.LastErrorText());
  }
  report(10);
  zip.setWriteProgress([&](double done) { report(10 + static_cast<int>(done * 75.0)); });
  if (!zip.WriteZipAndClose()) return failed(zip.LastErrorText());
  const QStringList entries = zip.addedNames();
  report(85);

  // Read back before it counts: every entry to its end, and the database checked.
  {
    platform::Zip check;
    QString problem;
    if (!check.OpenZip(partial)) {
      problem = check.LastErrorText();
    } else if (check.entryCount() != entries.size()) {
      problem = QStringLiteral("it holds %1 entries instead of %2").arg(check.entryCount()).arg(entries.size());
    } else if (!check.verifyEntries([&](double done) { report(85 + static_cast<int>(done * 12.0)); })) {
      problem = check.LastErrorText();
    } else {
      problem = databaseProblem(snapshot);
    }
    if (!problem.isEmpty()) return failed(QStringLiteral("Sorry...the backup file failed its check: ") + problem);
  }

  std::error_code ec;
  std::filesystem::rename(QFile::encodeName(partial).toStdString(), QFile::encodeName(archivePath).toStdString(), ec);
  if (ec)
    return failed(QStringLiteral("Sorry...the backup file could not be saved to: ") + platform::nativePath(archivePath) +
                  QStringLiteral(" (") + QString::fromStdString(ec.message()) + QStringLiteral(")"));
  report(100);

  BackupResult result;
  result.ok = true;
  result.entries = entries;
  const platform::WriteResult log = platform::writeLines(
      base + kBackupLogName, backupLogLines(request.dateText, platform::nativePath(archivePath)));
  if (!log) result.logProblem = QStringLiteral("Sorry...the backup log could not be written: ") + log.error;
  return result;
}

}  // namespace datatools
