// A restore seen from the start after it: the folder the restore reports is the one the
// next start opens, wherever the restore went and wherever the program is started from,
// also when the folder the backup was made from is gone (a new computer); a restore cut
// short (also by an earlier version) never has the start open another folder, nor takes
// what the user has since put in the folder.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/SelfChild.h"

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
  QString backUp() {
    datatools::BackupRequest r;
    r.dataFolder = box_.data();
    r.prefsFile = box_.prefsFile();
    r.archivePath = box_.out() + "/backup.zip";
    r.dateText = "then";
    const datatools::BackupResult made = datatools::makeBackup(r);
    EXPECT_TRUE(made.ok) << made.message.toStdString();
    return r.archivePath;
  }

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
// at kMoves.size() + 3, just after the preferences were written.
int restoreKilledAt(int step, const QString& from, const QString& archive, const QString& target) {
  return inChild([&] {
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

// Makes the journal of the restore cut short in target one an earlier version wrote: its
// moves without the entries' states, and the backup's preferences moved under their own name.
void asEarlierVersion(const QString& target) {
  const QString journal = stagingJournal(target);
  ASSERT_FALSE(journal.isEmpty());
  QByteArray text = readFile(journal);
  const QRegularExpression move("\\nmove (\\d+) (\\d+) \\S+ (\\S+)(?=\\n)");
  ASSERT_TRUE(move.match(QString::fromLatin1(text)).hasMatch()) << text.toStdString();
  QString rewritten = QString::fromLatin1(text).replace(move, "\nmove \\1 \\2 \\3");
  rewritten.replace(" " + datatools::kBackupPrefsName + "\n", " stowbook.pref\n");
  writeFile(journal, rewritten.toLatin1());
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
    ASSERT_EQ(restoreKilledAt(c.killedAt, home, archive, target), 128 + SIGKILL);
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

  // The retry killed as it sets the preferences file aside: the next one does it.
  computer_.reset();
  computer_.emplace();
  const QString home = computer_->home();
  const QString target = computer_->documents();
  ASSERT_EQ(restoreKilledAt(kPastDatabase, home, archive, target), 128 + SIGKILL);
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
    ASSERT_EQ(restoreKilledAt(c.killedAt, home, archive, target), 128 + SIGKILL);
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
