// A restore seen from the start after it: the folder the restore reports is the one the
// next start opens, wherever the restore went and wherever the program is started from,
// also when the folder the backup was made from is gone (a new computer); a restore cut
// short (also by an earlier version) never has the start open another folder, nor takes
// what the user has since put in the folder.
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/SelfChild.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>

#include "BackupTestSupport.h"
#include "app/Module1.h"
#include "app/PrefsFile.h"
#include "app/Startup.h"
#include "datatools/BackupArchive.h"
#include "datatools/BackupPaths.h"
#include "datatools/DataRestore.h"
#include "datatools/RestoreArchive.h"
#include "datatools/StagingFolder.h"
#include "platform/Controls.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "support/AppWindows.h"
#include "support/ScopedEnv.h"

using namespace backuptest;

using testchild::inChild;

namespace {

// The process's working folder for the scope's lifetime.
class WorkingFolder {
 public:
  explicit WorkingFolder(const QString& folder) : old_(QDir::currentPath()) { EXPECT_TRUE(QDir::setCurrent(folder)); }
  ~WorkingFolder() { QDir::setCurrent(old_); }

 private:
  QString old_;
};

// A user's computer of its own: home with Documents and the application-data folder, the
// data folder in use (first set up, its preferences in the application-data folder) and the
// folder the program is started from.
class Computer {
 public:
  Computer()
      : home_(dir_.path() + "/home"),
        homeEnv_("HOME", QFile::encodeName(home_)),
        dataEnv_("XDG_DATA_HOME", QFile::encodeName(home_ + "/.local/share")),
        configEnv_("XDG_CONFIG_HOME", QFile::encodeName(home_ + "/.config")) {
    for (const QString& folder : {documents(), appData(), home_ + "/.config", work(), inUse()}) QDir().mkpath(folder);
    EXPECT_EQ(createDatabaseFile(inUse() + "/stowbook.sqlite", schemaStatements()), "OK");
    EXPECT_TRUE(app::writePrefsFileAt(appData(), inUse(), false));
  }
  QString home() const { return home_; }
  QString documents() const { return home_ + "/Documents"; }
  QString appData() const { return home_ + "/.local/share"; }
  QString work() const { return dir_.path() + "/work"; }
  QString inUse() const { return dir_.path() + "/in-use"; }
  QString fresh() const { return dir_.path() + "/fresh"; }

 private:
  QTemporaryDir dir_;
  QString home_;
  testsupport::ScopedEnv homeEnv_, dataEnv_, configEnv_;
};

// One start of the program in folder, as the splash window runs it: the folder it opened
// (empty for none) and the window it shows next.
std::pair<QString, app::NextWindow> startIn(const QString& folder) {
  const WorkingFolder working(folder);
  Module1::initModule();
  app::setPrefsSearchFolder();
  platform::Database db;
  const app::NextWindow next = app::runStartupDecision(db);
  db.close();
  return {Module1::gDataFolder.isEmpty() ? QString() : datatools::canonicalPath(Module1::gDataFolder), next};
}

// A start in folder killed at the first step of its settling of a cut restore: the exit status
// of the child that ran it (128 + SIGKILL when the kill came).
int startKilledWhileSettling(const QString& folder) {
  return inChild([&] {
    datatools::setRestoreRecoveryHook([](int) { ::raise(SIGKILL); });
    startIn(folder);
    return 1;
  });
}

int assetCount(const QString& folder) {
  platform::Database db(folder + "/stowbook.sqlite");
  if (!db.open()) return -1;
  auto rs = db.select("SELECT COUNT(*) FROM tblAssets");
  return rs && !rs->eof() ? rs->text(0).toInt() : -1;
}

class RestoreNextStartTest : public ::testing::Test {
 protected:
  void SetUp() override { Module1::initModule(); }
  void TearDown() override {
    closeAppWindows<DataRestore>();
    Module1::initModule();
  }

  // The backup of the sandbox's data folder, its preferences naming that folder.
  QString backUp() { return backuptest::backUp(box_, QStringLiteral("backup.zip"), QStringLiteral("then")); }

  // Restores archive into target through the restore window of a program started in from.
  void restoreThroughWindow(const QString& from, const QString& archive, const QString& target) {
    ASSERT_EQ(startIn(from).first.toStdString(), datatools::canonicalPath(computer_->inUse()).toStdString());
    const WorkingFolder working(from);
    startAppObject();
    ASSERT_TRUE(AppInstance()->handleMenuCommand("ToolsRestore"));
    DataRestore* w = DataRestoreInstance();
    w->backupFile()->setText(QDir::toNativeSeparators(archive));
    w->restoreLoc()->setText(QDir::toNativeSeparators(target));
    dialogs_.queueAnswer(true);
    w->RestoreDataButton()->press();
    ASSERT_EQ(dialogs_.notices(),
              QStringList({"Your backup file has been restored to: " + QDir::toNativeSeparators(target)}));
    closeAppWindows<DataRestore>();
    dialogs_.clear();
  }

  Sandbox box_;
  std::optional<Computer> computer_;
  platform::FakeDialogs dialogs_;
};

TEST_F(RestoreNextStartTest, TheNextStartOpensTheRestoredFolderWhereverItIsAndWhateverTheBackupNamed) {
  const QString archive = backUp();
  enum class Start { Home, Work };
  struct Case {
    const char* what;
    Start from;
    std::function<QString(const Computer&)> target;
  };
  const Case cases[] = {
      {"Documents", Start::Home, [](const Computer& c) { return c.documents(); }},
      {"the folder the program starts in", Start::Work, [](const Computer& c) { return c.work(); }},
      {"the home folder, started from home", Start::Home, [](const Computer& c) { return c.home(); }},
      {"Documents, started elsewhere", Start::Work, [](const Computer& c) { return c.documents(); }},
      {"a new folder", Start::Home, [](const Computer& c) { return c.fresh(); }},
      {"Documents, which holds the preferences in use", Start::Home,
       [](const Computer& c) {
         EXPECT_TRUE(QFile::rename(c.appData() + "/stowbook.pref", c.documents() + "/stowbook.pref"));
         return c.documents();
       }},
  };
  const QString original = box_.data();
  for (const Case& c : cases) {
    for (const bool originalGone : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (originalGone ? ", the backup's folder gone" : ", the backup's folder there"));
      computer_.reset();
      computer_.emplace();
      const QString from = c.from == Start::Home ? computer_->home() : computer_->work();
      const QString target = c.target(*computer_);
      restoreThroughWindow(from, archive, target);
      if (originalGone) {
        ASSERT_TRUE(QDir().rename(original, original + "-gone"));
      }

      const auto [opened, next] = startIn(from);
      EXPECT_EQ(opened.toStdString(), datatools::canonicalPath(target).toStdString());
      EXPECT_EQ(next, app::NextWindow::AssetDef);
      EXPECT_TRUE(dialogs_.notices().isEmpty()) << dialogs_.notices().join(" / ").toStdString();
      EXPECT_EQ(assetCount(opened), 2);
      // Started from the restored folder itself, the program opens it too.
      EXPECT_EQ(startIn(target).first.toStdString(), datatools::canonicalPath(target).toStdString());

      if (originalGone) {
        ASSERT_TRUE(QDir().rename(original + "-gone", original));
      }
    }
  }
}

}  // namespace

namespace {

// The sandbox backup's entries in the order they move, the database last; step n + 1 is the
// final sync, n + 2 the adoption.
const QStringList kMoves = {"customization.pref", "docs", "photos", "stowbook-backup.pref", "stowbook.sqlite"};
const int kPastDatabase = 6;  // killed at the sync: every entry has moved in

// A restore as the window makes it, adopting the folder in the preferences found at the start.
datatools::RestoreRequest windowRestore(const QString& archive, const QString& target) {
  datatools::RestoreRequest r;
  r.archivePath = archive;
  r.targetFolder = target;
  r.currentDataFolder = Module1::gDataFolder;
  r.adopt = [](const QString& folder) { return app::writePrefsFile(platform::nativePath(folder)); };
  return r;
}

// Restores in a child process of a program started in from, killed at step (see above) or,
// at kMoves.size() + 3, just after the preferences were written. earlier: its journal is an
// earlier version's (entries by device, inode and state).
int restoreKilledAt(int step, const QString& from, const QString& archive, const QString& target,
                    bool earlier = false) {
  return inChild([&] {
    datatools::setEarlierRestoreJournals(earlier);
    startIn(from);
    const WorkingFolder working(from);
    datatools::RestoreRequest request = windowRestore(archive, target);
    datatools::setRestoreMoveHook([step](int at) {
      if (at == step) ::raise(SIGKILL);
      return true;
    });
    const auto adopt = request.adopt;
    request.adopt = [&](const QString& folder) {
      const bool ok = adopt(folder);
      ::raise(SIGKILL);
      return ok;
    };
    datatools::restoreArchive(request);
    return 1;
  });
}

// A tree as lines of paths, sizes and digests, for messages that can be read.
std::string listed(const Tree& tree) {
  std::string out;
  for (const auto& [path, bytes] : tree)
    out += path.toStdString() +
           (bytes == "/" ? std::string("/")
                         : " " + std::to_string(bytes.size()) + " " +
                               QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().left(8).toStdString()) +
           "\n";
  return out;
}

// The tree below folder without the restore's staging folders.
Tree withoutStaging(const QString& folder) {
  Tree tree = snapshot(folder);
  for (auto it = tree.begin(); it != tree.end();)
    it = it->first.startsWith(datatools::kRestoreStagingPrefix) ? tree.erase(it) : std::next(it);
  return tree;
}

QString stagingJournal(const QString& target) {
  const QStringList staging = datatools::stagingCandidates(target, datatools::kRestoreStagingPrefix);
  return staging.size() == 1 ? staging.first() + "/journal" : QString();
}

// Makes the journal of the restore cut short in target one an earlier version wrote: the
// backup's preferences moved under their own name and, unless keepStates (the version between),
// its moves without the entries' states. The journal keeps the time it was written at.
void asEarlierVersion(const QString& target, bool keepStates = false) {
  const QString journal = stagingJournal(target);
  ASSERT_FALSE(journal.isEmpty());
  const QDateTime written = QFileInfo(journal).lastModified();
  QByteArray text = readFile(journal);
  const QRegularExpression move("\\nmove (\\d+) (\\d+) \\S+ (\\S+)(?=\\n)");
  ASSERT_TRUE(move.match(QString::fromLatin1(text)).hasMatch()) << text.toStdString();
  QString rewritten = QString::fromLatin1(text);
  if (!keepStates) rewritten.replace(move, "\nmove \\1 \\2 \\3");
  rewritten.replace(" " + datatools::kBackupPrefsName + "\n", " stowbook.pref\n");
  writeFile(journal, rewritten.toLatin1());
  {
    QFile f(journal);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
  }
  const QString staged = QFileInfo(journal).absolutePath() + "/files/";
  for (const QString& folder : {target + "/", staged}) {
    if (QFile::exists(folder + datatools::kBackupPrefsName)) {
      ASSERT_TRUE(QFile::rename(folder + datatools::kBackupPrefsName, folder + "stowbook.pref"));
    }
  }
}

// Killed at any step, with the folder the backup was made from gone: the next start opens the
// folder in use or the restored one, never shows the set-up, and where it opens the folder in
// use the same restore again makes the restored folder the one the start after opens.
TEST_F(RestoreNextStartTest, ARestoreKilledAtAnyStepNeverHasTheStartOpenAnotherFolder) {
  const QString archive = backUp();
  ASSERT_TRUE(QDir().rename(box_.data(), box_.data() + "-gone"));
  for (int step = 0; step <= kMoves.size() + 3; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    computer_.reset();
    computer_.emplace();
    const QString home = computer_->home();
    const QString target = computer_->documents();
    const QString inUse = datatools::canonicalPath(computer_->inUse());
    ASSERT_EQ(restoreKilledAt(step, home, archive, target), 128 + SIGKILL);
    EXPECT_FALSE(QFile::exists(target + "/stowbook.pref"));

    const auto [opened, next] = startIn(home);
    EXPECT_EQ(next, app::NextWindow::AssetDef);
    EXPECT_TRUE(dialogs_.notices().isEmpty()) << dialogs_.notices().join(" / ").toStdString();
    EXPECT_TRUE(opened == inUse || opened == datatools::canonicalPath(target)) << opened.toStdString();
    if (opened == inUse) {
      const WorkingFolder working(home);
      const datatools::RestoreResult r = datatools::restoreArchive(windowRestore(archive, target));
      ASSERT_TRUE(r.ok) << r.message.toStdString();
      EXPECT_EQ(startIn(home).first.toStdString(), datatools::canonicalPath(target).toStdString());
    }
    EXPECT_EQ(assetCount(target), 2);
    EXPECT_TRUE(datatools::stagingCandidates(target, datatools::kRestoreStagingPrefix).isEmpty());
  }
  ASSERT_TRUE(QDir().rename(box_.data() + "-gone", box_.data()));
}

// A restore an earlier version left cut short: short of its database, what it moved in cannot
// be told from what the user changed since, so nothing is taken back and the message says so;
// past its database it is finished, its preferences file set aside, and another backup is
// refused. Whatever the user did in the folder stays.
TEST_F(RestoreNextStartTest, AnEarlierVersionsRestoreCutShortIsNeverTakenBackAndFinishedPastItsDatabase) {
  const QString archive = backUp();
  writeFile(box_.data() + "/photos/99-1.jpg", noise(3000, 9));
  const QString other = box_.out() + "/other.zip";
  {
    datatools::BackupRequest r;
    r.dataFolder = box_.data();
    r.prefsFile = box_.prefsFile();
    r.archivePath = other;
    r.dateText = "later";
    ASSERT_TRUE(datatools::makeBackup(r).ok);
  }
  const QByteArray captions = "My own captions\n";
  struct Case {
    const char* what;
    int killedAt;
    QString retried;                     // the archive the retry restores
    bool restored;                       // the retry ends with the folder restored
    const char* message;                 // else: what the message says
  };
  const Case cases[] = {
      {"short of the database, the same backup", 3, archive, false, "cut short under an earlier version"},
      {"short of the database, another backup", 5, other, false, "cut short under an earlier version"},
      {"past the database, the same backup", kPastDatabase, archive, true, ""},
      {"past the database, another backup", kPastDatabase, other, false, "holds a restore of another backup file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    computer_.reset();
    computer_.emplace();
    const QString home = computer_->home();
    const QString target = computer_->documents();
    ASSERT_EQ(restoreKilledAt(c.killedAt, home, archive, target, true), 128 + SIGKILL);
    asEarlierVersion(target);
    // The user rewrites the captions the cut restore left, in place.
    {
      QFile f(target + "/customization.pref");
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ASSERT_EQ(f.write(captions), captions.size());
    }
    Tree usersBefore = withoutStaging(target);
    // Past its database the cut restore is finished, whatever the retry: its preferences file,
    // which names the folder the backup was made from, is set aside.
    if (c.killedAt == kPastDatabase) {
      usersBefore[datatools::kBackupPrefsName] = usersBefore["stowbook.pref"];
      usersBefore.erase("stowbook.pref");
    }

    startIn(home);
    const WorkingFolder working(home);
    const datatools::RestoreResult r = datatools::restoreArchive(windowRestore(c.retried, target));
    EXPECT_EQ(r.ok, c.restored) << r.message.toStdString();
    EXPECT_EQ(readFile(target + "/customization.pref"), captions);
    if (!c.restored) {
      EXPECT_TRUE(r.message.contains(c.message)) << r.message.toStdString();
      EXPECT_FALSE(r.message.contains("changed since then")) << r.message.toStdString();
      // Nothing the cut restore or the user put there moved.
      EXPECT_EQ(listed(withoutStaging(target)), listed(usersBefore));
      continue;
    }
    // The backup's preferences, naming the folder it was made from, no longer stand in the
    // way of the start.
    EXPECT_EQ(readFile(target + "/" + datatools::kBackupPrefsName), readFile(box_.prefsFile()));
    EXPECT_EQ(startIn(home).first.toStdString(), datatools::canonicalPath(target).toStdString());
    EXPECT_EQ(assetCount(target), 2);
  }

  // The retry killed as it sets the preferences file aside: the next one does it. The target
  // is a folder the start does not search, so the retry is what sets it aside.
  computer_.reset();
  computer_.emplace();
  const QString home = computer_->home();
  const QString target = computer_->fresh();
  ASSERT_EQ(restoreKilledAt(kPastDatabase, home, archive, target, true), 128 + SIGKILL);
  asEarlierVersion(target);
  const QByteArray backupsPrefs = readFile(target + "/stowbook.pref");
  ASSERT_EQ(inChild([&] {
              startIn(home);
              const WorkingFolder working(home);
              datatools::setRestoreRecoveryHook([](int) { ::raise(SIGKILL); });
              datatools::restoreArchive(windowRestore(archive, target));
              return 1;
            }),
            128 + SIGKILL);
  EXPECT_EQ(readFile(target + "/stowbook.pref"), backupsPrefs);
  startIn(home);
  const WorkingFolder working(home);
  const datatools::RestoreResult r = datatools::restoreArchive(windowRestore(archive, target));
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_EQ(readFile(target + "/" + datatools::kBackupPrefsName), backupsPrefs);
  EXPECT_EQ(startIn(home).first.toStdString(), datatools::canonicalPath(target).toStdString());
}

// A restore cut short, then the folder made the data folder in the preferences (with a new
// database where the restore's had not moved in): the start opens it and keeps everything
// in it, what the cut restore moved in included; only the restore's staging folder goes.
TEST_F(RestoreNextStartTest, TheStartSettlesACutRestoreIntoTheDataFolderInUseWithoutTakingAnything) {
  const QString archive = backUp();
  struct Case {
    const char* what;
    int killedAt;
    bool earlierVersion;
  };
  const Case cases[] = {
      {"killed after two moves", 3, false},
      {"killed before the database moved", 5, false},
      {"killed past the database", kPastDatabase, false},
      {"an earlier version's, short of the database", 5, true},
      {"an earlier version's, past the database", kPastDatabase, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    computer_.reset();
    computer_.emplace();
    const QString home = computer_->home();
    const QString target = computer_->fresh();
    ASSERT_EQ(restoreKilledAt(c.killedAt, home, archive, target, c.earlierVersion), 128 + SIGKILL);
    if (c.earlierVersion) {
      asEarlierVersion(target);
    }
    // The user makes the folder the data folder and adds a document.
    if (!QFile::exists(target + "/stowbook.sqlite")) {
      ASSERT_EQ(createDatabaseFile(target + "/stowbook.sqlite", schemaStatements()), "OK");
    }
    ASSERT_TRUE(app::writePrefsFileAt(computer_->appData(), target, false));
    writeFile(target + "/docs/12/letter.txt", "Dear all,");
    Tree kept = withoutStaging(target);
    const bool pastDatabase = c.killedAt == kPastDatabase;
    if (pastDatabase && c.earlierVersion) {
      kept[datatools::kBackupPrefsName] = kept["stowbook.pref"];
      kept.erase("stowbook.pref");
    }

    const auto [opened, next] = startIn(home);
    EXPECT_EQ(opened.toStdString(), datatools::canonicalPath(target).toStdString());
    EXPECT_EQ(next, app::NextWindow::AssetDef);
    EXPECT_EQ(listed(snapshot(target)), listed(kept));
    EXPECT_EQ(assetCount(target), pastDatabase ? 2 : 0);
  }
}

}  // namespace

namespace {

// The journal's move of the preferences file made to name the file now at path (its device
// and inode), as when a freed inode comes back to another file; the journal keeps its time.
void journalNamesPrefsAt(const QString& target, const QString& path) {
  const QString journal = stagingJournal(target);
  ASSERT_FALSE(journal.isEmpty());
  const QDateTime written = QFileInfo(journal).lastModified();
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
  QString text = QString::fromLatin1(readFile(journal));
  const QRegularExpression move("\\nmove \\d+ \\d+ ((?:\\S+ )?stowbook\\.pref)(?=\\n)");
  ASSERT_TRUE(move.match(text).hasMatch()) << text.toStdString();
  text.replace(move, QStringLiteral("\nmove %1 %2 \\1").arg(quint64(st.st_dev)).arg(quint64(st.st_ino)));
  writeFile(journal, text.toLatin1());
  QFile f(journal);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
}

// The birth of the file at path in nanoseconds, or -1 where the file system keeps none.
qint64 bornNs(const QString& path) {
  struct statx sx {};
  if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) != 0 ||
      (sx.stx_mask & STATX_BTIME) == 0)
    return -1;
  return qint64(sx.stx_btime.tv_sec) * 1'000'000'000 + sx.stx_btime.tv_nsec;
}

// Puts the modification time of path back to atNs cut to unitNs, as a drive keeping times that
// coarse shows a time in the unit atNs falls in (a FAT drive: two seconds), or as a tool puts
// times back to the millisecond.
void putTimeBackCoarse(const QString& path, qint64 atNs, qint64 unitNs) {
  const qint64 cut = atNs / unitNs * unitNs;
  const timespec times[2] = {{0, UTIME_OMIT}, {time_t(cut / 1'000'000'000), long(cut % 1'000'000'000)}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// An earlier version's restore into Documents cut short past its database (killed at the
// final sync, before the preferences were written, or after): the start sets aside the
// backup's preferences it moved in, so it opens the folder in use or the restored one, never
// the folder the backup was made from, which is still there; the retry then finishes it.
// Also killed as the start sets the file aside.
TEST_F(RestoreNextStartTest, TheStartSetsAsideThePreferencesAnEarlierVersionsCutRestoreMovedIn) {
  const QString archive = backUp();
  const QString source = datatools::canonicalPath(box_.data());
  const QByteArray backupsPrefs = readFile(box_.prefsFile());
  for (const bool keepStates : {false, true}) {
    for (const int step : {kPastDatabase, kPastDatabase + 1, kPastDatabase + 2}) {
      for (const bool killedAsItSetsAside : {false, true}) {
        SCOPED_TRACE(std::string(keepStates ? "journal with states" : "journal of inodes alone") + ", killed at step " +
                     std::to_string(step) + (killedAsItSetsAside ? ", the start killed as it sets it aside" : ""));
        computer_.reset();
        computer_.emplace();
        const QString home = computer_->home();
        const QString target = computer_->documents();
        ASSERT_EQ(restoreKilledAt(step, home, archive, target, true), 128 + SIGKILL);
        asEarlierVersion(target, keepStates);
        ASSERT_EQ(readFile(target + "/stowbook.pref"), backupsPrefs);
        if (killedAsItSetsAside) {
          ASSERT_EQ(startKilledWhileSettling(home), 128 + SIGKILL);
          EXPECT_EQ(readFile(target + "/stowbook.pref"), backupsPrefs);
        }

        const bool adopted = step == kPastDatabase + 2;
        const QString restored = datatools::canonicalPath(target);
        const auto [opened, next] = startIn(home);
        EXPECT_NE(opened.toStdString(), source.toStdString());
        EXPECT_EQ(opened.toStdString(),
                  (adopted ? restored : datatools::canonicalPath(computer_->inUse())).toStdString());
        EXPECT_EQ(next, app::NextWindow::AssetDef);
        EXPECT_FALSE(QFile::exists(target + "/stowbook.pref"));
        EXPECT_EQ(readFile(target + "/" + datatools::kBackupPrefsName), backupsPrefs);
        if (!adopted) {
          const WorkingFolder working(home);
          const datatools::RestoreResult r = datatools::restoreArchive(windowRestore(archive, target));
          ASSERT_TRUE(r.ok) << r.message.toStdString();
        }
        EXPECT_EQ(startIn(home).first.toStdString(), restored.toStdString());
        EXPECT_EQ(assetCount(target), 2);
        EXPECT_TRUE(datatools::stagingCandidates(target, datatools::kRestoreStagingPrefix).isEmpty());
      }
    }
  }
}

// The inode an earlier version's journal noted for the preferences file it moved in has come
// back to the user's own preferences file, written since: neither the start nor the retry
// renames it, whatever the journal noted, and a stowbook-backup.pref already there stays too.
TEST_F(RestoreNextStartTest, TheUsersPreferencesOnTheInodeACutRestoreNotedStayWhereTheyAre) {
  const QString archive = backUp();
  // The journal's time may also be kept to two seconds (a FAT drive): the user's file born in
  // those two seconds, after the journal, is still not the restore's.
  for (const auto& [keepStates, coarse] : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
    SCOPED_TRACE(std::string(keepStates ? "journal with states" : "journal of inodes alone") +
                 (coarse ? ", its time kept to two seconds" : ""));
    computer_.reset();
    computer_.emplace();
    const QString home = computer_->home();
    const QString target = computer_->documents();
    ASSERT_EQ(restoreKilledAt(kPastDatabase, home, archive, target, true), 128 + SIGKILL);
    asEarlierVersion(target, keepStates);
    // The user moves the backup's file away and keeps preferences of their own in Documents,
    // naming the folder in use; the freed inode comes back to them.
    ASSERT_TRUE(QFile::remove(target + "/stowbook.pref"));
    ::usleep(20'000);
    ASSERT_TRUE(app::writePrefsFileAt(target, computer_->inUse(), true));
    journalNamesPrefsAt(target, target + "/stowbook.pref");
    if (coarse) {
      putTimeBackCoarse(stagingJournal(target), bornNs(target + "/stowbook.pref"), 2'000'000'000);
    }
    const QByteArray mine = readFile(target + "/stowbook.pref");

    EXPECT_EQ(startIn(home).first.toStdString(), datatools::canonicalPath(computer_->inUse()).toStdString());
    EXPECT_TRUE(Module1::gImagesInDatabase);
    EXPECT_EQ(readFile(target + "/stowbook.pref"), mine);
    EXPECT_FALSE(QFile::exists(target + "/" + datatools::kBackupPrefsName));

    const WorkingFolder working(home);
    const datatools::RestoreResult r = datatools::restoreArchive(windowRestore(archive, target));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(readFile(target + "/stowbook.pref"), app::formatPrefsText(platform::nativePath(target), true).toUtf8());
    EXPECT_FALSE(QFile::exists(target + "/" + datatools::kBackupPrefsName));
  }
}

// Setting an earlier version's preferences file aside never takes the place of a
// stowbook-backup.pref already there (the user's, or an earlier restore's): that file stays
// byte for byte and the moved-in one takes the next free name, at the start and at the retry.
TEST_F(RestoreNextStartTest, SettingThePreferencesAsideNeverReplacesAStowbookBackupPrefThere) {
  const QString archive = backUp();
  const QByteArray backupsPrefs = readFile(box_.prefsFile());
  const QByteArray kept = "kept from another restore\n";
  for (const bool atTheStart : {true, false}) {
    SCOPED_TRACE(atTheStart ? "at the start" : "at the retry");
    computer_.reset();
    computer_.emplace();
    const QString home = computer_->home();
    const QString target = computer_->documents();
    ASSERT_EQ(restoreKilledAt(kPastDatabase, home, archive, target, true), 128 + SIGKILL);
    asEarlierVersion(target);
    writeFile(target + "/" + datatools::kBackupPrefsName, kept);
    writeFile(target + "/stowbook-backup-2.pref", kept + "2");
    if (atTheStart) {
      EXPECT_EQ(startIn(home).first.toStdString(), datatools::canonicalPath(computer_->inUse()).toStdString());
    } else {
      const WorkingFolder working(home);
      const datatools::RestoreResult r = datatools::restoreArchive(windowRestore(archive, target));
      ASSERT_TRUE(r.ok) << r.message.toStdString();
    }
    EXPECT_EQ(readFile(target + "/" + datatools::kBackupPrefsName), kept);
    EXPECT_EQ(readFile(target + "/stowbook-backup-2.pref"), kept + "2");
    EXPECT_EQ(readFile(target + "/stowbook-backup-3.pref"), backupsPrefs);
    EXPECT_FALSE(QFile::exists(target + "/stowbook.pref"));
  }
}

// Leaves the restore cut short in target as an earlier version's removal of its staging
// folder cut short after the journal went: the folder empty.
void asRemovalCutAfterItsJournal(const QString& target) {
  const QString journal = stagingJournal(target);
  ASSERT_FALSE(journal.isEmpty());
  const QString staging = QFileInfo(journal).absolutePath();
  ASSERT_TRUE(QDir(staging + "/files").removeRecursively());
  ASSERT_TRUE(QFile::remove(journal));
  ASSERT_TRUE(QDir(staging).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

// An earlier version killed at the removal of its journal, past everything else, before or
// after the preferences named the folder: the start sets aside the backup's preferences it
// moved in (born while that restore ran), so it opens the folder in use or the restored one,
// never the backup's; the retry of that backup finishes it (the folder adopted, the staging
// folder gone), also when the start or the retry is killed; another backup, or a database the
// user made there, is refused as data; preferences the user wrote there since stay.
TEST_F(RestoreNextStartTest, AnEarlierVersionsRestoreKilledAtItsLastJournalRemovalIsFinished) {
  const QString archive = backUp();
  const QString source = datatools::canonicalPath(box_.data());
  const QString other = box_.out() + "/other.zip";
  {
    writeFile(box_.data() + "/photos/99-1.jpg", noise(3000, 9));
    datatools::BackupRequest r;
    r.dataFolder = box_.data();
    r.prefsFile = box_.prefsFile();
    r.archivePath = other;
    r.dateText = "later";
    ASSERT_TRUE(datatools::makeBackup(r).ok);
  }
  const QByteArray backupsPrefs = readFile(box_.prefsFile());
  enum class Then {
    Same,
    SameInAFolderTheStartDoesNotSearch,
    StartKilledAtTheSetAside,
    RetryKilledAtTheAdoption,
    Other,
    UsersDatabase,
    UsersPrefs
  };
  for (const int step : {kPastDatabase + 1, kPastDatabase + 2}) {
    for (const Then then : {Then::Same, Then::SameInAFolderTheStartDoesNotSearch, Then::StartKilledAtTheSetAside,
                            Then::RetryKilledAtTheAdoption, Then::Other, Then::UsersDatabase, Then::UsersPrefs}) {
      SCOPED_TRACE("killed at step " + std::to_string(step) + ", then case " + std::to_string(int(then)));
      computer_.reset();
      computer_.emplace();
      const QString home = computer_->home();
      const bool searched = then != Then::SameInAFolderTheStartDoesNotSearch;
      const QString target = searched ? computer_->documents() : computer_->fresh();
      const QString inUse = datatools::canonicalPath(computer_->inUse());
      const QString restored = datatools::canonicalPath(target);
      ASSERT_EQ(restoreKilledAt(step, home, archive, target, true), 128 + SIGKILL);
      asEarlierVersion(target);
      asRemovalCutAfterItsJournal(target);
      ::usleep(20'000);
      if (then == Then::UsersDatabase) {
        ASSERT_TRUE(QFile::remove(target + "/stowbook.sqlite"));
        ASSERT_EQ(createDatabaseFile(target + "/stowbook.sqlite", schemaStatements()), "OK");
      }
      if (then == Then::UsersPrefs) {
        ASSERT_TRUE(app::writePrefsFileAt(target, computer_->inUse(), true));
      }
      const QByteArray prefsThere = readFile(target + "/stowbook.pref");
      EXPECT_EQ(datatools::restoreTargetProblem(target, computer_->inUse()), QString());
      if (then == Then::StartKilledAtTheSetAside) {
        ASSERT_EQ(startKilledWhileSettling(home), 128 + SIGKILL);
        EXPECT_EQ(readFile(target + "/stowbook.pref"), backupsPrefs);
      }

      const QString opened = startIn(home).first;
      EXPECT_NE(opened.toStdString(), source.toStdString());
      if (then == Then::UsersPrefs) {
        EXPECT_EQ(opened.toStdString(), inUse.toStdString());
        EXPECT_EQ(readFile(target + "/stowbook.pref"), prefsThere);
        EXPECT_FALSE(QFile::exists(target + "/" + datatools::kBackupPrefsName));
        continue;
      }
      EXPECT_EQ(opened.toStdString(), (step == kPastDatabase + 2 ? restored : inUse).toStdString());
      // Where the start does not search, the retry sets the file aside, by the archive's bytes.
      EXPECT_EQ(QFile::exists(target + "/stowbook.pref"), !searched);
      if (searched) {
        EXPECT_EQ(readFile(target + "/" + datatools::kBackupPrefsName), backupsPrefs);
      }
      if (opened == restored) {
        // The preferences had named it: opened as the data folder, the empty staging folder goes.
        EXPECT_TRUE(datatools::stagingCandidates(target, datatools::kRestoreStagingPrefix).isEmpty());
        EXPECT_EQ(assetCount(target), then == Then::UsersDatabase ? 0 : 2);
        continue;
      }
      const Tree before = snapshot(target);
      if (then == Then::RetryKilledAtTheAdoption) {
        ASSERT_EQ(inChild([&] {
                    const WorkingFolder working(home);
                    datatools::RestoreRequest request = windowRestore(archive, target);
                    request.adopt = [](const QString&) { return ::raise(SIGKILL) == 0; };
                    datatools::restoreArchive(request);
                    return 1;
                  }),
                  128 + SIGKILL);
        EXPECT_EQ(startIn(home).first.toStdString(), inUse.toStdString());
      }
      const WorkingFolder working(home);
      const datatools::RestoreResult r =
          datatools::restoreArchive(windowRestore(then == Then::Other ? other : archive, target));
      if (then == Then::Other || then == Then::UsersDatabase) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, datatools::kHoldsDataMessage);
        EXPECT_EQ(snapshot(target), before);
        continue;
      }
      ASSERT_TRUE(r.ok) << r.message.toStdString();
      EXPECT_EQ(readFile(target + "/" + datatools::kBackupPrefsName), backupsPrefs);
      EXPECT_NE(readFile(target + "/stowbook.pref"), backupsPrefs);
      EXPECT_TRUE(datatools::stagingCandidates(target, datatools::kRestoreStagingPrefix).isEmpty());
      EXPECT_EQ(startIn(home).first.toStdString(), restored.toStdString());
      EXPECT_EQ(assetCount(target), 2);
    }
  }
}

// An earlier version's restore cut short past its database, on a drive that keeps modification
// times coarser than births (or whose journal's time a tool put back coarser), so that the
// journal's time, or with the journal gone the staging folder's, shows the very unit the
// backup's preferences file was born in: the start still tells that file for the one the
// restore moved in and sets it aside, in a folder it searches and in the folder in use.
TEST_F(RestoreNextStartTest, TheStartTellsTheMovedInPreferencesWhereTimesAreKeptCoarserThanBirths) {
  const QString archive = backUp();
  const QByteArray backupsPrefs = readFile(box_.prefsFile());
  constexpr qint64 kMs = 1'000'000, kSecond = 1'000'000'000;
  struct Case {
    const char* what;
    bool journalGone;  // the removal of the staging folder was cut short after its journal went
    qint64 unitNs;     // what the time shown is kept to
    bool inUse;        // the restored folder is the data folder in use, not one the start searches
  };
  const Case cases[] = {
      {"the journal's time to the millisecond", false, kMs, false},
      {"the journal's time to the second", false, kSecond, false},
      {"the journal's time to two seconds", false, 2 * kSecond, false},
      {"the journal's time to two seconds, the folder in use", false, 2 * kSecond, true},
      {"the emptied staging folder's time to the millisecond", true, kMs, false},
      {"the emptied staging folder's time to the second", true, kSecond, false},
      {"the emptied staging folder's time to two seconds", true, 2 * kSecond, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    computer_.reset();
    computer_.emplace();
    const QString home = computer_->home();
    const QString target = c.inUse ? computer_->fresh() : computer_->documents();
    ASSERT_EQ(restoreKilledAt(kPastDatabase + 1, home, archive, target, true), 128 + SIGKILL);
    asEarlierVersion(target);
    const QString journal = stagingJournal(target);
    const qint64 born = bornNs(target + "/stowbook.pref");
    if (born < 0) GTEST_SKIP() << "the file system keeps no birth times";
    if (c.journalGone) {
      asRemovalCutAfterItsJournal(target);
      putTimeBackCoarse(QFileInfo(journal).absolutePath(), born, c.unitNs);
    } else {
      putTimeBackCoarse(journal, born, c.unitNs);
    }
    if (c.inUse) {
      ASSERT_TRUE(app::writePrefsFileAt(computer_->appData(), target, false));
    }

    const auto [opened, next] = startIn(home);
    EXPECT_EQ(opened.toStdString(), datatools::canonicalPath(c.inUse ? target : computer_->inUse()).toStdString());
    EXPECT_EQ(next, app::NextWindow::AssetDef);
    EXPECT_FALSE(QFile::exists(target + "/stowbook.pref"));
    EXPECT_EQ(readFile(target + "/" + datatools::kBackupPrefsName), backupsPrefs);
  }
}

}  // namespace

namespace {

// The birth rule for an earlier version's cut restore tells the backup's preferences file it
// moved in from the user's own: preferences of the user's born before that restore began and
// moved into the folder after it was cut (a rename keeps a birth), or written in the two
// seconds after the unit the emptied staging folder's last change shows, stay where they are,
// and the start opens the folder they name.
TEST_F(RestoreNextStartTest, TheUsersPreferencesBornOutsideACutRestoreStay) {
  const QString archive = backUp();
  enum class Born { BeforeTheRestoreJournalKept, BeforeTheRestoreJournalGone, InTheNextTwoSecondUnit };
  const std::pair<const char*, Born> cases[] = {
      {"born before the restore began, its journal kept", Born::BeforeTheRestoreJournalKept},
      {"born before the restore began, its journal gone", Born::BeforeTheRestoreJournalGone},
      {"born in the two seconds after the staging folder's last change", Born::InTheNextTwoSecondUnit},
  };
  for (const auto& [what, born] : cases) {
    SCOPED_TRACE(what);
    computer_.reset();
    computer_.emplace();
    const QString home = computer_->home();
    const QString target = computer_->documents();
    const QString mine = target + "/stowbook.pref";
    if (born != Born::InTheNextTwoSecondUnit) {
      ASSERT_TRUE(app::writePrefsFileAt(computer_->work(), computer_->inUse(), true));
      if (bornNs(computer_->work() + "/stowbook.pref") < 0) GTEST_SKIP() << "the file system keeps no birth times";
      ::usleep(20'000);
    }
    ASSERT_EQ(restoreKilledAt(kPastDatabase + 1, home, archive, target, true), 128 + SIGKILL);
    asEarlierVersion(target);
    const QString staging = QFileInfo(stagingJournal(target)).absolutePath();
    if (born != Born::BeforeTheRestoreJournalKept) asRemovalCutAfterItsJournal(target);
    // The user puts the backup's preferences away and keeps their own there.
    ASSERT_TRUE(QFile::remove(mine));
    if (born == Born::InTheNextTwoSecondUnit) {
      // Written at an even second, with the staging folder's change shown two seconds before.
      qint64 at = -1;
      for (int tries = 0; tries < 40 && (at < 0 || (at / 1'000'000'000) % 2 != 0); ++tries) {
        QFile::remove(mine);
        while ((QDateTime::currentMSecsSinceEpoch() / 1000) % 2 != 0) ::usleep(50'000);
        ASSERT_TRUE(app::writePrefsFileAt(target, computer_->inUse(), true));
        at = bornNs(mine);
      }
      if (at < 0) GTEST_SKIP() << "the file system keeps no birth times";
      ASSERT_EQ((at / 1'000'000'000) % 2, 0);
      putTimeBackCoarse(staging, at - 2'000'000'000, 2'000'000'000);
    } else {
      ASSERT_EQ(::rename(QFile::encodeName(computer_->work() + "/stowbook.pref").constData(),
                         QFile::encodeName(mine).constData()),
                0);
      if (born == Born::BeforeTheRestoreJournalKept) journalNamesPrefsAt(target, mine);
    }
    const QByteArray users = readFile(mine);

    EXPECT_EQ(startIn(home).first.toStdString(), datatools::canonicalPath(computer_->inUse()).toStdString());
    EXPECT_EQ(readFile(mine), users);
    EXPECT_FALSE(QFile::exists(target + "/" + datatools::kBackupPrefsName));
  }
}

}  // namespace
