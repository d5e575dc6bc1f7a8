// A restore seen from the start after it: the folder the restore reports is the one the
// next start opens, wherever the restore went and wherever the program is started from,
// also when the folder the backup was made from is gone (a new computer).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "BackupTestSupport.h"
#include "app/Module1.h"
#include "app/PrefsFile.h"
#include "app/Startup.h"
#include "datatools/BackupArchive.h"
#include "datatools/BackupPaths.h"
#include "datatools/DataRestore.h"
#include "platform/Controls.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "support/AppWindows.h"
#include "support/ScopedEnv.h"

using namespace backuptest;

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
