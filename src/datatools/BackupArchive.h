#pragma once
// The backup of a data folder as one zip archive, without windows: the database as a
// consistent snapshot, the preferences file and the caption file at the top, the docs and
// photos folders below. The archive appears at the chosen path only once it is complete and
// has been read back; backup.log is written only after that.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace datatools {

inline const QString kBackupLogName = QStringLiteral("backup.log");
// The backup's staging folder beside the archive is named this and six letters or digits;
// one left by an interrupted backup is removed by the next backup to that folder.
inline const QString kBackupStagingPrefix = QStringLiteral(".stowbook-backup-");

// "Stowbook_" with the month, the day (each two digits) and the year, then ".zip".
QString suggestedBackupName(const QDate& date);
// The one text form of the backup's date and time, in backup.log and in the window.
QString backupDateText(const QDateTime& when);
// The two lines of backup.log.
QStringList backupLogLines(const QString& dateText, const QString& archivePath);
// The last-backup text from the folder's backup.log: its first line without "Last backup: ",
// or "Never" when there is no data folder or no log.
QString lastBackupText(const QString& dataFolder);

struct BackupRequest {
  QString dataFolder;   // the data folder being backed up
  QString prefsFile;    // full path of the preferences file; skipped when empty or missing
  QString archivePath;  // where the archive is to be stored
  QString dateText;     // line 1 of backup.log
};

struct BackupResult {
  bool ok = false;
  QString message;      // why the backup failed, to be shown as it is
  QStringList entries;  // the archive's entry names, in order
  QString logProblem;   // set when the archive is good but backup.log could not be written
  // Set when, beside the archive or backup.log, entries named like an interrupted backup's
  // leftovers stay because nothing in them proves a backup made them: it names them.
  QString leftoversNote;
};

// Called with the share of the work done, 0 to 100.
using BackupProgress = std::function<void(int percent)>;

BackupResult makeBackup(const BackupRequest& request, const BackupProgress& progress = {});

}  // namespace datatools
