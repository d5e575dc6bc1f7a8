/*
 * Runs backups of small data folders and checks what reaches the disk: the zip's entries, the text
 * of backup.log and the absence of stray files. Most backup tests build a Sandbox, turn it into a
 * request with requestFor, call makeBackup and then read the archive, log or folders back, so the
 * returned result is not the only evidence. Failure cases take a snapshot after their setup and
 * before the backup, and that order is what makes the later comparison meaningful. The name and
 * log helpers are tested on their own, without a backup.
 */
#include <QDate>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <zip.h>

#include "BackupTestSupport.h"
#include "datatools/BackupArchive.h"
#include "platform/Database.h"
#include "platform/Zip.h"

using namespace backuptest;

namespace {

// The date is fixed rather than taken from the clock, so the tests can compare backup.log byte for
// byte.
datatools::BackupRequest requestFor(const Sandbox& box, const QString& archive, const QString& date = "2019-03-05 10:00:00") {
  return backupOf(box, archive, date);
}

// What a folder holds besides the given names: no temporary file may be left behind.
QStringList leftovers(const QString& folder, const QStringList& expected) {
  // QDir leaves dot files out unless Hidden is given, and a staging folder's name may begin with a
  // dot.
  QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  // Removing a name that is absent does nothing, so an empty result does not prove that the
  // expected files exist.
  for (const QString& e : expected) names.removeAll(e);
  return names;
}

TEST(BackupNames, SuggestedNameAndLogLines) {
  // The name holds month, day, then year: 5 March 2019 gives 03052019. Both dates have days up to
  // 12, so swapping day and month would still look like a date but fail here.
  EXPECT_EQ(datatools::suggestedBackupName(QDate(2019, 3, 5)), "Stowbook_03052019.zip");
  EXPECT_EQ(datatools::suggestedBackupName(QDate(2018, 11, 12)), "Stowbook_11122018.zip");
  EXPECT_EQ(datatools::backupDateText(QDateTime(QDate(2019, 3, 5), QTime(9, 7, 3))), "2019-03-05 09:07:03");
  EXPECT_EQ(datatools::backupLogLines("D", "/x/a.zip"), QStringList({"Last backup: D", "Path: /x/a.zip"}));
}

TEST(BackupLog, LastBackupTextComesFromTheFirstLine) {
  QTemporaryDir dir;
  EXPECT_EQ(datatools::lastBackupText(QString()), "Never");
  EXPECT_EQ(datatools::lastBackupText(dir.path()), "Never");
  writeFile(dir.filePath("backup.log"), "");
  // A log that exists but is empty gives an empty text; "Never" is kept for a null folder or one
  // without a log.
  EXPECT_EQ(datatools::lastBackupText(dir.path()), "");
  writeFile(dir.filePath("backup.log"), "Last backup: 2019-03-05 10:00:00\nPath: /x.zip\n");
  EXPECT_EQ(datatools::lastBackupText(dir.path()), "2019-03-05 10:00:00");
}

TEST(Backup, TheArchiveHoldsTheDataSetInOrderAndTheLogNamesIt) {
  Sandbox box;
  const QString archive = box.out() + "/chosen name.zip";
  std::vector<int> progress;
  const datatools::BackupResult r =
      datatools::makeBackup(requestFor(box, archive), [&](int p) { progress.push_back(p); });
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_TRUE(r.logProblem.isEmpty());

  // The vectors are compared in order, so the sequence counts as well as the content. Paths sort
  // as text, which puts docs/12 before docs/7. PDF and JPEG files are stored without deflating,
  // and 12-2.JPG shows that the extension's case does not matter.
  const std::vector<std::pair<QString, int>> expected = {
      {"stowbook.sqlite", ZIP_CM_DEFLATE},      {"stowbook.pref", ZIP_CM_DEFLATE},
      {"customization.pref", ZIP_CM_DEFLATE},   {"docs/12/manual.pdf", ZIP_CM_STORE},
      {"docs/12/receipt.txt", ZIP_CM_DEFLATE},  {"docs/7/.hidden", ZIP_CM_DEFLATE},
      {"docs/7/sub/deep note.txt", ZIP_CM_DEFLATE}, {"photos/12-1.jpg", ZIP_CM_STORE},
      {"photos/12-2.JPG", ZIP_CM_STORE},        {"photos/7-1.jpg", ZIP_CM_STORE},
  };
  EXPECT_EQ(archiveEntries(archive), expected);
  EXPECT_EQ(r.entries.size(), static_cast<int>(expected.size()));

  EXPECT_EQ(readFile(box.data() + "/backup.log"),
            QByteArray("Last backup: 2019-03-05 10:00:00\nPath: ") + QDir::toNativeSeparators(archive).toUtf8() + "\n");
  EXPECT_EQ(leftovers(box.out(), {"chosen name.zip"}), QStringList());

  ASSERT_FALSE(progress.empty());
  // is_sorted accepts repeated values, so progress may stand still but not go back.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 100);
  // The set drops repeats: reporting only 0 and 100 would give 2 distinct values and fail.
  EXPECT_GT(std::set<int>(progress.begin(), progress.end()).size(), 5u) << "the bar moves while files go in";

  // A second backup replaces the log; it names only the newer archive.
  const QString second = box.out() + "/second.zip";
  ASSERT_TRUE(datatools::makeBackup(requestFor(box, second, "2019-03-06 08:00:00")).ok);
  EXPECT_EQ(readFile(box.data() + "/backup.log"),
            QByteArray("Last backup: 2019-03-06 08:00:00\nPath: ") + QDir::toNativeSeparators(second).toUtf8() + "\n");
}

TEST(Backup, MissingOptionalItemsAreLeftOutAndASlashEndedFolderWorks) {
  Sandbox box;
  QDir(box.data() + "/docs").removeRecursively();
  QDir(box.data() + "/photos").removeRecursively();
  QFile::remove(box.data() + "/customization.pref");
  datatools::BackupRequest r = requestFor(box, box.out() + "/a.zip");
  // With the slash at its end, the folder must still yield the entry name "stowbook.sqlite", with
  // no character lost or added.
  r.dataFolder = box.data() + "/";
  r.prefsFile = box.root() + "/nowhere/stowbook.pref";
  const datatools::BackupResult result = datatools::makeBackup(r);
  ASSERT_TRUE(result.ok) << result.message.toStdString();
  EXPECT_EQ(result.entries, QStringList({"stowbook.sqlite"}));
}

TEST(Backup, TheDatabaseIsASnapshotThatLeavesOutAnUncommittedWrite) {
  Sandbox box;
  platform::Database writer(box.data() + "/stowbook.sqlite");
  ASSERT_TRUE(writer.open());
  // The transaction stays open on its own connection while makeBackup runs, so the backup has to
  // read beside a pending write.
  ASSERT_TRUE(writer.beginTransaction());
  ASSERT_TRUE(writer.execute("INSERT INTO tblAssets (iAssetID, cAsset) VALUES (99, 'half written')"));

  const QString archive = box.out() + "/a.zip";
  const datatools::BackupResult r = datatools::makeBackup(requestFor(box, archive));
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  // The rollback comes only after the backup; done earlier, there would be no uncommitted row to
  // leave out. It also returns the source to its committed state for the dump comparison below.
  writer.rollback();

  platform::Zip zip;
  ASSERT_TRUE(zip.OpenZip(archive));
  const QString copy = box.root() + "/copy.sqlite";
  ASSERT_TRUE(zip.extractEntryTo("stowbook.sqlite", copy));
  EXPECT_EQ(dumpDatabase(copy), dumpDatabase(box.data() + "/stowbook.sqlite"));
  platform::Database db(copy);
  ASSERT_TRUE(db.open());
  const std::optional<platform::RecordSet> count = db.select("SELECT count(*) FROM tblAssets");
  ASSERT_TRUE(count.has_value());
  // Row 99 would have made the count 3.
  EXPECT_EQ(count->text(0), "2");
}

// Every failure is reported, writes nothing at the chosen path (an older file there stays),
// leaves no temporary file and leaves backup.log as it was.
TEST(Backup, FailuresAreReportedAndLeaveNoArchiveNorLog) {
  // prepare damages the sandbox, archive gives the path to back up to, and messagePart is a
  // fragment the failure message must contain.
  struct Case {
    const char* what;
    std::function<void(Sandbox&)> prepare;
    std::function<QString(Sandbox&)> archive;
    const char* messagePart;
  };
  // The first two archives would lie inside the folder being backed up. The last case's file name
  // holds a single backslash, which is an ordinary character in a Linux file name.
  const std::vector<Case> cases = {
      {"archive inside the data folder", [](Sandbox&) {},
       [](Sandbox& b) { return b.data() + "/docs/12/backup.zip"; }, "inside the data location"},
      {"archive at the data folder's top", [](Sandbox&) {}, [](Sandbox& b) { return b.data() + "/backup.zip"; },
       "inside the data location"},
      {"no database", [](Sandbox& b) { QFile::remove(b.data() + "/stowbook.sqlite"); },
       [](Sandbox& b) { return b.out() + "/a.zip"; }, "no database to back up"},
      {"a database that is no database", [](Sandbox& b) { writeFile(b.data() + "/stowbook.sqlite", "not sqlite"); },
       [](Sandbox& b) { return b.out() + "/a.zip"; }, "could not be opened"},
      {"a folder that does not exist", [](Sandbox&) {}, [](Sandbox& b) { return b.root() + "/none/a.zip"; },
       "could not be written"},
      {"a file name no restore would take",
       [](Sandbox& b) { writeFile(b.data() + "/photos/bad\\name.jpg", "x"); },
       [](Sandbox& b) { return b.out() + "/a.zip"; }, "backslash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    writeFile(box.data() + "/backup.log", "Last backup: earlier\nPath: /old.zip\n");
    c.prepare(box);
    const QString archive = c.archive(box);
    // An older file is planted wherever the folder exists, before the snapshot, because two cases
    // put the archive inside the data folder. The case with the absent folder gets none.
    if (QFileInfo(archive).dir().exists()) writeFile(archive, "older archive");
    const Tree before = snapshot(box.data());

    const datatools::BackupResult r = datatools::makeBackup(requestFor(box, archive));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains(c.messagePart)) << r.message.toStdString();
    // This covers the seeded backup.log too, which must still name the earlier backup.
    EXPECT_EQ(snapshot(box.data()), before);
    if (QFileInfo(archive).dir().exists()) {
      EXPECT_EQ(readFile(archive), "older archive");
    }
    // Only the output folder is listed here. For an archive inside the data folder the listing
    // would show the sandbox's own files, and the snapshot comparison already covers that folder.
    if (QFileInfo(archive).absolutePath() == box.out()) {
      EXPECT_EQ(leftovers(QFileInfo(archive).absolutePath(), {QFileInfo(archive).fileName()}), QStringList())
          << "no temporary file stays beside the archive";
    }
  }
  // No data folder at all.
  datatools::BackupRequest none;
  // Only the archive path is set; the other fields keep their defaults.
  none.archivePath = "/tmp/x.zip";
  EXPECT_FALSE(datatools::makeBackup(none).ok);
}

}  // namespace
