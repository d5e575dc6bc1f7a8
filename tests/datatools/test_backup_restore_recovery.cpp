// What the backup and the restore leave behind when they are cut short, where they may write,
// and the files they must never take: leftovers of a killed run, the file-size limit, a full
// disk, a target that is a mount point, a move into place that fails half-way, names that
// are not UTF-8 and the program's own files chosen as the archive.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "BackupTestSupport.h"
#include "app/Program.h"
#include "datatools/BackupArchive.h"
#include "datatools/ProgramFileGuard.h"
#include "datatools/RestoreArchive.h"
#include "datatools/StagingFolder.h"
#include "platform/Zip.h"

using namespace backuptest;

namespace {

datatools::BackupRequest backupOf(const Sandbox& box, const QString& archive) {
  datatools::BackupRequest r;
  r.dataFolder = box.data();
  r.prefsFile = box.prefsFile();
  r.archivePath = archive;
  r.dateText = "today";
  return r;
}

datatools::RestoreRequest restoreOf(const Sandbox& box, const QString& archive, const QString& target) {
  datatools::RestoreRequest r;
  r.archivePath = archive;
  r.targetFolder = target;
  r.currentDataFolder = box.data();
  return r;
}

QString backUp(const Sandbox& box, const QString& name = "backup.zip") {
  const datatools::BackupResult r = datatools::makeBackup(backupOf(box, box.out() + "/" + name));
  EXPECT_TRUE(r.ok) << r.message.toStdString();
  return box.out() + "/" + name;
}

QStringList hiddenAndAll(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs body in a child process, as the program would run it, and gives its exit code, or
// 128 and the signal that ended it.
int inChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A small file system mounted at path while it lives; only where the test may mount.
class SmallVolume {
 public:
  SmallVolume(const QString& path, const char* size) : path_(QFile::encodeName(path)) {
    QDir().mkpath(path);
    const QByteArray options = QByteArray("size=") + size;
    mounted_ = ::geteuid() == 0 && ::mount("tmpfs", path_.constData(), "tmpfs", 0, options.constData()) == 0;
  }
  ~SmallVolume() {
    if (mounted_) ::umount2(path_.constData(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  QByteArray path_;
  bool mounted_ = false;
};

// ---------------------------------------------------------------------------------------
// leftovers and limits

TEST(BackupRecovery, ALeftoverOfAKilledBackupGoesWithTheNextBackupThereAndNothingElseDoes) {
  Sandbox box;
  const QString archive = box.out() + "/backup.zip";
  // Killed half-way through writing the archive, as a power cut or a logout would.
  EXPECT_EQ(inChild([&] {
              datatools::makeBackup(backupOf(box, archive), [](int percent) {
                if (percent >= 40) ::_exit(0);
              });
              return 1;
            }),
            0);
  QStringList left = hiddenAndAll(box.out());
  ASSERT_EQ(left.size(), 1) << left.join(", ").toStdString();
  ASSERT_TRUE(left.first().startsWith(datatools::kBackupStagingPrefix));
  EXPECT_TRUE(QFile::exists(box.out() + "/" + left.first() + "/stowbook.sqlite"));

  // Look-alikes that are not the program's leftovers stay: another name, one holding a user's
  // file, a link, and the folder of a backup still running.
  writeFile(box.out() + "/.stowbook-backup-photos/mine.jpg", "mine");
  writeFile(box.out() + "/.stowbook-backup-ab/x", "x");
  ASSERT_TRUE(QFile::link(box.data(), box.out() + "/.stowbook-backup-Link01"));
  const datatools::StagingFolder running(box.out(), datatools::kBackupStagingPrefix);
  ASSERT_TRUE(running.isValid());
  const QString runningName = QFileInfo(running.path()).fileName();

  backUp(box);
  QStringList expected = {".stowbook-backup-Link01", ".stowbook-backup-ab", ".stowbook-backup-photos", runningName,
                          "backup.zip"};
  left = hiddenAndAll(box.out());
  expected.sort();
  left.sort();
  EXPECT_EQ(left, expected);
  EXPECT_EQ(readFile(box.out() + "/.stowbook-backup-photos/mine.jpg"), "mine");
  EXPECT_TRUE(QFileInfo(box.data() + "/stowbook.sqlite").isFile());
}

TEST(BackupRecovery, ABackupPastTheFileSizeLimitIsReportedAndTheProgramRunsOn) {
  Sandbox box;
  const QString archive = box.out() + "/backup.zip";
  writeFile(archive, "older archive");
  writeFile(box.data() + "/photos/30-1.jpg", noise(1 << 20, 9));
  // Room for the database's snapshot, not for the archive with the photos.
  const rlim_t limit = static_cast<rlim_t>(QFileInfo(box.data() + "/stowbook.sqlite").size() + 16384);
  const int code = inChild([&] {
    ignoreFileSizeSignal();
    const rlimit small{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return 10;
    const datatools::BackupResult r = datatools::makeBackup(backupOf(box, archive));
    if (r.ok) return 11;
    std::fprintf(stderr, "%s\n", qPrintable(r.message));
    // The message names the file chosen and the system's reason, not a staging file.
    if (!r.message.contains(archive) || r.message.contains(datatools::kBackupStagingPrefix) ||
        !r.message.contains("File too large"))
      return 12;
    return 0;
  });
  EXPECT_EQ(code, 0) << "128 + " << SIGXFSZ << " means the limit's signal ended the program";
  EXPECT_EQ(readFile(archive), "older archive");
  EXPECT_EQ(hiddenAndAll(box.out()), QStringList({"backup.zip"}));
  EXPECT_FALSE(QFile::exists(box.data() + "/backup.log"));
}

TEST(BackupRecovery, AFullDiskNamesTheChosenFileAndKeepsTheOlderArchive) {
  Sandbox box;
  const QString place = box.root() + "/stick";
  const SmallVolume stick(place, "160k");
  if (!stick.mounted()) GTEST_SKIP() << "needs a small file system to fill";
  const QString archive = place + "/backup.zip";
  writeFile(archive, "older archive");
  const datatools::BackupResult r = datatools::makeBackup(backupOf(box, archive));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.contains(archive)) << r.message.toStdString();
  EXPECT_FALSE(r.message.contains(datatools::kBackupStagingPrefix)) << r.message.toStdString();
  EXPECT_TRUE(r.message.contains("No space left on device") || r.message.contains("database or disk is full"))
      << r.message.toStdString();
  EXPECT_EQ(readFile(archive), "older archive");
  EXPECT_EQ(hiddenAndAll(place), QStringList({"backup.zip"}));
}

// ---------------------------------------------------------------------------------------
// what may be chosen as the archive

TEST(BackupFiles, TheProgramsOwnFilesAreRefusedAsTheArchiveAndStayAsTheyWere) {
  Sandbox box;
  ASSERT_TRUE(QFile::link(box.prefsFile(), box.out() + "/prefs-link.zip"));
  struct Case {
    QString chosen;
    QString names;
  };
  const std::vector<Case> cases = {
      {box.prefsFile(), "stowbook.pref"},
      {box.out() + "/prefs-link.zip", "stowbook.pref"},
      {box.root() + "/prefs/../prefs/stowbook.pref", "stowbook.pref"},
      {box.data() + "/customization.pref", "customization.pref"},
      {box.data() + "/stowbook.sqlite", "stowbook.sqlite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.toStdString());
    EXPECT_EQ(datatools::replacedProgramFile(c.chosen, box.data(), box.prefsFile()), c.names);
    const Tree before = snapshot(box.root());
    const datatools::BackupResult r = datatools::makeBackup(backupOf(box, c.chosen));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.message.isEmpty());
    EXPECT_EQ(snapshot(box.root()), before);
  }
  EXPECT_TRUE(datatools::makeBackup(backupOf(box, box.out() + "/prefs-link.zip")).message.contains("preferences"));
  EXPECT_EQ(datatools::replacedProgramFile(box.out() + "/a.zip", box.data(), box.prefsFile()), QString());
  EXPECT_EQ(datatools::replacedProgramFile(box.out() + "/stowbook.pref", box.data(), box.prefsFile()), QString());
}

TEST(BackupFiles, TwoFilesForOneEntryAreToldInWords) {
  Sandbox box;
  // A preferences file that carries the caption file's name would go in under the same name.
  const QString prefs = box.root() + "/elsewhere/customization.pref";
  writeFile(prefs, "prefs");
  datatools::BackupRequest r = backupOf(box, box.out() + "/a.zip");
  r.prefsFile = prefs;
  const datatools::BackupResult result = datatools::makeBackup(r);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.message.contains("under the same name \"customization.pref\"")) << result.message.toStdString();
  EXPECT_FALSE(result.message.contains("File already exists")) << result.message.toStdString();
  EXPECT_TRUE(result.message.contains(box.out() + "/a.zip")) << result.message.toStdString();
}

// ---------------------------------------------------------------------------------------
// names that are not UTF-8

TEST(BackupNames, ANameThatIsNotUtf8IsBackedUpAndRestoredToTheSameBytes) {
  Sandbox box;
  const QByteArray docs = QFile::encodeName(box.data() + "/docs/1/");
  QDir().mkpath(box.data() + "/docs/1");
  const QByteArray latin1 = "Re\xe7u 2019.pdf";
  for (const QByteArray& name : {latin1, QByteArray("a.txt"), QByteArray("z.txt")}) {
    FILE* f = std::fopen((docs + name).constData(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(("bytes of " + name).constData(), f);
    std::fclose(f);
  }
  const QString archive = backUp(box);
  int docsEntries = 0;
  for (const auto& [name, method] : archiveEntries(archive)) docsEntries += name.startsWith("docs/1/") ? 1 : 0;
  EXPECT_EQ(docsEntries, 3);

  const datatools::RestoreResult r = datatools::restoreArchive(restoreOf(box, archive, box.target()));
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  FILE* back = std::fopen((QFile::encodeName(box.target() + "/docs/1/") + latin1).constData(), "rb");
  ASSERT_NE(back, nullptr) << "the name comes back as the same bytes";
  char text[64] = {};
  std::fread(text, 1, sizeof text - 1, back);
  std::fclose(back);
  EXPECT_EQ(QByteArray(text), "bytes of " + latin1);

  // A name no restore would take stops the backup, naming the file.
  FILE* bad = std::fopen((docs + "Re\xe7u\\draft.pdf").constData(), "wb");
  ASSERT_NE(bad, nullptr);
  std::fclose(bad);
  const datatools::BackupResult refused = datatools::makeBackup(backupOf(box, box.out() + "/second.zip"));
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.message.contains("draft.pdf") && refused.message.contains("backslash"))
      << refused.message.toStdString();
  EXPECT_FALSE(QFile::exists(box.out() + "/second.zip"));
}

// ---------------------------------------------------------------------------------------
// restore: leftovers, a move that fails, where it may write

TEST(RestoreRecovery, ALeftoverOfAKilledRestoreGoesWithTheNextRestoreIntoThatTarget) {
  Sandbox box;
  const QString archive = backUp(box);
  // Killed once everything was unpacked, at the first move into place.
  EXPECT_EQ(inChild([&] {
              datatools::setRestoreMoveHook([](int) -> bool { ::_exit(0); });
              datatools::restoreArchive(restoreOf(box, archive, box.target()));
              return 1;
            }),
            0);
  QStringList left = hiddenAndAll(box.target());
  ASSERT_EQ(left.size(), 1) << left.join(", ").toStdString();
  ASSERT_TRUE(left.first().startsWith(datatools::kRestoreStagingPrefix));
  ASSERT_TRUE(QFile::exists(box.target() + "/" + left.first() + "/stowbook.sqlite"));
  writeFile(box.target() + "/.stowbook-restore-x/keep.txt", "keep");
  // Earlier versions staged beside the target.
  writeFile(box.root() + "/.restore.restore-Ab12Cd/stowbook.sqlite", "copy");
  writeFile(box.root() + "/.restore.restore-notes/keep.txt", "keep");

  const datatools::RestoreResult r = datatools::restoreArchive(restoreOf(box, archive, box.target()));
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_EQ(hiddenAndAll(box.target()), QStringList({".stowbook-restore-x", "customization.pref", "docs", "photos",
                                                     "stowbook.pref", "stowbook.sqlite"}));
  EXPECT_FALSE(QFile::exists(box.root() + "/.restore.restore-Ab12Cd"));
  EXPECT_EQ(readFile(box.root() + "/.restore.restore-notes/keep.txt"), "keep");
}

TEST(RestoreRecovery, AMoveIntoPlaceThatFailsHalfWayLeavesTheTargetAsItWas) {
  Sandbox box;
  const QString archive = backUp(box);
  writeFile(box.target() + "/mine.txt", "mine");
  const QString fresh = box.root() + "/fresh";
  for (const QString& target : {box.target(), fresh}) {
    SCOPED_TRACE(target.toStdString());
    const Tree before = snapshot(box.root());
    datatools::setRestoreMoveHook([](int move) { return move != 2; });
    const datatools::RestoreResult r = datatools::restoreArchive(restoreOf(box, archive, target));
    datatools::setRestoreMoveHook({});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains(target)) << r.message.toStdString();
    EXPECT_EQ(snapshot(box.root()), before);
  }
}

TEST(RestorePlaces, ATargetThatIsAMountPointWorksAndANewTargetGetsTheUsualPermissions) {
  Sandbox box;
  const QString archive = backUp(box);
  const QString stick = box.root() + "/stick";
  const SmallVolume volume(stick, "8m");
  if (volume.mounted()) {
    // The root of another file system: nothing can be renamed into it from beside it.
    const datatools::RestoreResult r = datatools::restoreArchive(restoreOf(box, archive, stick));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(readFile(stick + "/photos/7-1.jpg"), readFile(box.data() + "/photos/7-1.jpg"));
    EXPECT_EQ(hiddenAndAll(stick), QStringList({"customization.pref", "docs", "photos", "stowbook.pref",
                                                "stowbook.sqlite"}));
  } else {
    // The stand-in: a target whose parent cannot be written.
    QDir().mkpath(stick);
    ASSERT_TRUE(QFile::setPermissions(box.root(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const datatools::RestoreResult r = datatools::restoreArchive(restoreOf(box, archive, stick));
    QFile::setPermissions(box.root(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
  }

  for (const mode_t mask : {mode_t(022), mode_t(027)}) {
    const QString target = box.root() + QStringLiteral("/new-%1").arg(mask, 0, 8);
    const mode_t old = ::umask(mask);
    const datatools::RestoreResult r = datatools::restoreArchive(restoreOf(box, archive, target));
    ::umask(old);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777 & ~mask);
    ASSERT_EQ(::stat(QFile::encodeName(target + "/photos").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777 & ~mask);
  }
}

TEST(RestorePlaces, TooLittleFreeSpaceIsToldInSizesAndWritesNothing) {
  Sandbox box;
  const QString archive = box.out() + "/big.zip";
  writeArchive(archive, {{"stowbook.sqlite", readFile(box.data() + "/stowbook.sqlite"), true},
                         {"photos/1-1.jpg", QByteArray(3'000'000, '\0'), true}});
  const QString stick = box.root() + "/stick";
  const SmallVolume volume(stick, "1m");
  if (!volume.mounted()) GTEST_SKIP() << "needs a small file system";
  const Tree before = snapshot(box.root());
  for (const QString& target : {stick, stick + "/inside"}) {
    SCOPED_TRACE(target.toStdString());
    const datatools::RestoreResult r = datatools::restoreArchive(restoreOf(box, archive, target));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("not enough free space") && r.message.contains("3.1 MB") &&
                r.message.contains(archive))
        << r.message.toStdString();
    EXPECT_FALSE(r.message.contains("bytes.")) << r.message.toStdString();
    EXPECT_EQ(snapshot(box.root()), before);
  }
}

// Needed and free space a hundred bytes apart: the message must not say the same size twice.
TEST(RestorePlaces, NeededAndFreeSpaceThatDifferAreToldApart) {
  Sandbox box;
  const QString stick = box.root() + "/stick";
  const SmallVolume volume(stick, "1m");
  if (!volume.mounted()) GTEST_SKIP() << "needs a small file system";
  const std::int64_t free = QStorageInfo(stick).bytesAvailable();
  const QByteArray database = readFile(box.data() + "/stowbook.sqlite");
  const QString archive = box.out() + "/close.zip";
  writeArchive(archive, {{"stowbook.sqlite", database, true},
                         {"photos/1.bin", QByteArray(free + 100 - database.size(), '\0'), true}});
  const datatools::RestoreResult r = datatools::restoreArchive(restoreOf(box, archive, stick));
  EXPECT_FALSE(r.ok);
  const QRegularExpressionMatch sizes = QRegularExpression("it needs (.+), and (.+) are free").match(r.message);
  ASSERT_TRUE(sizes.hasMatch()) << r.message.toStdString();
  EXPECT_NE(sizes.captured(1), sizes.captured(2)) << r.message.toStdString();
}

}  // namespace

namespace {

TEST(RestoreMessages, SizesAreGivenInUnitsPeopleRead) {
  const std::vector<std::pair<std::int64_t, QString>> cases = {
      {0, "0 bytes"},          {999, "999 bytes"},          {1000, "1.0 KB"},
      {3'100'000, "3.1 MB"},   {67'108'864, "67 MB"},       {std::int64_t(64) << 30, "69 GB"},
      {999'999, "1.0 MB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(platform::humanSize(bytes), text) << bytes;
}

}  // namespace

namespace {

// The limit holds for the entries together: neither of two entries, each under it, is
// written when both would pass it.
TEST(RestoreLimits, TwoEntriesUnderTheLimitButOverItTogetherAreRefusedBeforeEitherIsWritten) {
  QTemporaryDir dir;
  const QString archive = dir.filePath("two.zip");
  writeArchive(archive, {{"photos/1.bin", QByteArray(600'000, '\0'), true}, {"photos/2.bin", QByteArray(600'000, '\0'), true}});
  platform::Zip zip;
  ASSERT_TRUE(zip.OpenZip(archive));
  zip.setUnzipLimits(1'000'000, 10);
  EXPECT_EQ(zip.declaredBytes(), -1);
  EXPECT_EQ(zip.Unzip(dir.filePath("out")), -1);
  EXPECT_TRUE(zip.LastErrorText().contains("more than 1.0 MB")) << zip.LastErrorText().toStdString();
  EXPECT_FALSE(QFile::exists(dir.filePath("out/photos/1.bin")));
}

}  // namespace
