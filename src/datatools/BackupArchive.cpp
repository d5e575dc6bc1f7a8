#include "datatools/BackupArchive.h"

#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/DataFolderLoss.h"
#include "app/Module1.h"
#include "datatools/BackupPaths.h"
#include "datatools/ProgramFileGuard.h"
#include "datatools/StagingFolder.h"
#include "platform/Database.h"
#include "platform/DiskEntries.h"
#include "platform/Paths.h"
#include "platform/SafeWrite.h"
#include "platform/TextFiles.h"
#include "platform/Zip.h"

namespace datatools {

namespace {

const QString kLastBackupPrefix = QStringLiteral("Last backup: ");
const QString kCustomizationFile = QStringLiteral("customization.pref");
const QString kPartialName = QStringLiteral("partial.zip");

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

// The first line of a backup's journal, which it writes in its staging folder before anything
// else; a folder without it may be the user's.
const QByteArray kBackupJournalTitle = "Stowbook backup journal 2";
// An earlier version's journal: the title line alone, which proves its folder only where the
// drive keeps the mode mkdtemp gave it.
const QByteArray kEarlierBackupJournal = "Stowbook backup journal 1\n";

// The journal names its own folder and the archive it is for: a drive that keeps no modes (an
// NTFS drive without its permissions option shows every folder open to all) leaves only this to
// tell the backup's folder from the user's, and a copy of it under another name proves nothing.
QByteArray backupJournal(const QString& folder, const QString& archive) {
  return kBackupJournalTitle + "\nfolder " + QFile::encodeName(platform::fileName(folder)) + "\narchive " +
         QFile::encodeName(platform::fileName(archive)) + '\n';
}

bool isBackupJournalOf(const QByteArray& bytes, const QString& folder) {
  const QByteArray head = kBackupJournalTitle + "\nfolder " + QFile::encodeName(platform::fileName(folder)) + "\narchive ";
  if (!bytes.startsWith(head) || !bytes.endsWith('\n')) return false;
  const QByteArray archive = bytes.mid(head.size()).chopped(1);
  return !archive.isEmpty() && !archive.contains('\n') && !archive.contains('/');
}

// A killed backup's staging folder: marked by its journal and holding besides only the
// snapshot and its journal, the archive being written and libzip's temporary files of it,
// or nothing yet. One of an earlier version is known by its mark only where the drive kept
// the folder for this user alone.
bool isBackupStaging(const QString& folder) {
  const auto mayHold = [](const QByteArray& bytes, mode_t type) {
    const QString name = QFile::decodeName(bytes);
    return type == S_IFREG && (name == Module1::gDbFileName || name == Module1::gDbFileName + QStringLiteral("-journal") ||
                               name == kPartialName || name.startsWith(kPartialName + u'.'));
  };
  const auto whole = [&](const QByteArray& bytes) { return isBackupJournalOf(bytes, folder); };
  if (stagingMark(folder, kBackupJournalTitle, mayHold, nullptr, whole, true) != StagingMark::NotOurs) return true;
  const auto earlier = [](const QByteArray& bytes) { return bytes == kEarlierBackupJournal; };
  return stagingMark(folder, kEarlierBackupJournal.chopped(1), mayHold, nullptr, earlier) != StagingMark::NotOurs;
}

// What the drive of folder refuses of the writes a backup makes there, tried on a small file
// in the staging folder before the database is copied: libzip goes back in the archive it
// writes to put each entry's sizes before it. A user-space FAT driver refuses that, and the
// backup would fail only at its end, in libzip's words. Empty when the drive takes it; else
// why, in words for the user.
QString refusedBackupWrites(const QString& folder) {
  const QByteArray probe = QFile::encodeName(platform::child(folder, kPartialName + QStringLiteral(".probe")));
  const int fd = ::open(probe.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return platform::systemError(errno);
  const QByteArray bytes(4096, 'x');
  QString refused;
  int error = 0;
  if (::write(fd, bytes.constData(), bytes.size()) != bytes.size()) {
    error = errno;
  } else if (::lseek(fd, 16, SEEK_SET) != 16) {
    error = errno;
    refused = QStringLiteral("to go back within a file it is writing");
  } else if (::write(fd, bytes.constData(), 16) != 16) {
    error = errno;
    refused = QStringLiteral("to write again within a file it is writing");
  }
  ::close(fd);
  ::unlink(probe.constData());
  if (error == 0) return {};
  if (refused.isEmpty()) return platform::systemError(error);
  return QStringLiteral("its drive refused %1 (%2), which writing a backup needs. Please back up to another drive, "
                        "such as the computer's own disk, then copy the backup file onto this one")
      .arg(refused, platform::systemError(error));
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
  if (dataFolder.isEmpty())
    return failed(Module1::noDataFolderText(QStringLiteral("Sorry...no data location is set, so there is nothing to back up.")));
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
  if (const QString own = replacedProgramFile(archivePath, dataFolder, request.prefsFile); !own.isEmpty())
    return failed(replacesProgramFileMessage(own));
  if (QFileInfo(archivePath).isDir())
    return failed(QStringLiteral("Sorry...a folder is in the way of the backup file: ") + platform::nativePath(archivePath));

  const QString base = platform::withSlash(dataFolder);
  const QString dbFile = base + Module1::gDbFileName;
  // Without the database there is no inventory to restore: such an archive is no backup.
  if (!QFileInfo(dbFile).isFile())
    return failed(QStringLiteral("Sorry...there is no database to back up at: ") + platform::nativePath(dbFile));

  // Everything is made beside the archive, so the final rename stays on one volume. What
  // an interrupted backup left there goes first.
  const QString targetFolder = platform::parentFolder(archivePath);
  const QString shownArchive = platform::nativePath(archivePath);
  QStringList busy;
  removeStaleStaging(targetFolder, kBackupStagingPrefix, isBackupStaging, &busy);
  QStringList unproven = stagingCandidates(targetFolder, kBackupStagingPrefix);
  for (const QString& folder : busy) unproven.removeAll(folder);
  const StagingFolder work(targetFolder, kBackupStagingPrefix);
  if (!work.isValid())
    return failed(QStringLiteral("Sorry...the backup file %1 could not be written (%2).").arg(shownArchive, work.errorString()));
  if (const QString why = work.writeJournal(backupJournal(work.path(), archivePath)); !why.isEmpty())
    return failed(QStringLiteral("Sorry...the backup file %1 could not be written (%2).").arg(shownArchive, why));
  if (const QString why = refusedBackupWrites(work.path()); !why.isEmpty())
    return failed(QStringLiteral("Sorry...the backup file %1 could not be written: %2.").arg(shownArchive, why));
  auto filePath = [&](const QString& name) { return platform::child(work.path(), name); };
  // The user hears of the file they chose, never of the staging folder.
  auto zipFailed = [&](const platform::Zip& z) {
    QString why = z.LastErrorText();
    why.replace(platform::nativePath(filePath(Module1::gDbFileName)), QStringLiteral("the database's snapshot"));
    const QString writing = QStringLiteral("Could not write the archive %1: ").arg(shownArchive);
    if (why.startsWith(writing)) why.remove(0, writing.size());
    return failed(QStringLiteral("Sorry...the backup file %1 could not be written: %2").arg(shownArchive, why));
  };
  report(0);

  // A snapshot taken by SQLite itself: a copy of the file could catch a write half done.
  const QString snapshot = filePath(Module1::gDbFileName);
  {
    platform::Database db(dbFile);
    if (!db.open())
      return failed(QStringLiteral("Sorry...the database could not be opened for the backup: ") + db.errorMessage());
    if (!db.execute(QStringLiteral("VACUUM INTO ?1"), {snapshot}))
      return failed(QStringLiteral("Sorry...the database could not be copied for the backup: ") + db.errorMessage());
  }
  report(5);

  const QString partial = filePath(kPartialName);
  platform::Zip zip;
  if (!zip.NewZip(partial)) return zipFailed(zip);
  zip.setShownPath(archivePath);
  zip.setAppendFromDir(base);
  if (!zip.appendFileAs(snapshot, Module1::gDbFileName)) return zipFailed(zip);
  if (!request.prefsFile.isEmpty() && QFileInfo(request.prefsFile).isFile() &&
      !zip.AppendOneFileOrDir(request.prefsFile, false))
    return zipFailed(zip);
  if (QFileInfo(base + kCustomizationFile).isFile() && !zip.AppendOneFileOrDir(kCustomizationFile, false))
    return zipFailed(zip);
  report(7);
  for (const QString& folder : {QStringLiteral("docs"), QStringLiteral("photos")}) {
    if (QFileInfo(base + folder).isDir() && !zip.AppendFiles(folder + QStringLiteral("/*"), true))
      return zipFailed(zip);
  }
  report(10);
  // libzip writes into a temporary file beside partial.zip; the disk is told to take what
  // is written as it goes, so the sync before the rename has little left to wait for.
  int writingFd = -1;
  double lastPush = 0;
  zip.setWriteProgress([&](double done) {
    report(10 + static_cast<int>(done * 75.0));
    if (done - lastPush < 0.02) return;
    lastPush = done;
    if (writingFd < 0) {
      const QStringList temporary = QDir(work.path()).entryList({kPartialName + QStringLiteral(".*")}, QDir::Files);
      if (temporary.size() == 1)
        writingFd = ::open(QFile::encodeName(filePath(temporary.first())).constData(), O_RDONLY | O_CLOEXEC);
    }
    if (writingFd >= 0) ::sync_file_range(writingFd, 0, 0, SYNC_FILE_RANGE_WRITE);
  });
  struct CloseWriting {
    int& fd;
    ~CloseWriting() {
      if (fd >= 0) ::close(fd);
    }
  } closeWriting{writingFd};
  if (!zip.WriteZipAndClose()) return zipFailed(zip);
  const QStringList entries = zip.addedNames();
  report(85);

  // The disk starts taking the archive while it is read back; the sync below then waits
  // for little.
  const int partialFd = ::open(QFile::encodeName(partial).constData(), O_RDONLY | O_CLOEXEC);
  if (partialFd >= 0) ::sync_file_range(partialFd, 0, 0, SYNC_FILE_RANGE_WRITE);
  struct CloseAtEnd {
    int fd;
    ~CloseAtEnd() {
      if (fd >= 0) ::close(fd);
    }
  } closePartial{partialFd};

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
    problem.replace(partial, shownArchive);
    if (!problem.isEmpty())
      return failed(QStringLiteral("Sorry...the backup file %1 failed its check: %2").arg(shownArchive, problem));
  }

  // On disk before it takes its name, and its name on disk before backup.log gives it: a
  // power cut must not leave an empty file behind either name.
  if (!platform::syncPath(QFile::encodeName(partial)))
    return failed(QStringLiteral("Sorry...the backup file %1 could not be written to disk (%2).")
                      .arg(shownArchive, platform::systemError(errno)));
  if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(archivePath).constData()) != 0)
    return failed(QStringLiteral("Sorry...the backup file could not be saved to: ") + shownArchive + QStringLiteral(" (") +
                  platform::systemError(errno) + QStringLiteral(")"));
  if (!platform::syncPath(QFile::encodeName(targetFolder)))
    return failed(QStringLiteral("Sorry...the backup file %1 could not be written to disk (%2).")
                      .arg(shownArchive, platform::systemError(errno)));
  report(100);

  BackupResult result;
  result.ok = true;
  result.entries = entries;
  const platform::WriteResult log = platform::writeLines(
      base + kBackupLogName, backupLogLines(request.dateText, platform::nativePath(archivePath)));
  if (!log) result.logProblem = QStringLiteral("Sorry...the backup log could not be written: ") + log.error;
  unproven += platform::unprovenWholeFileLeftovers(base + kBackupLogName);
  if (!unproven.isEmpty()) {
    QStringList shown;
    for (const QString& path : unproven) shown << platform::nativePath(path);
    result.leftoversNote = QStringLiteral("These were left as they are, since nothing in them shows that a backup made "
                                          "them. An interrupted backup may have left them; if you did not make them, "
                                          "you may remove them:\n") +
                           shown.join(u'\n');
  }
  return result;
}

}  // namespace datatools
