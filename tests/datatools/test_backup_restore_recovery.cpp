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

#include "support/KilledWrite.h"
#include "support/SelfChild.h"
#include "support/SyscallKill.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "BackupTestSupport.h"
#include "app/Module1.h"
#include "app/PrefsFile.h"
#include "app/Program.h"
#include "app/Startup.h"
#include "datatools/BackupArchive.h"
#include "datatools/BackupPaths.h"
#include "datatools/ProgramFileGuard.h"
#include "datatools/RestoreArchive.h"
#include "datatools/StagingFolder.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/SafeWrite.h"
#include "platform/Zip.h"

using namespace backuptest;

using testchild::inChild;

namespace {

QStringList hiddenAndAll(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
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
  // Killed as a power cut or a logout would: with the snapshot taken, half-way through
  // writing the archive, while reading it back. Each backup takes away what the one killed
  // before it left.
  QString leftover;
  for (const int moment : {5, 40, 90}) {
    EXPECT_EQ(inChild([&] {
                datatools::makeBackup(backupOf(box, archive), [&](int percent) {
                  if (percent >= moment) ::raise(SIGKILL);
                });
                return 1;
              }),
              128 + SIGKILL)
        << moment;
    const QStringList left = hiddenAndAll(box.out());
    ASSERT_EQ(left.size(), 1) << moment << ": " << left.join(", ").toStdString();
    ASSERT_TRUE(left.first().startsWith(datatools::kBackupStagingPrefix));
    leftover = left.first();
    EXPECT_TRUE(QFile::exists(box.out() + "/" + leftover + "/stowbook.sqlite")) << moment;
  }

  // Look-alikes the user may own stay: other names, a copy of the database or an archive
  // in a folder bearing no mark (as an earlier version's leftover looks too), a mark beside
  // something a backup never writes or in a folder not made for this user only, a link, a
  // link inside, and the folder of a backup still running. Partial-looking files beside the
  // archive are not the backup's either.
  const QByteArray mark = "Stowbook backup journal 1\n";
  const QByteArray zipStart = QByteArray("PK\x03\x04", 4) + noise(300, 3);
  const Tree users = {
      {".stowbook-backup-photos", "/"},
      {".stowbook-backup-photos/mine.jpg", "mine"},
      {".stowbook-backup-ab", "/"},
      {".stowbook-backup-ab/x", "x"},
      {".stowbook-backup-MyCopy", "/"},
      {".stowbook-backup-MyCopy/stowbook.sqlite", "my copy"},
      {".stowbook-backup-MyZip1", "/"},
      {".stowbook-backup-MyZip1/partial.zip", zipStart},
      {".stowbook-backup-MyZip1/partial.zip.a1B2c3", zipStart},
      {".stowbook-backup-Notes1", "/"},
      {".stowbook-backup-Notes1/journal", "my own journal"},
      {".stowbook-backup-Extra1", "/"},
      {".stowbook-backup-Extra1/journal", mark},
      {".stowbook-backup-Extra1/stowbook.sqlite", "copy"},
      {".stowbook-backup-Extra1/letter.txt", "letter"},
      {".stowbook-backup-Open01", "/"},
      {".stowbook-backup-Open01/journal", mark},
      {".stowbook-backup-Open01/stowbook.sqlite", "copy"},
      {".stowbook-backup-Empty2", "/"},
      {".stowbook-backup-Inner1", "/"},
      {".stowbook-backup-Inner1/journal", mark},
      // The mark followed by the user's lines, or the user's text under the name of the
      // journal's temporary file, with or without a journal beside it.
      {".stowbook-backup-Lines1", "/"},
      {".stowbook-backup-Lines1/journal", mark + "my own line\n"},
      {".stowbook-backup-Temp01", "/"},
      {".stowbook-backup-Temp01/journal.aBcDeF", "my own text"},
      {".stowbook-backup-Temp02", "/"},
      {".stowbook-backup-Temp02/journal", mark},
      {".stowbook-backup-Temp02/journal.aBcDeF", "my own text"},
      {".stowbook-backup-Temp03", "/"},
      {".stowbook-backup-Temp03/journal", mark},
      {".stowbook-backup-Temp03/journal.aBcDeF", mark + "my own line\n"},
      {"partial.zip", zipStart},
      {"backup.zip.x1Y2z3", zipStart},
  };
  for (const auto& [path, bytes] : users) {
    if (bytes == "/")
      QDir().mkpath(box.out() + "/" + path);
    else
      writeFile(box.out() + "/" + path, bytes);
  }
  const auto privateMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
  const auto openMode = privateMode | QFileDevice::ReadOther | QFileDevice::ExeOther;
  for (const auto& [path, bytes] : users) {
    if (bytes == "/") {
      ASSERT_TRUE(QFile::setPermissions(box.out() + "/" + path,
                                        path.endsWith("Open01") || path.endsWith("Empty2") ? openMode : privateMode));
    }
  }
  ASSERT_TRUE(QFile::link(box.data(), box.out() + "/.stowbook-backup-Link01"));
  ASSERT_TRUE(QFile::link(box.data() + "/stowbook.sqlite", box.out() + "/.stowbook-backup-Inner1/stowbook.sqlite"));
  const datatools::StagingFolder running(box.out(), datatools::kBackupStagingPrefix);
  ASSERT_TRUE(running.isValid());
  const QString runningName = QFileInfo(running.path()).fileName();
  // The program's too: folders of backups killed before their mark was whole, made as
  // mkdtemp makes them, one empty and one with the mark's first bytes.
  for (const QString& name : {QStringLiteral("Empty1"), QStringLiteral("Start1")}) {
    QDir().mkpath(box.out() + "/.stowbook-backup-" + name);
    ASSERT_TRUE(QFile::setPermissions(box.out() + "/.stowbook-backup-" + name, privateMode));
  }
  writeFile(box.out() + "/.stowbook-backup-Start1/journal.aBcDeF", mark.left(12));

  backUp(box);
  const Tree now = snapshot(box.out());
  for (const auto& [path, bytes] : users) {
    const auto it = now.find(path);
    EXPECT_TRUE(it != now.end() && it->second == bytes) << path.toStdString();
  }
  for (const QString& gone : {leftover, QStringLiteral(".stowbook-backup-Empty1"), QStringLiteral(".stowbook-backup-Start1")})
    EXPECT_FALSE(QFileInfo::exists(box.out() + "/" + gone)) << gone.toStdString();
  EXPECT_TRUE(QFileInfo(box.out() + "/.stowbook-backup-Link01").isSymLink());
  EXPECT_TRUE(QFileInfo(box.out() + "/.stowbook-backup-Inner1/stowbook.sqlite").isSymLink());
  EXPECT_TRUE(QFileInfo(running.path()).isDir()) << runningName.toStdString();
  EXPECT_TRUE(QFileInfo(box.data() + "/stowbook.sqlite").isFile());
  EXPECT_TRUE(QFileInfo(box.out() + "/backup.zip").isFile());
}

// A drive that keeps no modes (NTFS without its permissions option) shows every folder open to
// all, the killed backup's staging folder too: its journal, naming the folder itself, proves it,
// and the next backup there removes it. A copy of it under another name, an earlier version's
// bare mark and a folder holding only a journal's start prove nothing there: they stay, and the
// backup names them.
TEST(BackupRecovery, WhereEveryFolderShowsOpenToAllAKilledBackupIsKnownByItsJournal) {
  Sandbox box;
  const QString archive = box.out() + "/backup.zip";
  ASSERT_EQ(inChild([&] {
              datatools::makeBackup(backupOf(box, archive), [&](int percent) {
                if (percent >= 40) ::raise(SIGKILL);
              });
              return 1;
            }),
            128 + SIGKILL);
  const QStringList left = hiddenAndAll(box.out());
  ASSERT_EQ(left.size(), 1) << left.join(", ").toStdString();
  const QString leftover = box.out() + "/" + left.first();
  const QByteArray journal = readFile(leftover + "/journal");
  ASSERT_TRUE(journal.contains(QFile::encodeName(left.first()))) << journal.toStdString();
  const Tree users = {
      {".stowbook-backup-Copy01/journal", journal},
      {".stowbook-backup-Copy01/stowbook.sqlite", "copy"},
      {".stowbook-backup-Mark01/journal", "Stowbook backup journal 1\n"},
      {".stowbook-backup-Mark01/stowbook.sqlite", "copy"},
      {".stowbook-backup-Start1/journal.aBcDeF", "Stowbook backup"},
  };
  for (const auto& [path, bytes] : users) writeFile(box.out() + "/" + path, bytes);
  for (const QString& name : hiddenAndAll(box.out()))
    ASSERT_EQ(::chmod(QFile::encodeName(box.out() + "/" + name).constData(), 0777), 0);

  const datatools::BackupResult r = datatools::makeBackup(backupOf(box, archive));
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_FALSE(QFileInfo::exists(leftover));
  const Tree now = snapshot(box.out());
  for (const auto& [path, bytes] : users) {
    const auto it = now.find(path);
    EXPECT_TRUE(it != now.end() && it->second == bytes) << path.toStdString();
    EXPECT_TRUE(r.leftoversNote.contains(path.section('/', 0, 0))) << r.leftoversNote.toStdString();
  }
  EXPECT_FALSE(r.leftoversNote.contains(left.first()));
}

// On a drive that keeps no marks (no user attributes, as FAT and exFAT), a backup killed as it
// wrote its journal or backup.log leaves the safe writer's temporary and its record: the next
// backup there removes both, in its staging folder and beside backup.log, and nothing else.
TEST(BackupRecovery, OnADriveWithoutMarksWhatAKilledBackupWroteGoesWithTheNextBackup) {
  struct Case {
    const char* what;
    platform::WriteStep step;
    int nth;  // the write of the backup reaching that step: 1 its journal, 2 backup.log
  };
  const std::vector<Case> cases = {
      {"journal recorded", platform::WriteStep::Marked, 1},
      {"journal written", platform::WriteStep::Synced, 1},
      {"backup.log written", platform::WriteStep::Synced, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    const QString archive = box.out() + "/backup.zip";
    const QStringList dataBefore = hiddenAndAll(box.data());
    const auto withoutMarks = [] {
      for (const long call : {SYS_setxattr, SYS_lsetxattr, SYS_fsetxattr}) testchild::failCalls(call, ENOTSUP);
      platform::setUnnamedTemporariesAllowed(false);
    };
    ASSERT_EQ(inChild([&] {
                withoutMarks();
                int seen = 0;
                platform::setWholeFileWriteHook([&](platform::WriteStep step) {
                  if (step == c.step && ++seen == c.nth) ::raise(SIGKILL);
                });
                datatools::makeBackup(backupOf(box, archive));
                return 1;
              }),
              128 + SIGKILL);
    const QStringList left = hiddenAndAll(c.nth == 1 ? box.out() : box.data());
    ASSERT_TRUE(std::any_of(left.begin(), left.end(), [&](const QString& name) {
      return c.nth == 2 ? name.startsWith(".backup.log.stowbook-partial-")
                        : name.startsWith(datatools::kBackupStagingPrefix) &&
                              hiddenAndAll(box.out() + "/" + name).join(' ').contains(".stowbook-partial-");
    })) << left.join(", ").toStdString();
    ASSERT_EQ(inChild([&] {
                withoutMarks();
                const datatools::BackupResult r = datatools::makeBackup(backupOf(box, archive));
                std::fprintf(stderr, "%s%s\n", qPrintable(r.message), qPrintable(r.leftoversNote));
                return r.ok && r.leftoversNote.isEmpty() ? 0 : 1;
              }),
              0);
    EXPECT_EQ(hiddenAndAll(box.out()), QStringList{"backup.zip"});
    QStringList dataAfter = dataBefore;
    if (!dataAfter.contains(datatools::kBackupLogName)) dataAfter << datatools::kBackupLogName;
    dataAfter.sort();
    QStringList dataNow = hiddenAndAll(box.data());
    dataNow.sort();
    EXPECT_EQ(dataNow, dataAfter);
  }
}

// A drive that refuses a write the backup needs (a user-space FAT driver refuses to go back
// within a file, which libzip does for each entry) is told before the database is copied, in
// words that say what it refused and the way on; nothing is left there.
TEST(BackupDrives, ADriveThatRefusesWhatABackupNeedsIsNamedWithTheWayOn) {
  struct Case {
    const char* what;
    long call;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"no going back", SYS_lseek, "go back within a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    const QString archive = box.out() + "/backup.zip";
    const int code = inChild([&] {
      testchild::failCalls(c.call, EPERM);
      const datatools::BackupResult r = datatools::makeBackup(backupOf(box, archive));
      std::fprintf(stderr, "%s\n", qPrintable(r.message));
      if (r.ok) return 10;
      if (!r.message.contains(c.said) || !r.message.contains("Operation not permitted")) return 11;
      if (!r.message.contains("another drive") || !r.message.contains(platform::nativePath(archive))) return 12;
      return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(hiddenAndAll(box.out()).isEmpty()) << hiddenAndAll(box.out()).join(", ").toStdString();
    EXPECT_FALSE(QFile::exists(box.data() + "/backup.log"));
  }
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

// A write of the preferences or of backup.log killed once its temporary was whole leaves that
// temporary beside the file for good, unless the file's next write takes it; the user's files
// that only look like one (an earlier version's temporary's shape among them) stay.
TEST(BackupRecovery, WhatAKilledWriteOfThePreferencesOrTheLogLeftGoesWithTheirNextWrite) {
  Sandbox box;
  if (!killedwrite::userAttributesWork(box.root())) GTEST_SKIP() << "no attributes of users here: leftovers are kept";
  struct Case {
    const char* what;
    QString file;
    std::function<bool()> write;
  };
  const std::vector<Case> cases = {
      {"the preferences", box.prefsFile(),
       [&] { return app::writePrefsFileAt(platform::parentFolder(box.prefsFile()), box.data(), false); }},
      {"backup.log", box.data() + "/" + datatools::kBackupLogName,
       [&] { return datatools::makeBackup(backupOf(box, box.out() + "/backup.zip")).ok; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString leftover = killedwrite::leftoverOf(c.file);
    ASSERT_FALSE(leftover.isEmpty());
    const QStringList users = {".qOgTEs", ".qOgTE1", ".qOgTEsX", ".old", ".AbCdE", ".BackUp"};
    for (const QString& end : users) writeFile(c.file + end, "mine");
    ASSERT_TRUE(c.write());
    EXPECT_FALSE(QFileInfo::exists(leftover));
    for (const QString& end : users) EXPECT_EQ(readFile(c.file + end), "mine") << end.toStdString();
    EXPECT_NE(readFile(c.file), "<missing>");
  }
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

// The sandbox backup's entries in the order they move into the target, the database last;
// step n + 1 is the final sync.
const QStringList kMoves = {"customization.pref", "docs", "photos", "stowbook-backup.pref", "stowbook.sqlite"};

// A restore in a child process that is killed (SIGKILL, as by a power cut) at step. earlier:
// its journal is an earlier version's (entries by device, inode and state).
int restoreKilledAt(int step, const datatools::RestoreRequest& request, bool earlier = false) {
  return inChild([&] {
    datatools::setEarlierRestoreJournals(earlier);
    datatools::setRestoreMoveHook([step](int at) {
      if (at == step) ::raise(SIGKILL);
      return true;
    });
    datatools::restoreArchive(request);
    return 1;
  });
}

// What a target holds after a restore beside what it held before: the restored part.
Tree withoutWhatWasThere(Tree after, const Tree& before) {
  for (const auto& [path, bytes] : before) {
    EXPECT_EQ(after[path], bytes) << path.toStdString();
    after.erase(path);
  }
  return after;
}

TEST(RestoreRecovery, ARestoreKilledAtAnyMoveOrAtTheSyncIsFinishedOrUndoneByTheRetry) {
  Sandbox box;
  const QString archive = backUp(box);
  const QString reference = box.root() + "/reference";
  ASSERT_TRUE(datatools::restoreArchive(restoreOf(box, archive, reference)).ok);
  const Tree expected = snapshot(reference);
  struct Kind {
    const char* what;
    std::function<void(const QString& target)> prepare;
  };
  const std::vector<Kind> kinds = {
      {"new", [](const QString&) {}},
      {"empty", [](const QString& target) { QDir().mkpath(target); }},
      {"holding the user's files",
       [](const QString& target) {
         writeFile(target + "/mine.txt", "mine");
         writeFile(target + "/.notes/keep.txt", "keep");
       }},
  };
  for (size_t k = 0; k < kinds.size(); ++k) {
    // Step 0: the journal is written, nothing is unpacked yet.
    for (int step = 0; step <= kMoves.size() + 1; ++step) {
      SCOPED_TRACE(QStringLiteral("%1 target, killed at step %2").arg(kinds[k].what).arg(step).toStdString());
      const QString target = box.root() + QStringLiteral("/target-%1-%2").arg(k).arg(step);
      kinds[k].prepare(target);
      const Tree before = snapshot(target);
      const datatools::RestoreRequest request = restoreOf(box, archive, target);
      ASSERT_EQ(restoreKilledAt(step, request), 128 + SIGKILL);
      // The kill leaves the moves done so far; the database moves last, so a target without
      // it was never a data folder.
      for (int i = 0; i < kMoves.size(); ++i)
        EXPECT_EQ(QFile::exists(target + "/" + kMoves[i]), i < step - 1) << kMoves[i].toStdString();
      // The window takes the folder again, and the retry ends with the archive's content.
      EXPECT_EQ(datatools::restoreTargetProblem(target, box.data()), QString());
      const datatools::RestoreResult r = datatools::restoreArchive(request);
      ASSERT_TRUE(r.ok) << r.message.toStdString();
      EXPECT_EQ(r.files, 10);
      EXPECT_EQ(r.dataFolder, target);
      EXPECT_EQ(withoutWhatWasThere(snapshot(target), before), expected);
    }
  }
}

TEST(RestoreRecovery, AnUndoKilledHalfWayIsTakenUpByTheNextRetry) {
  Sandbox box;
  const QString archive = backUp(box);
  writeFile(box.target() + "/mine.txt", "mine");
  const Tree before = snapshot(box.target());
  const datatools::RestoreRequest request = restoreOf(box, archive, box.target());
  ASSERT_EQ(restoreKilledAt(5, request), 128 + SIGKILL);
  // The retry undoes the four moves from the last; it is killed at the third of them.
  ASSERT_EQ(inChild([&] {
              datatools::setRestoreRecoveryHook([](int move) {
                if (move == 3) ::raise(SIGKILL);
              });
              datatools::restoreArchive(request);
              return 1;
            }),
            128 + SIGKILL);
  EXPECT_FALSE(QFile::exists(box.target() + "/stowbook-backup.pref"));
  EXPECT_TRUE(QFile::exists(box.target() + "/docs"));
  const datatools::RestoreResult r = datatools::restoreArchive(request);
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  const QString reference = box.root() + "/reference";
  ASSERT_TRUE(datatools::restoreArchive(restoreOf(box, archive, reference)).ok);
  EXPECT_EQ(withoutWhatWasThere(snapshot(box.target()), before), snapshot(reference));
}

TEST(RestoreRecovery, AfterAKilledRestoreAnotherBackupIsRestoredUnlessTheDatabaseHadMovedIn) {
  Sandbox box;
  const QString first = backUp(box);
  writeFile(box.data() + "/photos/99-1.jpg", noise(4000, 7));
  const QString second = backUp(box, "second.zip");
  const QString reference = box.root() + "/reference";
  for (const auto& [name, archive] : {std::pair{"first", first}, std::pair{"second", second}}) {
    ASSERT_TRUE(datatools::restoreArchive(restoreOf(box, archive, reference + "-" + name)).ok);
  }

  // Undone: the other backup comes in whole.
  const QString undone = box.root() + "/undone";
  ASSERT_EQ(restoreKilledAt(3, restoreOf(box, first, undone)), 128 + SIGKILL);
  datatools::RestoreResult r = datatools::restoreArchive(restoreOf(box, second, undone));
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_EQ(snapshot(undone), snapshot(reference + "-second"));

  // Finished: the first backup is in place, so another backup is refused with what the folder
  // holds and how to finish it, and the restore stays known as done; the same backup, even
  // from a copy elsewhere, is taken as done.
  for (const QString& retried : {second, box.root() + "/copy.zip"}) {
    SCOPED_TRACE(retried.toStdString());
    const QString finished = box.root() + "/finished-" + QFileInfo(retried).baseName();
    ASSERT_EQ(restoreKilledAt(kMoves.size() + 1, restoreOf(box, first, finished)), 128 + SIGKILL);
    if (retried != second) {
      ASSERT_TRUE(QFile::copy(first, retried));
    }
    r = datatools::restoreArchive(restoreOf(box, retried, finished));
    EXPECT_EQ(r.ok, retried != second) << r.message.toStdString();
    if (!r.ok) {
      EXPECT_EQ(r.message.toStdString(),
                ("Sorry..." + platform::nativePath(finished) +
                 " holds a restore of another backup file that was cut short. Restoring that backup file into it "
                 "again finishes that restore; or choose another folder for this one.")
                    .toStdString());
      EXPECT_EQ(datatools::stagingCandidates(finished, datatools::kRestoreStagingPrefix).size(), 1u);
      r = datatools::restoreArchive(restoreOf(box, first, finished));
      EXPECT_TRUE(r.ok) << r.message.toStdString();
    }
    EXPECT_EQ(snapshot(finished), snapshot(reference + "-first"));
  }
}

// Folders named like the restore's staging are removed only when the program can tell they are
// its own: a journal it reads, or nothing but the start of one in a folder only the user may
// open. The user's look-alikes stay, with a refused restore too, and so does what earlier
// versions unpacked, which bears no mark of the program's.
TEST(RestoreRecovery, OnlyTheProgramsOwnLeftoversGoBesideAndInsideTheTarget) {
  Sandbox box;
  const QString archive = backUp(box);
  const QString noDatabase = box.out() + "/no-database.zip";
  writeArchive(noDatabase, {{"photos/1-1.jpg", "jpeg"}});
  const QString target = box.root() + "/new";
  const Tree users = {
      {".new.restore-mydata", "/"},
      {".new.restore-mydata/keep.txt", "keep"},
      {".new.restore-Photos", "/"},
      {".new.restore-Photos/photos", "/"},
      {".new.restore-Photos/photos/1.jpg", "mine"},
      {".new.restore-Photos/album.txt", "album"},
      {"new", "/"},
      {"new/.stowbook-restore-abc123", "/"},
      {"new/.stowbook-restore-abc123/keep.txt", "keep"},
      {"new/.stowbook-restore-Notes1", "/"},
      {"new/.stowbook-restore-Notes1/journal", "my own journal"},
      {"new/.stowbook-restore-Files1", "/"},
      {"new/.stowbook-restore-Files1/files", "/"},
      {"new/.stowbook-restore-Files1/files/a.txt", "a"},
      {"new/.stowbook-restore-Photos", "/"},
      {"new/.stowbook-restore-Photos/photos", "/"},
      {"new/.stowbook-restore-Photos/photos/holiday.jpg", "holiday"},
      {"new/.stowbook-restore-MyDocs", "/"},
      {"new/.stowbook-restore-MyDocs/docs", "/"},
      {"new/.stowbook-restore-MyDocs/docs/will.pdf", "will"},
      {".new.restore-mydata/docs", "/"},
      {".new.restore-mydata/docs/important.pdf", "important"},
      {"new/.stowbook-restore-Empty2", "/"},
      {"new/.stowbook-restore-Notes2", "/"},
      {"new/.stowbook-restore-Notes2/journal.txt", "notes"},
      {".new.restore-Ab12Cd", "/"},
      {".new.restore-Ab12Cd/stowbook.sqlite", "copy"},
      {".new.restore-Ab12Cd/photos", "/"},
      {".new.restore-Ab12Cd/photos/1.jpg", "copy"},
      {"new/.stowbook-restore-Old123", "/"},
      {"new/.stowbook-restore-Old123/stowbook.sqlite", "copy"},
      {"new/.stowbook-restore-Old123/photos", "/"},
      {"new/.stowbook-restore-Old123/photos/1.jpg", "copy"},
  };
  for (const auto& [path, bytes] : users) {
    if (bytes == "/")
      QDir().mkpath(box.root() + "/" + path);
    else
      writeFile(box.root() + "/" + path, bytes);
  }
  // An empty look-alike anyone may open is not one mkdtemp made.
  ASSERT_TRUE(QFile::setPermissions(target + "/.stowbook-restore-Empty2",
                                    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                        QFileDevice::ReadOther | QFileDevice::ExeOther));
  // The program's: staging folders whose restore was killed before its journal was written
  // (made as mkdtemp makes them, for this user only), one with the journal's first bytes.
  for (const QString& name : {QStringLiteral("Empty1"), QStringLiteral("Start1")}) {
    const QString folder = target + "/.stowbook-restore-" + name;
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));
  }
  writeFile(target + "/.stowbook-restore-Start1/journal.aBcDeF", "Stowbook rest");

  auto usersStay = [&] {
    const Tree now = snapshot(box.root());
    for (const auto& [path, bytes] : users) {
      const auto it = now.find(path);
      EXPECT_TRUE(it != now.end() && it->second == bytes) << path.toStdString();
    }
  };
  const datatools::RestoreResult refused = datatools::restoreArchive(restoreOf(box, noDatabase, target));
  EXPECT_FALSE(refused.ok);
  usersStay();
  const datatools::RestoreResult r = datatools::restoreArchive(restoreOf(box, archive, target));
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  usersStay();
  EXPECT_FALSE(QFile::exists(target + "/.stowbook-restore-Empty1"));
  EXPECT_FALSE(QFile::exists(target + "/.stowbook-restore-Start1"));
  EXPECT_EQ(hiddenAndAll(target),
            QStringList({".stowbook-restore-Empty2", ".stowbook-restore-Files1", ".stowbook-restore-MyDocs",
                         ".stowbook-restore-Notes1", ".stowbook-restore-Notes2", ".stowbook-restore-Old123",
                         ".stowbook-restore-Photos", ".stowbook-restore-abc123", "customization.pref", "docs",
                         "photos", "stowbook-backup.pref", "stowbook.sqlite"}));
}

// A journal is the program's only when each of its moves names one plain entry of the target:
// a look-alike whose journal moves "..", "." or a name a NUL cuts short is someone else's and
// stays, and the restore goes on beside it.
TEST(RestoreRecovery, AJournalWhoseMovesLeaveTheTargetIsNotTheProgramsOwn) {
  Sandbox box;
  const QString archive = backUp(box);
  const QString target = box.root() + "/new";
  const QByteArray head = "Stowbook restore journal 1\ntarget x\nmade 0\narchive 1:ab\nfiles 1\n";
  const std::pair<QString, QByteArray> forged[] = {
      {"Dots12", "move 1 2 ..\n"},
      {"Dot123", "move 1 2 .\n"},
      {"Nul123", "move 1 2 stowbook.sqlite%00x\n"},
  };
  for (const auto& [name, move] : forged) {
    const QString folder = target + "/.stowbook-restore-" + name;
    QDir().mkpath(folder + "/files");
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    writeFile(folder + "/journal", head + move);
  }
  const datatools::RestoreResult r = datatools::restoreArchive(restoreOf(box, archive, target));
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  for (const auto& [name, move] : forged) {
    QFile journal(target + "/.stowbook-restore-" + name + "/journal");
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly)) << name.toStdString();
    EXPECT_EQ(journal.readAll(), head + move);
  }
}

// The folder a killed restore had made goes with the undo, also when the retry is refused.
TEST(RestoreRecovery, AFolderTheUndoneRestoreHadMadeGoesWhenTheRetryIsRefused) {
  Sandbox box;
  const QString archive = backUp(box);
  const QString fresh = box.root() + "/fresh";
  ASSERT_EQ(restoreKilledAt(3, restoreOf(box, archive, fresh)), 128 + SIGKILL);
  ASSERT_TRUE(QFileInfo(fresh).isDir());
  const QString damaged = box.out() + "/damaged.zip";
  writeFile(damaged, "not an archive");
  EXPECT_FALSE(datatools::restoreArchive(restoreOf(box, damaged, fresh)).ok);
  EXPECT_FALSE(QFile::exists(fresh));
}

// Starts the program as a user would, with the preferences in a folder of the test's; the
// program's settings go back to their defaults when the test ends.
class StartedProgram {
 public:
  ~StartedProgram() { Module1::initModule(); }
  // Gives the folder the start opened.
  QString start(const QString& prefsFolder) {
    platform::Database db;
    app::runStartupDecision(db, {QString(), prefsFolder});
    db.close();
    return datatools::canonicalPath(Module1::gDataFolder);
  }
};

// After its last move the restore names the folder in the preferences, then removes its
// staging folder. Killed at any moment there, a start and (when the preferences still name
// the old folder) a retry, as the user would do them, end with the folder in use, holding
// exactly the archive and nothing of the program's.
TEST(RestoreRecovery, AKillWhileTheRestoreEndsIsSettledByTheStartOrTheRetry) {
  Sandbox box;
  platform::FakeDialogs dialogs;
  StartedProgram program;
  const QString archive = backUp(box);
  const QString reference = box.root() + "/reference";
  ASSERT_TRUE(datatools::restoreArchive(restoreOf(box, archive, reference)).ok);
  const Tree expected = snapshot(reference);
  const QString prefsFolder = box.root() + "/prefs";
  const auto namingInPreferences = [&](datatools::RestoreRequest request) {
    request.adopt = [&](const QString& folder) { return app::writePrefsFileAt(prefsFolder, folder, false); };
    return request;
  };
  // Moment 0: before the preferences are written; 1: just after; from 2 on: before each
  // removal of the staging folder's parts (its unpacked files' folder, its journal, itself).
  int moments = 0;
  for (int moment = 0;; ++moment) {
    SCOPED_TRACE("killed at moment " + std::to_string(moment));
    const QString target = box.root() + QStringLiteral("/target-%1").arg(moment);
    ASSERT_TRUE(app::writePrefsFileAt(prefsFolder, box.data(), false));
    const datatools::RestoreRequest request = namingInPreferences(restoreOf(box, archive, target));
    const int code = inChild([&] {
      datatools::setRestoreMoveHook([&](int step) {
        if (moment == 0 && step == kMoves.size() + 2) ::raise(SIGKILL);
        return true;
      });
      int removals = 0;
      datatools::setStagingRemovalHook([&](const QByteArray&) {
        if (moment >= 2 && ++removals == moment - 1) ::raise(SIGKILL);
        return true;
      });
      datatools::RestoreRequest killed = request;
      killed.adopt = [&](const QString& folder) {
        const bool ok = request.adopt(folder);
        if (moment == 1) ::raise(SIGKILL);
        return ok;
      };
      return datatools::restoreArchive(killed).ok ? 0 : 1;
    });
    if (code == 0) break;
    ASSERT_EQ(code, 128 + SIGKILL);
    ++moments;
    const QString opened = datatools::canonicalPath(target);
    if (program.start(prefsFolder) != opened) {
      // The old folder is open: the user restores again, with the same backup.
      datatools::RestoreRequest retry = request;
      retry.currentDataFolder = Module1::gDataFolder;
      const datatools::RestoreResult r = datatools::restoreArchive(retry);
      ASSERT_TRUE(r.ok) << r.message.toStdString();
      EXPECT_TRUE(r.adopted);
      EXPECT_EQ(program.start(prefsFolder), opened);
    }
    EXPECT_TRUE(dialogs.notices().isEmpty()) << dialogs.notices().join(" / ").toStdString();
    EXPECT_EQ(snapshot(target), expected);
  }
  datatools::setStagingRemovalHook({});
  EXPECT_EQ(moments, 5);
}

// A kill leaves some of the archive's entries in the target; what the user then adds or
// changes there is theirs. The retry takes back only what is still as it was moved, leaves
// the rest where it is and names it; a finished restore keeps the user's additions too.
TEST(RestoreRecovery, TheUndoNeverTakesWhatTheUserAddedOrChangedAfterTheKill) {
  Sandbox box;
  const QString archive = backUp(box);
  const QByteArray photo = noise(5000, 11);
  const QByteArray letter = "Dear all,";
  for (int step = 1; step <= kMoves.size() + 1; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    const QString target = box.root() + QStringLiteral("/target-%1").arg(step);
    const datatools::RestoreRequest request = restoreOf(box, archive, target);
    ASSERT_EQ(restoreKilledAt(step, request), 128 + SIGKILL);
    Tree users;
    if (QFileInfo(target + "/photos").isDir()) users["photos/my-new-photo.jpg"] = photo;
    if (QFileInfo(target + "/docs").isDir()) users["docs/letter.pdf"] = letter;
    for (const auto& [path, bytes] : users) writeFile(target + "/" + path, bytes);
    const datatools::RestoreResult r = datatools::restoreArchive(request);
    const Tree after = snapshot(target);
    for (const auto& [path, bytes] : users) {
      const auto it = after.find(path);
      EXPECT_TRUE(it != after.end() && it->second == bytes) << path.toStdString();
    }
    // Killed at the sync the database was in: that restore is finished, with the user's files.
    EXPECT_EQ(r.ok, step == kMoves.size() + 1 || users.empty()) << r.message.toStdString();
    if (!r.ok) {
      for (const auto& [path, bytes] : users) {
        const QString top = path.section(u'/', 0, 0);
        EXPECT_TRUE(r.message.contains(u'"' + top + u'"')) << r.message.toStdString();
      }
      EXPECT_TRUE(r.message.contains(platform::nativePath(target))) << r.message.toStdString();
      // What was taken back is gone, with the staging folder; the rest is where it was.
      EXPECT_FALSE(QFile::exists(target + "/customization.pref"));
      EXPECT_EQ(hiddenAndAll(target).size(), users.size()) << hiddenAndAll(target).join(", ").toStdString();
    }
  }
}

// The retry knows an entry by its content: a caption file the user rewrote in place after the
// kill, or a new one at its name, is the user's; so is the photos folder once a photo in it is
// rewritten in place, its name and size kept; so, by its state, under an earlier version's
// journal, is a new one on the freed inode of the restore's.
TEST(RestoreRecovery, AnEntryOnTheSameInodeButChangedIsTheUsers) {
  Sandbox box;
  const QString archive = backUp(box);
  struct Case {
    const char* what;
    std::function<void(const QString& target)> change;
    bool earlier = false;
    // The kill's step and the entry the user changed: the caption file moves first, the
    // photos folder third.
    int step = 2;
    QString entry = "customization.pref";
    QString file = "customization.pref";
  };
  const auto readJournal = [](const QString& target) {
    const QStringList staging = datatools::stagingCandidates(target, datatools::kRestoreStagingPrefix);
    return staging.size() == 1 ? staging.first() + "/journal" : QString();
  };
  const std::vector<Case> cases = {
      {"rewritten in place, same size",
       [](const QString& target) {
         QByteArray bytes = readFile(target + "/customization.pref");
         bytes[0] = bytes[0] == 'X' ? 'Y' : 'X';
         QFile f(target + "/customization.pref");
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         f.write(bytes);
       }},
      {"grown, with its modification time set back",
       [](const QString& target) {
         const QByteArray path = QFile::encodeName(target + "/customization.pref");
         struct stat st {};
         ASSERT_EQ(::lstat(path.constData(), &st), 0);
         QFile f(target + "/customization.pref");
         ASSERT_TRUE(f.open(QIODevice::Append));
         ASSERT_EQ(f.write("My own caption\r\n"), 16);
         f.close();
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
       }},
      {"a new file on the freed inode",
       [&](const QString& target) {
         ASSERT_TRUE(QFile::remove(target + "/customization.pref"));
         writeFile(target + "/customization.pref", "My captions\r\n");
         // The file system may hand the freed inode to the new file; the journal is made to
         // say it did.
         struct stat st {};
         ASSERT_EQ(::lstat(QFile::encodeName(target + "/customization.pref").constData(), &st), 0);
         const QString journal = readJournal(target);
         QByteArray text = readFile(journal);
         const QRegularExpression line("\nmove (\\d+) (\\d+) (\\S+) customization.pref\n");
         const QRegularExpressionMatch m = line.match(QString::fromLatin1(text));
         ASSERT_TRUE(m.hasMatch()) << text.toStdString();
         text.replace(m.captured(0).toLatin1(), QStringLiteral("\nmove %1 %2 %3 customization.pref\n")
                                                   .arg(m.captured(1)).arg(quint64(st.st_ino)).arg(m.captured(3))
                                                   .toLatin1());
         writeFile(journal, text);
       },
       true},
      {"a new file of the user's at its name",
       [](const QString& target) {
         ASSERT_TRUE(QFile::remove(target + "/customization.pref"));
         writeFile(target + "/customization.pref", "My captions\r\n");
       }},
      {"a photo in the moved photos folder rewritten in place, same name and size",
       [](const QString& target) {
         QByteArray bytes = readFile(target + "/photos/7-1.jpg");
         ASSERT_FALSE(bytes.isEmpty());
         bytes[100] = static_cast<char>(~bytes[100]);
         QFile f(target + "/photos/7-1.jpg");
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         ASSERT_EQ(f.write(bytes), bytes.size());
       },
       false, 4, "photos", "photos/7-1.jpg"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const QString target = box.root() + QStringLiteral("/target-%1").arg(i);
    const datatools::RestoreRequest request = restoreOf(box, archive, target);
    ASSERT_EQ(restoreKilledAt(c.step, request, c.earlier), 128 + SIGKILL);
    c.change(target);
    const QByteArray users = readFile(target + "/" + c.file);
    const datatools::RestoreResult r = datatools::restoreArchive(request);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains(u'"' + c.entry + u'"')) << r.message.toStdString();
    EXPECT_EQ(hiddenAndAll(target), QStringList({c.entry}));
    EXPECT_EQ(readFile(target + "/" + c.file), users);
    // Moved out of the way, the next retry restores the backup.
    ASSERT_TRUE(QFile::rename(target + "/" + c.entry, box.root() + QStringLiteral("/mine-%1").arg(i)));
    EXPECT_TRUE(datatools::restoreArchive(request).ok);
  }
}

// Where a rename cannot refuse a taken name the restore's files move by copy (new inodes; on
// a drive like a user-space FAT one with neither unnamed files nor links, under marked names),
// and a drive may come back under another device number. Killed at every change from its
// first move to the preferences' write, into a folder of the user's own (and a new one), the
// retry on that same drive always ends with the backup restored and named in the preferences,
// the user's files as they were and nothing of the program's left.
TEST(RestoreRecovery, KilledAtEveryChangeWhereRenamesCannotRefuseOrTheDriveIsRenumberedTheRetryFinishes) {
  Sandbox box;
  const QString archive = backUp(box);
  const QString reference = box.root() + "/reference";
  ASSERT_TRUE(datatools::restoreArchive(restoreOf(box, archive, reference)).ok);
  const Tree expected = snapshot(reference);
  const QString prefsFolder = box.root() + "/prefs";
  enum class Drive { RenamesCannotRefuse, NoRefusalLinksOrUnnamedFiles, NoRefusalOrUnnamedFiles, Renumbered };
  struct Kind {
    const char* what;
    Drive drive;
  };
  const Kind drives[] = {
      {"renames cannot refuse", Drive::RenamesCannotRefuse},
      {"renames cannot refuse, no links, no unnamed files", Drive::NoRefusalLinksOrUnnamedFiles},
      // Copies are placed by a link, then their marked names go: a kill between leaves both
      // names, and the marked one goes when the retry finishes.
      {"renames cannot refuse, no unnamed files", Drive::NoRefusalOrUnnamedFiles},
      {"the drive back under another number", Drive::Renumbered},
  };
  // The same drive for the killed run and the retry.
  const auto asOnTheDrive = [](Drive drive) {
    if (drive == Drive::Renumbered) return;
    testchild::failCalls(SYS_renameat2, EINVAL);
    if (drive == Drive::NoRefusalLinksOrUnnamedFiles) {
      testchild::failCalls(SYS_linkat, EPERM);
      testchild::failCalls(SYS_link, EPERM);
    }
    if (drive != Drive::RenamesCannotRefuse) platform::setUnnamedTemporariesAllowed(false);
  };
  int kills = 0;
  for (const Kind& d : drives) {
    for (const bool usersFolder : {true, false}) {
      // A new folder once: it differs from the user's in what the undo may take, not in moves.
      if (!usersFolder && d.drive != Drive::RenamesCannotRefuse) continue;
      int n = 1;
      for (;; ++n) {
        SCOPED_TRACE(QStringLiteral("%1, %2, killed at change %3")
                         .arg(d.what, usersFolder ? "into the user's folder" : "into a new folder")
                         .arg(n)
                         .toStdString());
        const QString target = box.root() + QStringLiteral("/t%1-%2-%3").arg(int(d.drive)).arg(usersFolder).arg(n);
        if (usersFolder) {
          writeFile(target + "/mine.txt", "mine");
          writeFile(target + "/photos-of-mine/1.jpg", noise(3000, 5));
        }
        const Tree before = snapshot(target);
        ASSERT_TRUE(app::writePrefsFileAt(prefsFolder, box.data(), false));
        datatools::RestoreRequest request = restoreOf(box, archive, target);
        request.adopt = [&](const QString& folder) { return app::writePrefsFileAt(prefsFolder, folder, false); };
        const bool killed = testchild::killedAtChange(
            n,
            [&] {
              asOnTheDrive(d.drive);
              datatools::setRestoreMoveHook([](int step) {
                if (step == 1) testchild::startCounting();
                return true;
              });
              return datatools::restoreArchive(request).ok ? 0 : 1;
            },
            QFile::encodeName(box.root()).toStdString());
        if (!killed) break;
        ++kills;
        const int retried = inChild([&] {
          asOnTheDrive(d.drive);
          if (d.drive == Drive::Renumbered) datatools::setRestoreDeviceShift(1000);
          const datatools::RestoreResult r = datatools::restoreArchive(request);
          if (!r.ok) std::fprintf(stderr, "%s\n", qPrintable(r.message));
          return r.ok && r.adopted ? 0 : 1;
        });
        ASSERT_EQ(retried, 0);
        EXPECT_EQ(withoutWhatWasThere(snapshot(target), before), expected);
        const std::optional<app::PrefsFileContent> prefs = app::readPrefsFile(prefsFolder + "/stowbook.pref");
        ASSERT_TRUE(prefs.has_value());
        EXPECT_EQ(datatools::canonicalPath(prefs->dataPath), datatools::canonicalPath(target));
      }
      EXPECT_GT(n, 10) << d.what;
    }
  }
  EXPECT_GT(kills, 100);
}

// An earlier version's journal knew its entries by device and inode: with the drive back under
// another number, a restore it left cut short is still undone or finished by the retry.
TEST(RestoreRecovery, AnEarlierVersionsCutRestoreIsSettledWithTheDriveUnderAnotherNumber) {
  Sandbox box;
  const QString archive = backUp(box);
  const QString reference = box.root() + "/reference";
  ASSERT_TRUE(datatools::restoreArchive(restoreOf(box, archive, reference)).ok);
  const Tree expected = snapshot(reference);
  for (int step = 2; step <= kMoves.size() + 1; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    const QString target = box.root() + QStringLiteral("/target-%1").arg(step);
    const datatools::RestoreRequest request = restoreOf(box, archive, target);
    ASSERT_EQ(restoreKilledAt(step, request, true), 128 + SIGKILL);
    datatools::setRestoreDeviceShift(1000);
    const datatools::RestoreResult r = datatools::restoreArchive(request);
    datatools::setRestoreDeviceShift(0);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(snapshot(target), expected);
  }
}

// A drive that keeps no modes (NTFS or FAT through FUSE) shows every folder open to all, the
// restore's staging folder too: its journal alone tells it the program's, and the retry
// finishes or undoes the restore cut short there.
TEST(RestoreRecovery, ACutRestoreIsSettledWhereTheDriveShowsEveryFolderOpenToAll) {
  Sandbox box;
  const QString archive = backUp(box);
  const QString reference = box.root() + "/reference";
  ASSERT_TRUE(datatools::restoreArchive(restoreOf(box, archive, reference)).ok);
  const Tree expected = snapshot(reference);
  for (int step = 0; step <= kMoves.size() + 1; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    const QString target = box.root() + QStringLiteral("/target-%1").arg(step);
    const datatools::RestoreRequest request = restoreOf(box, archive, target);
    ASSERT_EQ(restoreKilledAt(step, request), 128 + SIGKILL);
    const QStringList staging = datatools::stagingCandidates(target, datatools::kRestoreStagingPrefix);
    ASSERT_EQ(staging.size(), 1);
    ASSERT_EQ(::chmod(QFile::encodeName(staging.first()).constData(), 0777), 0);
    const datatools::RestoreResult r = datatools::restoreArchive(request);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(snapshot(target), expected);
  }
  // Killed as the staging folder itself goes, its journal gone: left empty.
  const QString target = box.root() + "/emptied";
  const datatools::RestoreRequest request = restoreOf(box, archive, target);
  ASSERT_EQ(inChild([&] {
              datatools::setStagingRemovalHook([](const QByteArray& path) {
                if (path.contains(datatools::kRestoreStagingPrefix.toUtf8()) && !path.contains("/files") &&
                    !path.endsWith("/journal"))
                  ::raise(SIGKILL);
                return true;
              });
              datatools::restoreArchive(request);
              return 1;
            }),
            128 + SIGKILL);
  const QStringList staging = datatools::stagingCandidates(target, datatools::kRestoreStagingPrefix);
  ASSERT_EQ(staging.size(), 1);
  ASSERT_TRUE(hiddenAndAll(staging.first()).isEmpty());
  ASSERT_EQ(::chmod(QFile::encodeName(staging.first()).constData(), 0777), 0);
  EXPECT_EQ(datatools::restoreTargetProblem(target, box.data()), QString());
  const datatools::RestoreResult r = datatools::restoreArchive(request);
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_EQ(snapshot(target), expected);
}

// A restore or a backup killed as its first journal takes its name (between the safe writer's
// link and rename, or, without unnamed files, between its write and rename) leaves a staging
// folder holding that journal under its temporary name alone: the next restore there, or the
// next start with the folder in use, removes it; the user's look-alikes stay.
TEST(RestoreRecovery, AStagingFolderKilledAsItsFirstJournalTookItsNameGoes) {
  Sandbox box;
  const QString archive = backUp(box);
  struct Case {
    const char* what;
    bool named;     // no unnamed files: the journal is written under its temporary's name
    bool byStart;   // removed by the start with the folder in use, else by the next restore
  };
  const Case cases[] = {
      {"linked, by the next restore", false, false},
      {"named from the start, by the next restore", true, false},
      {"linked, by the start", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString target = box.root() + QStringLiteral("/target-%1-%2").arg(c.named).arg(c.byStart);
    writeFile(target + "/mine.txt", "mine");
    // The user's own look-alike: the temporary's name, holding text of theirs.
    const QString lookAlike = target + "/.stowbook-restore-Mine12";
    writeFile(lookAlike + "/.journal.stowbook-partial-0123456789abcdef", "Stowbook restore journal 2\nmy own notes");
    ASSERT_TRUE(QFile::setPermissions(lookAlike, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const datatools::RestoreRequest request = restoreOf(box, archive, target);
    ASSERT_EQ(inChild([&] {
                platform::setUnnamedTemporariesAllowed(!c.named);
                platform::setWholeFileWriteHook([&](platform::WriteStep step) {
                  if (step == (c.named ? platform::WriteStep::Synced : platform::WriteStep::Linked)) ::raise(SIGKILL);
                });
                datatools::restoreArchive(request);
                return 1;
              }),
              128 + SIGKILL);
    const QStringList left = datatools::stagingCandidates(target, datatools::kRestoreStagingPrefix);
    ASSERT_EQ(left.size(), 2);
    const QString staging = left.first() == lookAlike ? left.last() : left.first();
    const QStringList held = hiddenAndAll(staging);
    ASSERT_EQ(held.size(), 1);
    EXPECT_TRUE(held.first().startsWith(".journal.stowbook-partial-")) << held.first().toStdString();
    if (c.byStart) {
      datatools::settleRestoreLeftovers(target);
    } else {
      const datatools::RestoreResult r = datatools::restoreArchive(request);
      ASSERT_TRUE(r.ok) << r.message.toStdString();
    }
    EXPECT_EQ(datatools::stagingCandidates(target, datatools::kRestoreStagingPrefix), QStringList{lookAlike});
    EXPECT_EQ(readFile(lookAlike + "/.journal.stowbook-partial-0123456789abcdef"),
              "Stowbook restore journal 2\nmy own notes");
    EXPECT_EQ(readFile(target + "/mine.txt"), "mine");
  }

  // The backup's journal, its title line alone, the same.
  const QString backups = box.root() + "/backups";
  QDir().mkpath(backups);
  ASSERT_EQ(inChild([&] {
              platform::setWholeFileWriteHook([](platform::WriteStep step) {
                if (step == platform::WriteStep::Linked) ::raise(SIGKILL);
              });
              datatools::makeBackup(backupOf(box, backups + "/backup.zip"));
              return 1;
            }),
            128 + SIGKILL);
  ASSERT_EQ(datatools::stagingCandidates(backups, datatools::kBackupStagingPrefix).size(), 1);
  ASSERT_TRUE(datatools::makeBackup(backupOf(box, backups + "/backup.zip")).ok);
  EXPECT_EQ(hiddenAndAll(backups), QStringList{"backup.zip"});
}

// A forged staging folder whose unpacked files' folder is a link out of the target: the
// recovery leaves it alone and moves nothing across the target's edge.
TEST(RestoreRecovery, ARecoveryNeverFollowsALinkOutOfTheTarget) {
  Sandbox box;
  const QString archive = backUp(box);
  const QString target = box.root() + "/target";
  const QString outside = box.root() + "/outside";
  QDir().mkpath(outside);
  ASSERT_EQ(restoreKilledAt(3, restoreOf(box, archive, target)), 128 + SIGKILL);
  const QStringList staging = datatools::stagingCandidates(target, datatools::kRestoreStagingPrefix);
  ASSERT_EQ(staging.size(), 1);
  std::error_code ec;
  std::filesystem::remove_all(QFile::encodeName(staging.first() + "/files").toStdString(), ec);
  ASSERT_TRUE(QFile::link(outside, staging.first() + "/files"));
  const Tree before = snapshot(box.root());
  EXPECT_FALSE(datatools::restoreArchive(restoreOf(box, archive, target)).ok);
  EXPECT_TRUE(snapshot(outside).empty());
  const Tree after = snapshot(box.root());
  for (const auto& [path, bytes] : before) EXPECT_EQ(after.count(path), 1u) << path.toStdString();
}

// A restore still running (its staging folder locked) is left alone: a second one into the
// same folder is refused and the first ends as it would have.
TEST(RestoreRecovery, ARestoreStillRunningIsLeftAloneAndTheSecondRefused) {
  Sandbox box;
  const QString archive = backUp(box);
  const QString target = box.root() + "/target";
  int ready[2];
  int go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    datatools::setRestoreMoveHook([&](int step) {
      if (step == 3) {
        char c = 'r';
        if (::write(ready[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(3);
      }
      return true;
    });
    ::_exit(datatools::restoreArchive(restoreOf(box, archive, target)).ok ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const Tree during = snapshot(target);
  const datatools::RestoreResult second = datatools::restoreArchive(restoreOf(box, archive, target));
  EXPECT_FALSE(second.ok);
  EXPECT_TRUE(second.message.contains("still under way")) << second.message.toStdString();
  EXPECT_EQ(snapshot(target), during);
  ASSERT_EQ(::write(go[1], &c, 1), 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const QString reference = box.root() + "/reference";
  ASSERT_TRUE(datatools::restoreArchive(restoreOf(box, archive, reference)).ok);
  EXPECT_EQ(snapshot(target), snapshot(reference));
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
}

// After the undo of a killed restore, a retry that fails once the archive is unpacked (no
// database in it, or a move that fails) removes the folder the killed restore had made.
TEST(RestoreRecovery, AfterAnUndoARetryFailingPastTheUnpackingRemovesTheFolderTheKilledOneMade) {
  Sandbox box;
  const QString archive = backUp(box);
  const QString noDatabase = box.out() + "/no-database.zip";
  writeArchive(noDatabase, {{"photos/1-1.jpg", "jpeg"}});
  for (const int failing : {-1, 2, 6}) {
    SCOPED_TRACE("failing at step " + std::to_string(failing));
    const QString fresh = box.root() + QStringLiteral("/fresh%1").arg(failing);
    ASSERT_EQ(restoreKilledAt(3, restoreOf(box, archive, fresh)), 128 + SIGKILL);
    ASSERT_TRUE(QFileInfo(fresh).isDir());
    datatools::setRestoreMoveHook([failing](int step) { return step != failing; });
    const datatools::RestoreResult r = datatools::restoreArchive(restoreOf(box, failing < 0 ? noDatabase : archive, fresh));
    datatools::setRestoreMoveHook({});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(QFile::exists(fresh));
  }
}

// The clean-up of an undone restore that cannot remove everything keeps the journal, so the
// rest is still known as the program's and goes with the next restore there.
TEST(RestoreRecovery, ACleanUpThatLeavesSomethingBehindKeepsTheJournal) {
  Sandbox box;
  const QString archive = backUp(box);
  const QString target = box.root() + "/target";
  ASSERT_EQ(restoreKilledAt(4, restoreOf(box, archive, target)), 128 + SIGKILL);
  datatools::setStagingRemovalHook([](const QByteArray& path) { return !path.endsWith("/files"); });
  const QString damaged = box.out() + "/damaged.zip";
  writeFile(damaged, "not an archive");
  EXPECT_FALSE(datatools::restoreArchive(restoreOf(box, damaged, target)).ok);
  datatools::setStagingRemovalHook({});
  const QStringList staging = datatools::stagingCandidates(target, datatools::kRestoreStagingPrefix);
  ASSERT_EQ(staging.size(), 1);
  EXPECT_TRUE(QFileInfo(staging.first() + "/journal").isFile());
  EXPECT_TRUE(QFileInfo(staging.first() + "/files/docs").isDir());
  const datatools::RestoreResult r = datatools::restoreArchive(restoreOf(box, archive, target));
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  const QString reference = box.root() + "/reference";
  ASSERT_TRUE(datatools::restoreArchive(restoreOf(box, archive, reference)).ok);
  EXPECT_EQ(snapshot(target), snapshot(reference));
}

TEST(RestoreRecovery, AMoveIntoPlaceThatFailsHalfWayLeavesTheTargetAsItWas) {
  Sandbox box;
  const QString archive = backUp(box);
  writeFile(box.target() + "/mine.txt", "mine");
  const QString fresh = box.root() + "/fresh";
  // Before unpacking, at the second move and at the final sync.
  for (const int failing : {0, 2, 6}) {
    for (const QString& target : {box.target(), fresh}) {
      SCOPED_TRACE(target.toStdString() + " failing at step " + std::to_string(failing));
      const Tree before = snapshot(box.root());
      datatools::setRestoreMoveHook([failing](int step) { return step != failing; });
      const datatools::RestoreResult r = datatools::restoreArchive(restoreOf(box, archive, target));
      datatools::setRestoreMoveHook({});
      EXPECT_FALSE(r.ok);
      EXPECT_TRUE(r.message.contains(target)) << r.message.toStdString();
      EXPECT_EQ(snapshot(box.root()), before);
    }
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
    EXPECT_EQ(hiddenAndAll(stick), QStringList({"customization.pref", "docs", "photos", "stowbook-backup.pref",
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

// A drive may report its size as a user-space FAT driver does, 0 blocks of which 0 are free:
// that is no figure to refuse by, and the restore goes on. A drive that reports its size is
// held to the free space the user may use, not what is kept for root.
int noSize(const char*, struct statvfs* out) {
  *out = {};
  return 0;
}
int nearlyFull(const char*, struct statvfs* out) {
  *out = {};
  out->f_bsize = out->f_frsize = 4096;
  out->f_blocks = 1000;
  out->f_bfree = out->f_bavail = 2;
  return 0;
}
// Most of the drive free, but kept for root: the user may write 8 KB of it.
int freeButKeptForRoot(const char*, struct statvfs* out) {
  *out = {};
  out->f_bsize = out->f_frsize = 4096;
  out->f_blocks = 100000;
  out->f_bfree = 90000;
  out->f_bavail = 2;
  return 0;
}

TEST(RestorePlaces, ADriveThatReportsNoSizeTakesTheRestoreAndOneThatReportsItsSpaceIsHeldToIt) {
  Sandbox box;
  const QString archive = backUp(box);
  const struct {
    const char* what;
    datatools::VolumeCall call;
    bool restored;
  } cases[] = {{"no size", noSize, true},
               {"8 KB free", nearlyFull, false},
               {"8 KB free to the user, 350 MB to root", freeButKeptForRoot, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString target = box.root() + "/stick-" + c.what;
    const datatools::ScopedVolumeCall drive(c.call);
    const datatools::RestoreResult r = datatools::restoreArchive(restoreOf(box, archive, target));
    EXPECT_EQ(r.ok, c.restored) << r.message.toStdString();
    if (!c.restored) {
      EXPECT_TRUE(r.message.contains("8.2 KB are free")) << r.message.toStdString();
      EXPECT_FALSE(QFile::exists(target));
    } else {
      EXPECT_EQ(dumpDatabase(target + "/stowbook.sqlite"), dumpDatabase(box.data() + "/stowbook.sqlite"));
    }
  }
}

// Needed and free space a hundred bytes apart: the message must not say the same size twice.
// A drive whose rename of a folder drops everything below it (a FAT drive through FUSE; here a
// tracer empties each folder as its plain rename begins, and renameat2 says EINVAL, as there)
// cannot take the restore's moves into place: the restore looks before it unpacks, writes
// nothing of the archive there, and says what the drive refused and the way on. Where the
// drive keeps a renamed folder's entries, the restore goes on.
TEST(RestorePlaces, ADriveThatCannotMoveAFolderWholeIsToldBeforeAnythingIsUnpacked) {
  Sandbox box;
  const QString archive = backUp(box);
  for (const bool drops : {true, false}) {
    SCOPED_TRACE(drops ? "renames drop a folder's entries" : "renames keep them");
    const QString target = box.root() + (drops ? "/stick" : "/disk");
    ASSERT_TRUE(QDir().mkpath(target));
    const std::string below = QFile::encodeName(QFileInfo(target).canonicalFilePath() + "/").toStdString();
    int dropped = 0;
    bool unpacked = false;
    const int code = testchild::tracedChanges(
        [&] {
          testchild::failCalls(SYS_renameat2, EINVAL);
          testchild::startCounting();
          const datatools::RestoreResult r = datatools::restoreArchive(restoreOf(box, archive, target));
          std::fprintf(stderr, "%s\n", qPrintable(r.message));
          if (r.ok) return drops ? 10 : 0;
          if (!drops) return 11;
          if (!r.message.contains("refused to move a folder") || !r.message.contains("Operation not supported") ||
              !r.message.contains("another drive") || !r.message.contains(platform::nativePath(target)))
            return 12;
          return 0;
        },
        [&](const testchild::Change& change) {
          if (change.path.rfind(below, 0) != 0) return;
          if (change.path.find(datatools::kRestoreStagingPrefix.toStdString()) != std::string::npos) unpacked = true;
          const bool rename = change.call == SYS_rename || change.call == SYS_renameat || change.call == SYS_renameat2;
          if (!drops || !rename || !QFileInfo(QString::fromStdString(change.path)).isDir()) return;
          ++dropped;
          for (const QString& name : hiddenAndAll(QString::fromStdString(change.path))) {
            std::error_code ec;
            std::filesystem::remove_all(QFile::encodeName(QString::fromStdString(change.path) + '/' + name).toStdString(), ec);
          }
        });
    EXPECT_EQ(code, 0);
    if (drops) {
      EXPECT_GT(dropped, 0);
      EXPECT_FALSE(unpacked);
      EXPECT_TRUE(hiddenAndAll(target).isEmpty()) << hiddenAndAll(target).join(", ").toStdString();
    } else {
      EXPECT_EQ(dumpDatabase(target + "/stowbook.sqlite"), dumpDatabase(box.data() + "/stowbook.sqlite"));
    }
  }
}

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
