// The backup and restore windows as the user drives them: menu, dialogs, messages, and what
// the data location is afterwards.
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "BackupTestSupport.h"
#include "app/App.h"
#include "app/Module1.h"
#include "datatools/BackupArchive.h"
#include "datatools/DataBackup.h"
#include "datatools/DataRestore.h"
#include "datatools/RestoreArchive.h"
#include "datatools/StagingFolder.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "support/AppWindows.h"
#include "support/ConversionLeftover.h"

using namespace backuptest;

namespace {

QStringList& restoreLogLines() {
  static QStringList lines;
  return lines;
}

void captureRestoreLog(QtMsgType, const QMessageLogContext& context, const QString& message) {
  if (context.category != nullptr && QByteArray(context.category) == "stowbook.restore") restoreLogLines() << message;
}

class BackupRestoreWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Module1::initModule();
    Module1::gDataFolder = box_.data();
    Module1::gPrefsFilePath = box_.root() + "/prefs";
    startAppObject();
    restoreLogLines().clear();
    previous_ = qInstallMessageHandler(captureRestoreLog);
  }
  void TearDown() override {
    qInstallMessageHandler(previous_);
    closeAppWindows<DataBackup, DataRestore>();
    Module1::initModule();
  }
  QString archive() {
    datatools::BackupRequest r;
    r.dataFolder = box_.data();
    r.prefsFile = box_.prefsFile();
    r.archivePath = box_.out() + "/made.zip";
    r.dateText = "then";
    EXPECT_TRUE(datatools::makeBackup(r).ok);
    return r.archivePath;
  }
  const platform::FakeDialogs::Shown* lastDialog(platform::FakeDialogs::Kind kind) const {
    const platform::FakeDialogs::Shown* found = nullptr;
    for (const auto& s : dialogs_.shown())
      if (s.kind == kind) found = &s;
    return found;
  }

  Sandbox box_;
  platform::FakeDialogs dialogs_;
  QtMessageHandler previous_ = nullptr;
};

TEST_F(BackupRestoreWindowTest, BackupWindowSavesAndShowsTheLastBackup) {
  ASSERT_TRUE(AppInstance()->handleMenuCommand("ToolsBackup"));
  DataBackup* w = DataBackupInstance();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->title(), "Backup");
  EXPECT_EQ(w->windowTitle1()->text(), "Data Backup");
  EXPECT_FALSE(w->logoCanvas1()->backdrop().isNull());
  EXPECT_EQ(w->Label2()->text(), "Current data location: " + QDir::toNativeSeparators(box_.data()));
  EXPECT_EQ(w->lastBackupLabel()->text(), "Last Backup: Never");
  EXPECT_FALSE(w->ProgressBar1()->isVisibleTo(w));
  EXPECT_EQ(w->BackupDataButton()->accessibleName(), "Create Backup Now");
  EXPECT_TRUE(w->Label1()->text().startsWith("This tool combines your data into a single archive (zip) file."));

  // A cancelled dialog: nothing shown, nothing written.
  w->BackupDataButton()->press();
  EXPECT_TRUE(dialogs_.notices().isEmpty());
  EXPECT_FALSE(w->ProgressBar1()->isVisibleTo(w));
  const auto* dialog = lastDialog(platform::FakeDialogs::Kind::SaveFile);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->request.title, "Where do you want to store your backup?");
  EXPECT_EQ(dialog->request.prompt, "Select the location of your backup file:");
  EXPECT_EQ(dialog->request.actionCaption, "Select");
  EXPECT_EQ(dialog->request.suggestedName, datatools::suggestedBackupName(QDate::currentDate()));

  const QString chosen = box_.out() + "/elsewhere.zip";
  dialogs_.queuePath(chosen);
  w->BackupDataButton()->press();
  EXPECT_EQ(dialogs_.notices(), QStringList({"Your backup file has been saved to: " + QDir::toNativeSeparators(chosen)}));
  ASSERT_TRUE(QFile::exists(chosen));
  const QString when = datatools::lastBackupText(box_.data());
  EXPECT_FALSE(when.isEmpty());
  EXPECT_EQ(w->lastBackupLabel()->text(), "Last Backup: " + when);
  EXPECT_TRUE(w->ProgressBar1()->isVisibleTo(w));
  EXPECT_EQ(w->ProgressBar1()->value(), w->ProgressBar1()->maximum());

  // Closed and opened again, the window reads the same line from backup.log.
  w->DoneButton()->press();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(AppInstance()->handleMenuCommand("ToolsBackup"));
  EXPECT_EQ(DataBackupInstance()->lastBackupLabel()->text(), "Last Backup: " + when);
}

TEST_F(BackupRestoreWindowTest, AFailedBackupShowsOneMessageAndIsNeverAnnouncedAsSaved) {
  ASSERT_TRUE(AppInstance()->handleMenuCommand("ToolsBackup"));
  DataBackup* w = DataBackupInstance();
  dialogs_.queuePath(box_.data() + "/photos/inside.zip");
  w->BackupDataButton()->press();
  ASSERT_EQ(dialogs_.notices().size(), 1);
  EXPECT_FALSE(dialogs_.lastNotice().contains("saved to")) << dialogs_.lastNotice().toStdString();
  EXPECT_EQ(w->lastBackupLabel()->text(), "Last Backup: Never");
  EXPECT_FALSE(QFile::exists(box_.data() + "/backup.log"));
  EXPECT_FALSE(QFile::exists(box_.data() + "/photos/inside.zip"));
}

TEST_F(BackupRestoreWindowTest, RestoreWindowPicksRefusesAsksAndMakesTheTargetTheDataFolder) {
  const QString zip = archive();
  const Tree dataBefore = snapshot(box_.data());
  ASSERT_TRUE(AppInstance()->handleMenuCommand("ToolsRestore"));
  DataRestore* w = DataRestoreInstance();
  EXPECT_EQ(w->title(), "Restore");
  EXPECT_EQ(w->windowTitle1()->text(), "Data Restore");
  EXPECT_EQ(w->currentDataLabel()->text(), "Current data location: " + QDir::toNativeSeparators(box_.data()));
  EXPECT_EQ(w->restoreLoc()->accessibleName(), "Restore To This Location:");

  // Both fields empty: nothing happens.
  w->RestoreDataButton()->press();
  EXPECT_TRUE(dialogs_.shown().empty());

  // A folder that holds data is refused and drops an earlier pick; a cancel keeps the field.
  w->restoreLoc()->setText("/earlier");
  dialogs_.queuePath(box_.data());
  w->selectFolderButton()->press();
  EXPECT_EQ(dialogs_.lastNotice(), datatools::kHoldsDataMessage);
  EXPECT_EQ(w->restoreLoc()->text(), "");
  dialogs_.queuePath(box_.target());
  w->selectFolderButton()->press();
  EXPECT_EQ(w->restoreLoc()->text(), QDir::toNativeSeparators(box_.target()));
  w->selectFolderButton()->press();  // cancelled
  EXPECT_EQ(w->restoreLoc()->text(), QDir::toNativeSeparators(box_.target()));
  dialogs_.queuePath(zip);
  w->setFileButton()->press();
  EXPECT_EQ(w->backupFile()->text(), QDir::toNativeSeparators(zip));
  const platform::FileDialogRequest& open = lastDialog(platform::FakeDialogs::Kind::OpenFile)->request;
  EXPECT_EQ(open.title, "Where is the backup file?");
  EXPECT_EQ(open.prompt, "Select the file");
  EXPECT_EQ(open.actionCaption, "Open");
  EXPECT_TRUE(open.initialFolder.isEmpty());
  EXPECT_TRUE(open.filter.contains("*.zip"));
  const platform::FileDialogRequest& folder = lastDialog(platform::FakeDialogs::Kind::ChooseFolder)->request;
  EXPECT_EQ(folder.title, "Select a location");
  EXPECT_EQ(folder.prompt, "Select the folder where you want to store your data:");
  EXPECT_EQ(folder.actionCaption, "Select");
  EXPECT_EQ(folder.initialFolder, platform::desktopFolder());

  // No: nothing changes, the fields stay.
  dialogs_.clear();
  dialogs_.queueAnswer(false);
  w->RestoreDataButton()->press();
  EXPECT_EQ(dialogs_.notices(), QStringList({"Restore canceled."}));
  EXPECT_EQ(w->backupFile()->text(), QDir::toNativeSeparators(zip));
  EXPECT_FALSE(QFile::exists(box_.target()));

  // Yes: the target holds the data and becomes the data folder.
  dialogs_.clear();
  dialogs_.queueAnswer(true);
  w->RestoreDataButton()->press();
  EXPECT_EQ(dialogs_.questions(),
            QStringList({"Please confirm you want to restore the file selected and make it your current data location."}));
  EXPECT_EQ(dialogs_.notices(),
            QStringList({"Your backup file has been restored to: " + QDir::toNativeSeparators(box_.target())}));
  EXPECT_EQ(Module1::gDataFolder, box_.target());
  EXPECT_EQ(readFile(box_.prefsFile()).split('\n').value(0), QDir::toNativeSeparators(box_.target()).toUtf8());
  EXPECT_EQ(AssetDefInstance()->AssetList()->rowCount(), 2);
  EXPECT_EQ(restoreLogLines(), QStringList({"Success!"}));
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(snapshot(box_.data()), dataBefore) << "the data folder in use stays untouched";

  // Opened again, the hidden window comes back as it was, naming the folder now in use; the
  // same press now refuses.
  ASSERT_TRUE(AppInstance()->handleMenuCommand("ToolsRestore"));
  EXPECT_EQ(DataRestoreInstance(), w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->currentDataLabel()->text(), "Current data location: " + QDir::toNativeSeparators(box_.target()));
  dialogs_.clear();
  w->RestoreDataButton()->press();
  EXPECT_EQ(dialogs_.notices(), QStringList({datatools::kRestoreIntoDataMessage}));
  EXPECT_TRUE(dialogs_.questions().isEmpty());
}

TEST_F(BackupRestoreWindowTest, AFailedRestoreIsShownAndLoggedAndChangesNothing) {
  const QString notZip = box_.out() + "/not.zip";
  writeFile(notZip, "no archive here");
  const QByteArray prefsBefore = readFile(box_.prefsFile());
  ASSERT_TRUE(AppInstance()->handleMenuCommand("ToolsRestore"));
  DataRestore* w = DataRestoreInstance();
  w->backupFile()->setText(notZip);
  w->restoreLoc()->setText(box_.target());
  dialogs_.queueAnswer(true);
  w->RestoreDataButton()->press();
  ASSERT_EQ(dialogs_.notices().size(), 1);
  EXPECT_EQ(dialogs_.lastNotice(), "Sorry...the backup file " + notZip +
                                       " is damaged or is not a backup file (it is not a zip archive), so nothing "
                                       "was restored.");
  EXPECT_EQ(restoreLogLines(), QStringList({dialogs_.lastNotice()}));
  EXPECT_EQ(Module1::gDataFolder, box_.data());
  EXPECT_EQ(readFile(box_.prefsFile()), prefsBefore);
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(QFile::exists(box_.target()));
}

// Preferences that cannot be written keep the restore's journal in the restored folder, so
// that after the next start (on the old folder) the same restore, retried, is taken as done
// and the preferences then name the folder; nothing of the restore's is left there.
TEST_F(BackupRestoreWindowTest, PreferencesThatCannotBeWrittenLeaveTheRestoreToBeFinishedByTheRetry) {
  const QString zip = archive();
  const QString inTheWay = box_.root() + "/prefs-in-the-way";
  writeFile(inTheWay, "a file where the preferences folder should be");
  Module1::gPrefsFilePath = inTheWay;
  ASSERT_TRUE(AppInstance()->handleMenuCommand("ToolsRestore"));
  DataRestore* w = DataRestoreInstance();
  const auto restore = [&] {
    w->backupFile()->setText(zip);
    w->restoreLoc()->setText(box_.target());
    dialogs_.queueAnswer(true);
    w->RestoreDataButton()->press();
  };
  restore();
  const QString restored = "Your backup file has been restored to: " + QDir::toNativeSeparators(box_.target());
  ASSERT_EQ(dialogs_.notices().size(), 2);
  EXPECT_TRUE(dialogs_.notices().first().contains("preferences file could not be written"))
      << dialogs_.notices().first().toStdString();
  EXPECT_EQ(dialogs_.notices().last(), restored);
  EXPECT_EQ(datatools::stagingCandidates(box_.target(), datatools::kRestoreStagingPrefix).size(), 1);

  // The next start opens the old folder; the preferences can be written again.
  Module1::gPrefsFilePath = box_.root() + "/prefs";
  Module1::gDataFolder = box_.data();
  dialogs_.clear();
  ASSERT_TRUE(AppInstance()->handleMenuCommand("ToolsRestore"));
  restore();
  EXPECT_EQ(dialogs_.notices(), QStringList({restored}));
  EXPECT_EQ(readFile(box_.prefsFile()).split('\n').value(0), QDir::toNativeSeparators(box_.target()).toUtf8());
  EXPECT_EQ(QDir(box_.target()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
            QStringList({"customization.pref", "docs", "photos", "stowbook-backup.pref", "stowbook.sqlite"}));
}

// A restore into a folder where a conversion killed after its commit left photos waiting
// (their rows are in the backed-up database): the photos are in place before the main window
// lists the restored assets.
TEST_F(BackupRestoreWindowTest, ARestoredFolderFinishesTheConversionItsPhotosWaitFor) {
  const qint64 id = leftover::addConvertedAsset(box_.data() + "/stowbook.sqlite", "k5", {1});
  const QString zip = archive();
  leftover::waitingCopy(box_.target(), id, 1, "waiting photo");
  ASSERT_TRUE(AppInstance()->handleMenuCommand("ToolsRestore"));
  DataRestore* w = DataRestoreInstance();
  w->backupFile()->setText(zip);
  w->restoreLoc()->setText(box_.target());
  dialogs_.queueAnswer(true);
  w->RestoreDataButton()->press();
  ASSERT_EQ(Module1::gDataFolder, box_.target()) << dialogs_.notices().join(" / ").toStdString();
  EXPECT_EQ(leftover::photoBytes(box_.target(), id, 1), "waiting photo");
  EXPECT_TRUE(leftover::stagingGone(box_.target()));
  EXPECT_EQ(dialogs_.notices(),
            QStringList({"Your backup file has been restored to: " + QDir::toNativeSeparators(box_.target())}));
}

}  // namespace

namespace {

QString assetName(const QString& folder, int id) {
  platform::Database db(folder + "/stowbook.sqlite");
  if (!db.open()) return "<closed>";
  auto rs = db.select("SELECT cAsset FROM tblAssets WHERE iAssetID=?1", {id});
  return rs && !rs->eof() ? rs->text(0) : QStringLiteral("<none>");
}

// An asset edited in the main window belongs to the folder it came from: the restore
// settles the edit there before it switches folders, and the restored data stays as backed up.
TEST_F(BackupRestoreWindowTest, UnsavedEditsOfTheOpenAssetAreSettledAgainstTheOldFolder) {
  const QString zip = archive();
  AssetDef* main = AssetDefInstance();
  main->fillAssetList();
  ASSERT_EQ(main->AssetList()->rowCount(), 2);
  main->AssetList()->setListIndex(0);
  const QString id = main->assetID()->text();
  ASSERT_FALSE(id.isEmpty());
  main->assetName()->setText("Edited before the restore");  // as typed
  ASSERT_TRUE(main->bChangesMade);

  DataRestore* w = openFromMenu<DataRestore>("ToolsRestore");
  w->backupFile()->setText(zip);
  w->restoreLoc()->setText(box_.target());
  dialogs_.queueAnswer(true);  // restore
  dialogs_.queueAnswer(true);  // save the open asset
  w->RestoreDataButton()->press();

  EXPECT_EQ(dialogs_.questions().size(), 2);
  EXPECT_EQ(Module1::gDataFolder, box_.target());
  EXPECT_EQ(assetName(box_.data(), id.toInt()), "Edited before the restore");
  EXPECT_EQ(assetName(box_.target(), id.toInt()), "Asset " + id);
  // The form shows nothing of the old folder any more.
  EXPECT_TRUE(main->assetName()->text().isEmpty());
  EXPECT_FALSE(main->bChangesMade);
  EXPECT_EQ(main->title(), "Assets - Current data path: " + QDir::toNativeSeparators(box_.target()));
  EXPECT_EQ(main->AssetList()->rowCount(), 2);
}

// The backup window left open while the preferences change the data folder: the backup
// takes the new folder, so the window must not go on naming the old one.
TEST_F(BackupRestoreWindowTest, AnOpenBackupWindowNamesTheFolderItBacksUp) {
  DataBackup* w = openFromMenu<DataBackup>("ToolsBackup");
  writeFile(box_.target() + "/backup.log", "Last backup: in the new folder\nPath: x\n");
  ASSERT_EQ(createDatabaseFile(box_.target() + "/stowbook.sqlite", schemaStatements()), "OK");
  Module1::gDataFolder = box_.target();
  AssetDefInstance()->handleDataLocChange();
  QEvent activate(QEvent::WindowActivate);
  QCoreApplication::sendEvent(w, &activate);  // the user comes back to the window
  EXPECT_EQ(w->Label2()->text(), "Current data location: " + QDir::toNativeSeparators(box_.target()));
  EXPECT_EQ(w->lastBackupLabel()->text(), "Last Backup: in the new folder");
}

}  // namespace

namespace {

// An archive whose database is no database of the program is refused before anything moves:
// one message, no "restored", the data location and the preferences file as they were.
TEST_F(BackupRestoreWindowTest, AnArchiveWithoutTheProgramsTablesIsRefusedWhole) {
  const QString foreign = box_.root() + "/foreign.sqlite";
  {
    platform::Database db(foreign);
    ASSERT_TRUE(db.create());
    ASSERT_TRUE(db.execute("CREATE TABLE recipes(name TEXT)"));
  }
  for (const QByteArray& database : {readFile(foreign), QByteArray()}) {
    SCOPED_TRACE(database.size());
    const QString archive = box_.out() + "/foreign.zip";
    writeArchive(archive, {{"stowbook.sqlite", database}, {"photos/1-1.jpg", "jpeg"}});
    const QByteArray prefsBefore = readFile(box_.prefsFile());
    const Tree before = snapshot(box_.root());
    dialogs_.clear();
    ASSERT_TRUE(AppInstance()->handleMenuCommand("ToolsRestore"));
    DataRestore* w = DataRestoreInstance();
    w->backupFile()->setText(archive);
    w->restoreLoc()->setText(box_.target());
    dialogs_.queueAnswer(true);
    w->RestoreDataButton()->press();
    ASSERT_EQ(dialogs_.notices().size(), 1) << dialogs_.notices().join(" | ").toStdString();
    EXPECT_TRUE(dialogs_.lastNotice().contains("not a Stowbook database")) << dialogs_.lastNotice().toStdString();
    EXPECT_TRUE(dialogs_.lastNotice().contains(archive)) << dialogs_.lastNotice().toStdString();
    EXPECT_EQ(Module1::gDataFolder, box_.data());
    EXPECT_EQ(readFile(box_.prefsFile()), prefsBefore);
    EXPECT_EQ(snapshot(box_.root()), before);
    EXPECT_TRUE(w->isVisible());
  }
}

}  // namespace
