#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "app/App.h"
#include "app/Module1.h"
#include "app/PrefsFile.h"
#include "app/Schema.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "settings/Prefs.h"
#include "settings/PrefsRules.h"
#include "settings/PrefsSave.h"
#include "support/LockOnStatement.h"
#include "support/ScopedEnv.h"

namespace {

QString native(const QString& p) { return QDir::toNativeSeparators(p); }

void touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void sendWindowEvent(QWidget* w, QEvent::Type type) {
  QEvent e(type);
  QCoreApplication::sendEvent(w, &e);
}

// Dialogs that take the activation from the window while they are open, as real ones do.
class FocusTakingDialogs : public platform::FakeDialogs {
 public:
  QWidget* window = nullptr;
  QString chooseFolder(const platform::FileDialogRequest& r) override {
    if (window) sendWindowEvent(window, QEvent::WindowDeactivate);
    return FakeDialogs::chooseFolder(r);
  }
  using FakeDialogs::askYesNo;
  bool askYesNo(const QString& text, platform::Answer byDefault) override {
    if (window) sendWindowEvent(window, QEvent::WindowDeactivate);
    return FakeDialogs::askYesNo(text, byDefault);
  }
};

class PrefsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Module1::initModule();
    tmp_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(tmp_->isValid());
    for (const char* sub : {"cwd", "data", "other", "docs"}) QDir(tmp_->path()).mkpath(sub);
    cwd_ = tmp_->filePath("cwd");
    data_ = tmp_->filePath("data");
    other_ = tmp_->filePath("other");
    docs_ = tmp_->filePath("docs");
    home_ = tmp_->filePath("home");
    Module1::gPrefsSearchFolder = cwd_;
    app::setPrefsCandidateProvider([this] { return QStringList{cwd_, Module1::gDataFolder, docs_, home_}; });
    createAppObject();
    bindMenuHandlers();
  }
  void TearDown() override {
    platform::destroyInstance<Prefs>();
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app::setPrefsCandidateProvider({});
    releaseAppObject();
    Module1::initModule();
  }

  // The window as the program shows it, with the save's working directory in the sandbox.
  Prefs* shownPrefs() {
    Prefs* w = PrefsInstance();
    settings::PrefsSaveHooks hooks;
    hooks.prefsHome = [this] { return home_; };
    w->setSaveHooks(hooks);
    w->Show();
    w->Event_Activate();
    return w;
  }

  static void makeDatabase(const QString& folder, const QString& pin, bool required) {
    ASSERT_EQ(createDatabaseFile(QDir(folder).filePath("stowbook.sqlite"), schemaStatements()), "OK");
    platform::Database db(QDir(folder).filePath("stowbook.sqlite"));
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.insertRecord("tblPrefs", {{"cPIN", pin}, {"iPinReq", required ? 1 : 0}}));
  }

  // A data folder in use, found at start-up through the preferences file in cwd.
  void startWithDataFolder(const QString& pin = "1234", bool required = false) {
    makeDatabase(data_, pin, required);
    ASSERT_TRUE(app::writePrefsFileAt(cwd_, data_, false));
    Module1::gDataFolder = data_;
    Module1::gDataPathFound = true;
    Module1::gPrefsFileFound = true;
    Module1::gPrefsFilePath = cwd_;
    Module1::gPIN = pin;
    Module1::gPinRequired = required;
    Module1::gImagesInDatabase = false;
  }

  static QStringList pinRow(const QString& folder) {
    platform::Database db(QDir(folder).filePath("stowbook.sqlite"));
    if (!db.open()) return {};
    auto rs = db.select("SELECT cPIN, iPinReq FROM tblPrefs");
    if (!rs || rs->eof()) return {};
    return {rs->text("cPIN"), QString::number(rs->integer("iPinReq"))};
  }

  platform::FakeDialogs dialogs_;
  std::unique_ptr<QTemporaryDir> tmp_;  // fresh for every case
  QString cwd_, data_, other_, docs_, home_;
};

// ---- Activation ---------------------------------------------------------------------------

TEST_F(PrefsWindowTest, EachActivationShowsTheStateOfTheSetUp) {
  enum Setup { FirstRun, PrefsFileWithoutDatabase, DataFolderWithoutPrefsFile, Complete };
  struct Case {
    const char* name;
    Setup setup;
    bool mainWindowShown;
    QString message;
    bool cancel;
    bool quit;
  };
  const QString select = settings::kSelectMessage;
  const Case cases[] = {
      {"first run", FirstRun, false, settings::kWelcomeMessage, false, true},
      {"preferences file, no database", PrefsFileWithoutDatabase, false, settings::kNoDatabaseMessage, false, true},
      {"data folder, preferences file gone", DataFolderWithoutPrefsFile, true, select + "\n", true, false},
      {"complete", Complete, true, select, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    QString shownFolder = native(cwd_);
    QString prefsLocation = settings::kPrefsNotFound;
    QString message = c.message;
    switch (c.setup) {
      case FirstRun:
        Module1::gImagesInDatabase = true;
        break;
      case PrefsFileWithoutDatabase:
        touch(docs_ + "/stowbook.pref");
        prefsLocation = docs_;
        break;
      case DataFolderWithoutPrefsFile:
        startWithDataFolder();
        QFile::remove(cwd_ + "/stowbook.pref");
        Module1::gPrefsFilePath = native(docs_);  // where it was last found
        shownFolder = native(data_);
        message += "gPrefsFileFound: False, gPrefsFilePath: " + native(docs_);
        break;
      case Complete:
        startWithDataFolder("0042", true);
        Module1::gImagesInDatabase = true;
        shownFolder = native(data_);
        prefsLocation = cwd_;
        break;
    }
    if (c.mainWindowShown) AssetDefInstance()->Show();

    Prefs* w = shownPrefs();
    EXPECT_EQ(w->dataLocFld()->text(), shownFolder);
    EXPECT_EQ(w->origDataPath, shownFolder);
    EXPECT_EQ(w->newDataPath, shownFolder);
    EXPECT_EQ(w->prefLabel()->text().toStdString(), message.toStdString());
    EXPECT_EQ(!w->cancelButton()->isHidden(), c.cancel);
    EXPECT_EQ(!w->quitButton()->isHidden(), c.quit);
    EXPECT_EQ(w->lblPrefPath()->text(), prefsLocation);
    EXPECT_EQ(w->pinFld()->text(), Module1::gPIN);
    EXPECT_EQ(w->pinCheckbox()->value(), Module1::gPinRequired);
    EXPECT_EQ(w->imagesCheckbox1()->value(), !Module1::gImagesInDatabase);
    if (c.setup == FirstRun) {
      EXPECT_FALSE(Module1::gImagesInDatabase);
      EXPECT_TRUE(w->imagesCheckbox1()->value());
    }
    if (c.setup == Complete) {
      EXPECT_TRUE(Module1::gImagesInDatabase);
      EXPECT_FALSE(w->imagesCheckbox1()->value());
      EXPECT_EQ(w->pinFld()->text(), "0042");
      EXPECT_TRUE(w->pinCheckbox()->value());
    }
  }
}

TEST_F(PrefsWindowTest, PartialStateNeverCreatesTheMainWindowForItsButtons) {
  touch(docs_ + "/stowbook.pref");
  Prefs* w = shownPrefs();
  EXPECT_FALSE(platform::hasInstance<AssetDef>());
  EXPECT_FALSE(w->quitButton()->isHidden());
}

TEST_F(PrefsWindowTest, ControlsFollowTheDesign) {
  Prefs* w = PrefsInstance();
  EXPECT_EQ(w->title(), "Preferences");
  EXPECT_EQ(w->contentWidth(), 598);
  EXPECT_EQ(w->contentHeight(), 328);
  EXPECT_TRUE(w->quitButton()->isHidden());
  EXPECT_TRUE(w->cancelButton()->isHidden());
  EXPECT_EQ(platform::windowGeometry(w->dataLocFld()), QRect(176, 122, 313, 25));
  EXPECT_EQ(platform::windowGeometry(w->windowTitle1()), QRect(214, 4, 280, 27));
  EXPECT_FALSE(w->logoCanvas1()->backdrop().isNull());
  EXPECT_FALSE(w->pinFld()->password());
  // The data folder is chosen with "Change" only.
  EXPECT_TRUE(w->dataLocFld()->isReadOnly());
  // Centred on the main screen.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE((w->geometry().center() - screen.center()).manhattanLength(), 2)
      << w->geometry().x() << "," << w->geometry().y();

  // The PIN field keeps digits only, at most four.
  w->Show();
  QTest::keyClicks(w->pinFld(), "1a2-3456");
  EXPECT_EQ(w->pinFld()->text(), "1234");
}

// ---- Change ---------------------------------------------------------------------------------

TEST_F(PrefsWindowTest, ChangeTakesAFolderWithADatabaseWithoutAQuestion) {
  startWithDataFolder();
  makeDatabase(other_, "", false);
  Prefs* w = shownPrefs();
  dialogs_.queuePath(other_);
  w->changeButton()->press();
  EXPECT_TRUE(dialogs_.questions().isEmpty());
  EXPECT_EQ(dialogs_.shown().front().request.initialFolder, data_);
  EXPECT_EQ(w->dataLocFld()->text(), native(other_));
  EXPECT_EQ(w->newDataPath, native(other_));
  EXPECT_EQ(w->origDataPath, native(data_));
  EXPECT_FALSE(w->bCreateDB);
}

// Filling the window is not the user touching the PIN; a tick set and taken back is.
TEST_F(PrefsWindowTest, FolderSwitchKeepsTheOtherDataSetsPinUnlessTheUserTouchedIt) {
  for (const bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "touched" : "untouched");
    QFile::remove(other_ + "/stowbook.sqlite");
    QFile::remove(data_ + "/stowbook.sqlite");
    Module1::initModule();
    Module1::gPrefsSearchFolder = cwd_;
    startWithDataFolder("", false);
    makeDatabase(other_, "2468", true);
    Prefs* w = shownPrefs();
    if (touch) {
      w->pinCheckbox()->setValue(true);
      w->pinCheckbox()->setValue(false);
    }
    dialogs_.queuePath(other_);
    w->changeButton()->press();
    w->saveButton()->press();
    ASSERT_EQ(w->lastSaveResult().outcome, settings::PrefsSaveOutcome::Saved);
    EXPECT_EQ(pinRow(other_), (touch ? QStringList{"", "0"} : QStringList{"2468", "1"}));
    EXPECT_EQ(Module1::gPIN, touch ? "" : "2468");
    EXPECT_EQ(Module1::gPinRequired, !touch);
    // The next visit shows the PIN now in force.
    w->Show();
    w->Event_Activate();
    EXPECT_EQ(w->pinCheckbox()->value(), !touch);
    EXPECT_EQ(w->pinFld()->text(), touch ? "" : "2468");
    platform::destroyInstance<Prefs>();
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(PrefsWindowTest, StorageSwitchWarnsAndCancelKeepsTheMode) {
  startWithDataFolder();
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    Prefs* w = shownPrefs();
    ASSERT_TRUE(w->imagesCheckbox1()->value());
    w->imagesCheckbox1()->setValue(false);
    dialogs_.clear();
    dialogs_.queueAnswer(ok);
    w->saveButton()->press();
    EXPECT_EQ(dialogs_.questions(),
              QStringList{"Photos stored the other way stay where they are and are not shown until you switch back."});
    EXPECT_EQ(Module1::gImagesInDatabase, ok);
    EXPECT_EQ(app::readPrefsFile(cwd_ + "/stowbook.pref")->imagesInDatabase, ok);
    EXPECT_EQ(w->isVisible(), !ok);
    EXPECT_EQ(w->imagesCheckbox1()->value(), !ok ? true : false);
  }
}

TEST_F(PrefsWindowTest, ChangeToAFolderWithoutADatabaseNeedsAYes) {
  startWithDataFolder();
  Prefs* w = shownPrefs();

  dialogs_.queuePath(other_);
  dialogs_.queueAnswer(false);
  w->changeButton()->press();
  EXPECT_EQ(dialogs_.questions(), QStringList{settings::kNoDatabaseQuestion});
  EXPECT_EQ(w->dataLocFld()->text(), native(data_));
  EXPECT_EQ(w->newDataPath, native(data_));
  EXPECT_FALSE(w->bCreateDB);

  dialogs_.queuePath({});  // cancelled dialog: nothing changes either
  w->changeButton()->press();
  EXPECT_EQ(w->newDataPath, native(data_));

  dialogs_.queuePath(other_);
  dialogs_.queueAnswer(true);
  w->changeButton()->press();
  EXPECT_EQ(w->dataLocFld()->text(), native(other_));
  EXPECT_EQ(w->newDataPath, native(other_));
  EXPECT_TRUE(w->bCreateDB);
  EXPECT_FALSE(QFile::exists(other_ + "/stowbook.sqlite"));
}

TEST_F(PrefsWindowTest, ReturnFromItsOwnDialogsKeepsTheChosenFolder) {
  startWithDataFolder();
  FocusTakingDialogs dialogs;
  Prefs* w = shownPrefs();
  dialogs.window = w;

  dialogs.queuePath(other_);
  dialogs.queueAnswer(true);
  w->changeButton()->press();
  // The activation the closed dialogs give back arrives after the handler.
  sendWindowEvent(w, QEvent::WindowActivate);
  EXPECT_EQ(w->dataLocFld()->text(), native(other_));
  EXPECT_EQ(w->newDataPath, native(other_));
  EXPECT_EQ(w->origDataPath, native(data_));

  // Coming back from elsewhere refills from the module state; the agreement to a new
  // database stays for the run.
  sendWindowEvent(w, QEvent::WindowDeactivate);
  sendWindowEvent(w, QEvent::WindowActivate);
  EXPECT_EQ(w->dataLocFld()->text(), native(data_));
  EXPECT_EQ(w->newDataPath, native(data_));
  EXPECT_TRUE(w->bCreateDB);
}

// ---- Save -----------------------------------------------------------------------------------

TEST_F(PrefsWindowTest, FirstStartSaveSetsUpTheDataFolderAndOpensTheMainWindow) {
  Prefs* w = shownPrefs();
  ASSERT_EQ(w->dataLocFld()->text(), native(cwd_));
  w->pinCheckbox()->setValue(true);
  w->pinFld()->setText("0427");
  w->saveButton()->press();

  EXPECT_TRUE(dialogs_.notices().isEmpty()) << dialogs_.lastNotice().toStdString();
  EXPECT_EQ(w->lastSaveResult().outcome, settings::PrefsSaveOutcome::Saved);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(pinRow(cwd_), (QStringList{"0427", "1"}));
  EXPECT_EQ(readAll(home_ + "/stowbook.pref"), app::formatPrefsText(native(cwd_), false).toUtf8());
  EXPECT_EQ(Module1::gDataFolder, cwd_);
  EXPECT_TRUE(Module1::gPinRequired);
  EXPECT_EQ(Module1::gPIN, "0427");

  ASSERT_TRUE(platform::hasInstance<AssetDef>());
  AssetDef* main = AssetDefInstance();
  EXPECT_TRUE(main->isVisible());
  EXPECT_EQ(main->title(), "Assets - Current data path: " + Module1::gDataFolder);
  EXPECT_EQ(w->origDataPath, native(cwd_));
  EXPECT_EQ(w->newDataPath, native(cwd_));
}

// A lock another program takes on the new database after the save checked it, as the main
// window first reads it, is asked about as at the start: the window does not show the new
// data folder empty, and Quit quits.
TEST_F(PrefsWindowTest, FirstStartSaveAsksAboutALockBeforeTheMainWindowShows) {
  Prefs* w = shownPrefs();
  w->pinCheckbox()->setValue(true);
  w->pinFld()->setText("0427");
  std::unique_ptr<platform::Database> locker;
  {
    LockOnStatement arrives("SELECT tblAssets.cAsset,", [&] {
      locker = std::make_unique<platform::Database>(cwd_ + "/stowbook.sqlite");
      EXPECT_TRUE(locker->open() && locker->execute("BEGIN EXCLUSIVE"));
    });
    w->saveButton()->press();  // Quit: no Retry is given
    EXPECT_TRUE(arrives.taken());
  }
  EXPECT_EQ(w->lastSaveResult().outcome, settings::PrefsSaveOutcome::Saved);
  ASSERT_EQ(dialogs_.questions().size(), 1);
  EXPECT_TRUE(dialogs_.questions()[0].contains("another program holds the database locked")) << dialogs_.questions()[0].toStdString();
  EXPECT_TRUE(dialogs_.notices().isEmpty()) << dialogs_.lastNotice().toStdString();
  EXPECT_EQ(dialogs_.quitCount(), 1);
  EXPECT_FALSE(platform::hasInstance<AssetDef>() && AssetDefInstance()->isVisible());
  EXPECT_EQ(Module1::gDataFolder, cwd_);
}

// Started from the home folder, as a desktop launcher does: the first set-up keeps the data in
// a folder of the program's own, and the user's pictures that happen to bear the names of the
// first asset's photos stay as they were.
TEST_F(PrefsWindowTest, FirstSetUpFromTheHomeFolderLeavesTheUsersFilesAlone) {
  const QString user = tmp_->filePath("user");
  ASSERT_TRUE(QDir().mkpath(user + "/photos"));
  ASSERT_TRUE(QDir().mkpath(user + "/docs"));
  const std::pair<const char*, QByteArray> own[] = {
      {"photos/1-1.jpg", "\xff\xd8 the user's holiday"}, {"photos/1-5.jpg", "\xff\xd8 the user's wedding"},
      {"docs/will.pdf", "%PDF the user's will"}};
  for (const auto& [name, bytes] : own) {
    QFile f(user + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
  }
  testsupport::ScopedEnv home("HOME", user.toUtf8());
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", (user + "/.config").toUtf8());  // no user-dirs file there
  Module1::gPrefsSearchFolder = user;
  const QString ownFolder = user + "/Documents/Stowbook";

  Prefs* w = shownPrefs();
  ASSERT_EQ(w->dataLocFld()->text(), native(ownFolder));
  EXPECT_FALSE(QFileInfo::exists(ownFolder)) << "made on Save Changes, not before";
  w->pinCheckbox()->setValue(false);
  w->saveButton()->press();
  ASSERT_EQ(w->lastSaveResult().outcome, settings::PrefsSaveOutcome::Saved) << w->lastSaveResult().message.toStdString();
  EXPECT_EQ(Module1::gDataFolder, ownFolder);
  EXPECT_TRUE(QFileInfo(ownFolder + "/stowbook.sqlite").isFile());

  AssetDef* main = AssetDefInstance();
  main->AddNewButton()->press();
  main->assetName()->setText("Bicycle");
  main->SaveButton()->press();
  EXPECT_TRUE(dialogs_.notices().isEmpty()) << dialogs_.lastNotice().toStdString();
  EXPECT_EQ(main->assetID()->text(), "1");

  for (const auto& [name, bytes] : own) EXPECT_EQ(readAll(user + "/" + name), bytes) << name;
  QStringList top = QDir(user).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  top.removeAll(".config");
  top.sort();
  EXPECT_EQ(top, (QStringList{"Documents", "docs", "photos"}));
  EXPECT_EQ(QDir(user + "/photos").entryList(QDir::Files), (QStringList{"1-1.jpg", "1-5.jpg"}));
}

// No preferences file, and the proposed folder already holds the user's database: the first
// look shows its protection (the PIN itself stays unshown) and its photos where they are,
// and one press of Save Changes keeps both.
TEST_F(PrefsWindowTest, FirstSetUpOverAFoundDatabaseKeepsItsPinAndShowsItsPhotos) {
  struct Case {
    const char* what;
    QString pin;
    bool required;
    bool photoInRows, photoAsFile;
    bool storeExternally;  // proposed
  };
  const Case cases[] = {
      {"a PIN, photos in its rows", "1234", true, true, false, false},
      {"no PIN, photos as files", "", false, false, true, true},
      {"photos both ways", "1234", false, true, true, true},
      {"no photos", "9876", true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    makeDatabase(cwd_, c.pin, c.required);
    if (c.photoInRows) {
      platform::Database db(cwd_ + "/stowbook.sqlite");
      ASSERT_TRUE(db.open());
      ASSERT_TRUE(db.insertRecord("tblAssetImages", {{"iAssetID", 1}, {"iPos", 1}, {"cFilename", QString()},
                                                     {"iSize", 0}, {"cImage", QByteArray("\x89PNG picture")}}));
    }
    if (c.photoAsFile) {
      ASSERT_TRUE(QDir().mkpath(cwd_ + "/photos"));
      touch(cwd_ + "/photos/1-1.jpg");
    }

    Prefs* w = shownPrefs();
    ASSERT_EQ(w->dataLocFld()->text(), native(cwd_));
    EXPECT_EQ(w->prefLabel()->text(), settings::kFoundDatabaseMessage);
    EXPECT_EQ(w->pinCheckbox()->value(), c.required);
    EXPECT_EQ(w->pinFld()->text(), "");
    EXPECT_EQ(w->imagesCheckbox1()->value(), c.storeExternally);

    w->saveButton()->press();
    ASSERT_EQ(w->lastSaveResult().outcome, settings::PrefsSaveOutcome::Saved) << w->lastSaveResult().message.toStdString();
    EXPECT_EQ(pinRow(cwd_), (QStringList{c.pin, c.required ? "1" : "0"}));
    EXPECT_EQ(Module1::gPIN, c.pin);
    EXPECT_EQ(Module1::gPinRequired, c.required);
    EXPECT_EQ(Module1::gImagesInDatabase, !c.storeExternally);
    EXPECT_EQ(readAll(home_ + "/stowbook.pref"), app::formatPrefsText(native(cwd_), !c.storeExternally).toUtf8());
  }
}

// Change to another folder that holds a database proposes that database's own protection
// and, where its photos are in its rows alone, storing photos in the database.
TEST_F(PrefsWindowTest, ChangeToAFoundDatabaseProposesItsProtectionAndItsPhotos) {
  startWithDataFolder("1234", false);
  makeDatabase(other_, "2468", true);
  {
    platform::Database db(other_ + "/stowbook.sqlite");
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.insertRecord("tblAssetImages", {{"iAssetID", 3}, {"iPos", 2}, {"cImage", QByteArray("png")}}));
  }
  Prefs* w = shownPrefs();
  ASSERT_TRUE(w->imagesCheckbox1()->value());
  dialogs_.queuePath(other_);
  w->changeButton()->press();
  EXPECT_TRUE(w->pinCheckbox()->value());
  EXPECT_EQ(w->pinFld()->text(), "");
  EXPECT_FALSE(w->imagesCheckbox1()->value());
  dialogs_.queueAnswer(true);  // the storage switch
  w->saveButton()->press();
  ASSERT_EQ(w->lastSaveResult().outcome, settings::PrefsSaveOutcome::Saved) << w->lastSaveResult().message.toStdString();
  EXPECT_EQ(pinRow(other_), (QStringList{"2468", "1"}));
  EXPECT_EQ(pinRow(data_), (QStringList{"1234", "0"}));
  EXPECT_TRUE(Module1::gImagesInDatabase);
}

// A database whose photos sit partly in its rows and partly as files (the storage was
// switched once): the window proposes the storage that shows more of them, says before Save
// which photos the storage chosen leaves unshown and how many, and the Save asks once.
struct MixedPhotos {
  QList<QPair<int, int>> rows;   // (asset, slot) with a picture in the row
  QList<QPair<int, int>> files;  // (asset, slot) with a photo file
};

void putPhotos(const QString& folder, const MixedPhotos& photos) {
  platform::Database db(QDir(folder).filePath("stowbook.sqlite"));
  ASSERT_TRUE(db.open());
  for (const auto& [asset, slot] : photos.rows)
    ASSERT_TRUE(db.insertRecord("tblAssetImages", {{"iAssetID", asset}, {"iPos", slot}, {"cFilename", QString()},
                                                   {"iSize", 3}, {"cImage", QByteArray("jpg")}}));
  ASSERT_TRUE(QDir().mkpath(folder + "/photos"));
  for (const auto& [asset, slot] : photos.files) touch(QStringLiteral("%1/photos/%2-%3.jpg").arg(folder).arg(asset).arg(slot));
}

QString rowsNote(int n) {
  return QStringLiteral("%1 kept in the database's rows will not show while photos are stored as files.")
      .arg(n == 1 ? QStringLiteral("1 photo") : QStringLiteral("%1 photos").arg(n));
}
QString filesNote(int n) {
  return QStringLiteral("%1 kept as files in the photos folder will not show while photos are stored in the database.")
      .arg(n == 1 ? QStringLiteral("1 photo") : QStringLiteral("%1 photos").arg(n));
}

TEST_F(PrefsWindowTest, FirstSetUpOverMixedStorageSaysWhichPhotosWillNotShow) {
  struct Case {
    const char* what;
    MixedPhotos photos;
    bool proposedFiles;
    QString noteProposed, noteOther;  // the note with the proposed storage, with the other
  };
  const Case cases[] = {
      // Slot 1-1 is kept both ways and shows either way.
      {"more in the rows", {{{1, 1}, {1, 2}, {2, 1}, {2, 17}}, {{1, 1}, {3, 4}}}, false, filesNote(1), rowsNote(3)},
      {"more as files", {{{1, 1}}, {{2, 1}, {2, 2}, {10, 3}}}, true, rowsNote(1), filesNote(3)},
      {"one way alone", {{{1, 1}, {1, 2}}, {}}, false, QString(), rowsNote(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    dialogs_.clear();
    makeDatabase(cwd_, "", false);
    ASSERT_NO_FATAL_FAILURE(putPhotos(cwd_, c.photos));
    // Names that are no photo of the program's are not counted.
    touch(cwd_ + "/photos/01-1.jpg");
    touch(cwd_ + "/photos/5-18.jpg");
    touch(cwd_ + "/photos/1-2-set-aside.jpg");

    Prefs* w = shownPrefs();
    EXPECT_EQ(w->prefLabel()->text(), settings::kFoundDatabaseMessage);
    EXPECT_EQ(w->imagesCheckbox1()->value(), c.proposedFiles);
    EXPECT_EQ(w->storageNote()->text(), c.noteProposed);
    EXPECT_EQ(w->storageNote()->isHidden(), c.noteProposed.isEmpty());
    // The other storage: the note follows the check box.
    w->imagesCheckbox1()->setValue(!c.proposedFiles);
    EXPECT_EQ(w->storageNote()->text(), c.noteOther);
    EXPECT_FALSE(w->storageNote()->isHidden());

    // Save asks once, naming them; Cancel writes nothing and keeps the choice.
    dialogs_.queueAnswer(false);
    w->saveButton()->press();
    EXPECT_EQ(dialogs_.questions(), QStringList{settings::unshownPhotosQuestion(c.noteOther)});
    EXPECT_EQ(w->lastSaveResult().outcome, settings::PrefsSaveOutcome::StorageKept);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->imagesCheckbox1()->value(), !c.proposedFiles);
    EXPECT_FALSE(QFile::exists(home_ + "/stowbook.pref"));
    EXPECT_FALSE(Module1::gDataPathFound);

    // Back to the proposal: Save asks once more only when some still will not show.
    w->imagesCheckbox1()->setValue(c.proposedFiles);
    dialogs_.clear();
    dialogs_.queueAnswer(true);
    w->saveButton()->press();
    ASSERT_EQ(w->lastSaveResult().outcome, settings::PrefsSaveOutcome::Saved) << w->lastSaveResult().message.toStdString();
    EXPECT_EQ(dialogs_.questions(), c.noteProposed.isEmpty() ? QStringList()
                                                             : QStringList{settings::unshownPhotosQuestion(c.noteProposed)});
    EXPECT_EQ(Module1::gImagesInDatabase, !c.proposedFiles);
  }
}

// Change proposes the storage that shows the chosen folder's photos, either way from the
// mode in use, and the Save asks once: the count where some stay unshown, else the switch.
TEST_F(PrefsWindowTest, ChangeProposesTheStorageThatShowsTheFoldersPhotosEitherWay) {
  struct Case {
    const char* what;
    bool inUseInDatabase;  // the mode of the data set in use
    MixedPhotos photos;    // of the folder chosen
    bool proposedFiles;
    QString note;
    QString question;
  };
  const QString sw = settings::kStorageSwitchWarning;
  const Case cases[] = {
      {"rows in use, files there", true, {{}, {{1, 1}, {1, 2}}}, true, QString(), sw},
      {"files in use, rows there", false, {{{1, 1}}, {}}, false, QString(), sw},
      {"rows in use, mostly files there", true, {{{7, 1}}, {{1, 1}, {1, 2}}}, true, rowsNote(1),
       settings::unshownPhotosQuestion(rowsNote(1))},
      {"files in use, as many both ways", false, {{{7, 1}}, {{1, 1}}}, true, rowsNote(1),
       settings::unshownPhotosQuestion(rowsNote(1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    dialogs_.clear();
    startWithDataFolder("", false);
    Module1::gImagesInDatabase = c.inUseInDatabase;
    makeDatabase(other_, "", false);
    ASSERT_NO_FATAL_FAILURE(putPhotos(other_, c.photos));
    Prefs* w = shownPrefs();
    ASSERT_EQ(w->imagesCheckbox1()->value(), !c.inUseInDatabase);
    EXPECT_TRUE(w->storageNote()->isHidden());
    dialogs_.queuePath(other_);
    w->changeButton()->press();
    EXPECT_EQ(w->imagesCheckbox1()->value(), c.proposedFiles);
    EXPECT_EQ(w->storageNote()->text(), c.note);
    EXPECT_EQ(w->storageNote()->isHidden(), c.note.isEmpty());
    dialogs_.clear();
    dialogs_.queueAnswer(true);
    w->saveButton()->press();
    ASSERT_EQ(w->lastSaveResult().outcome, settings::PrefsSaveOutcome::Saved) << w->lastSaveResult().message.toStdString();
    EXPECT_EQ(dialogs_.questions(), QStringList{c.question});
    EXPECT_EQ(Module1::gImagesInDatabase, !c.proposedFiles);
    EXPECT_EQ(Module1::gDataFolder, other_);
  }
}

// At a first set-up the window says what the folder chosen with Change holds: a database
// that keeps its own PIN, or nothing yet.
TEST_F(PrefsWindowTest, ChangeAtAFirstSetUpSaysWhatTheChosenFolderHolds) {
  makeDatabase(other_, "2468", true);
  Prefs* w = shownPrefs();
  ASSERT_EQ(w->prefLabel()->text(), settings::kWelcomeMessage);
  dialogs_.queuePath(other_);
  w->changeButton()->press();
  EXPECT_EQ(w->prefLabel()->text(), settings::kFoundDatabaseMessage);
  EXPECT_TRUE(w->pinCheckbox()->value());
  dialogs_.queuePath(docs_);
  dialogs_.queueAnswer(true);  // a new database there
  w->changeButton()->press();
  EXPECT_EQ(w->prefLabel()->text(), settings::kWelcomeMessage);
  // Back to the found database, and Save keeps its PIN.
  dialogs_.queuePath(other_);
  w->changeButton()->press();
  EXPECT_EQ(w->prefLabel()->text(), settings::kFoundDatabaseMessage);
  w->saveButton()->press();
  ASSERT_EQ(w->lastSaveResult().outcome, settings::PrefsSaveOutcome::Saved) << w->lastSaveResult().message.toStdString();
  EXPECT_EQ(pinRow(other_), (QStringList{"2468", "1"}));
}

// Change never takes a folder it has just said cannot be used: the window keeps the folder
// it showed, and no question follows.
TEST_F(PrefsWindowTest, ChangeRefusesAFolderItSaysCannotBeUsed) {
  struct Case {
    const char* what;
    std::function<void(const QString& file)> make;
  };
  const Case cases[] = {
      {"damaged", [](const QString& file) {
         QFile f(file);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         ASSERT_EQ(f.write(QByteArray(4096, 'x')), 4096);
       }},
      {"another program's", [](const QString& file) {
         platform::Database db(file);
         ASSERT_TRUE(db.create());
         ASSERT_TRUE(db.execute("CREATE TABLE notes (x)"));
       }},
  };
  for (const bool firstSetUp : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (firstSetUp ? ", first set-up" : ", data set in use"));
      TearDown();
      SetUp();
      dialogs_.clear();
      if (!firstSetUp) startWithDataFolder("1234", false);
      ASSERT_NO_FATAL_FAILURE(c.make(other_ + "/stowbook.sqlite"));
      Prefs* w = shownPrefs();
      const QString shown = w->dataLocFld()->text();
      const QString message = w->prefLabel()->text();
      dialogs_.queuePath(other_);
      dialogs_.queueAnswer(true);  // were anything asked
      w->changeButton()->press();
      ASSERT_EQ(dialogs_.notices().size(), 1);
      EXPECT_TRUE(dialogs_.notices()[0].endsWith(settings::kChooseAnotherFolder)) << dialogs_.notices()[0].toStdString();
      EXPECT_TRUE(dialogs_.questions().isEmpty());
      EXPECT_EQ(w->dataLocFld()->text(), shown);
      EXPECT_EQ(w->newDataPath, shown);
      EXPECT_EQ(w->prefLabel()->text(), message);
      EXPECT_FALSE(w->bCreateDB);
    }
  }
}

// A database file that cannot be used (damaged, or another program's) stays as it is; the
// window says so and asks for another folder, and never advises a Save that would refuse.
// One with no schema at all is made the new database by the Save it advises.
TEST_F(PrefsWindowTest, AFolderWhoseDatabaseCannotBeUsedAsksForAnotherFolder) {
  struct Case {
    const char* what;
    bool namedByPrefsFile;  // else the first set-up's proposal
    QByteArray content;     // the database file's bytes; "-" for a header alone
    QString reasonStart;    // empty: the file is taken as new
  };
  const Case cases[] = {
      {"first set-up, damaged", false, QByteArray(4096, 'x'), "The database "},
      {"named, damaged", true, QByteArray(4096, 'x'), "The database "},
      {"first set-up, 0 bytes", false, QByteArray(), {}},
      {"named, a header alone", true, "-", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const QString folder = c.namedByPrefsFile ? data_ : cwd_;
    const QString file = folder + "/stowbook.sqlite";
    if (c.content == "-") {
      platform::Database db(file);
      ASSERT_TRUE(db.create());
    } else {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(c.content) == c.content.size());
    }
    if (c.namedByPrefsFile) {
      ASSERT_TRUE(app::writePrefsFileAt(docs_, data_, false));
    }
    const QByteArray before = readAll(file);

    Prefs* w = shownPrefs();
    ASSERT_EQ(w->dataLocFld()->text(), native(folder));
    const QString shown = w->prefLabel()->text();
    if (c.reasonStart.isEmpty()) {
      EXPECT_EQ(shown, c.namedByPrefsFile ? settings::kNoDatabaseMessage : settings::kWelcomeMessage);
      w->pinFld()->setText("1357");
      w->saveButton()->press();
      ASSERT_EQ(w->lastSaveResult().outcome, settings::PrefsSaveOutcome::Saved) << w->lastSaveResult().message.toStdString();
      EXPECT_EQ(pinRow(folder).value(0), "1357");
      continue;
    }
    EXPECT_TRUE(shown.startsWith(c.reasonStart)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(native(file))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(settings::kChooseAnotherFolder)) << shown.toStdString();
    EXPECT_FALSE(shown.contains("Save Changes")) << shown.toStdString();
    w->saveButton()->press();
    EXPECT_EQ(w->lastSaveResult().outcome, settings::PrefsSaveOutcome::DatabaseFailed);
    EXPECT_TRUE(dialogs_.lastNotice().endsWith(settings::kChooseAnotherFolder)) << dialogs_.lastNotice().toStdString();
    // Change to it again is refused with the same words, before any save.
    dialogs_.clear();
    dialogs_.queuePath(folder);
    w->changeButton()->press();
    ASSERT_EQ(dialogs_.notices().size(), 1);
    EXPECT_TRUE(dialogs_.notices()[0].endsWith(settings::kChooseAnotherFolder));
    EXPECT_TRUE(dialogs_.questions().isEmpty());
    EXPECT_EQ(readAll(file), before);
    EXPECT_TRUE(w->isVisible());
  }
}

TEST_F(PrefsWindowTest, RefusedSavesKeepTheWindowOpenAndChangeNothing) {
  startWithDataFolder("1234", false);
  Prefs* w = shownPrefs();

  // A required PIN of three digits; the photo mode toggled at the same time.
  w->pinCheckbox()->setValue(true);
  w->pinFld()->setText("123");
  w->imagesCheckbox1()->setValue(false);
  w->saveButton()->press();
  EXPECT_EQ(dialogs_.notices(), QStringList{settings::kPinRefusedMessage});
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(Module1::gImagesInDatabase);
  EXPECT_FALSE(Module1::gPinRequired);
  EXPECT_EQ(w->pinFld()->text(), "123");

  // A folder that has gone since it was chosen.
  dialogs_.clear();
  makeDatabase(other_, "", false);
  dialogs_.queuePath(other_);
  w->changeButton()->press();
  ASSERT_TRUE(QDir(other_).removeRecursively());
  w->pinFld()->setText("4321");
  w->saveButton()->press();
  EXPECT_EQ(dialogs_.notices(), QStringList{settings::kReadOnlyMessage});
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(Module1::gDataFolder, data_);
  EXPECT_FALSE(Module1::gPinRequired);
  EXPECT_EQ(Module1::gPIN, "1234");
  EXPECT_EQ(pinRow(data_), (QStringList{"1234", "0"}));
  EXPECT_FALSE(platform::hasInstance<AssetDef>());

  // Back to the folder in use: "Cancel Changes" shows it again and hides the window.
  w->cancelButton()->press();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->dataLocFld()->text(), native(data_));
  EXPECT_EQ(dialogs_.quitCount(), 0);
}

TEST_F(PrefsWindowTest, NothingToSaveOnlyHidesTheWindow) {
  startWithDataFolder("1234", true);
  const QByteArray prefsBefore = readAll(cwd_ + "/stowbook.pref");
  Prefs* w = shownPrefs();
  w->saveButton()->press();
  EXPECT_TRUE(dialogs_.notices().isEmpty());
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->lastSaveResult().outcome, settings::PrefsSaveOutcome::NothingToSave);
  EXPECT_FALSE(platform::hasInstance<AssetDef>());
  EXPECT_EQ(readAll(cwd_ + "/stowbook.pref"), prefsBefore);
}

TEST_F(PrefsWindowTest, PinAloneIsAChangeAndIsStored) {
  startWithDataFolder("1234", true);
  Prefs* w = shownPrefs();
  w->pinFld()->setText("9876");
  w->saveButton()->press();
  EXPECT_EQ(w->lastSaveResult().outcome, settings::PrefsSaveOutcome::Saved);
  EXPECT_EQ(Module1::gPIN, "9876");
  EXPECT_EQ(pinRow(data_), (QStringList{"9876", "1"}));
}

TEST_F(PrefsWindowTest, SwitchingFoldersSettlesTheMainWindowsEditsFirst) {
  startWithDataFolder();
  AssetDef* main = AssetDefInstance();
  main->Show();
  main->bChangesMade = true;
  main->fldLastChanged = "assetName";

  Prefs* w = shownPrefs();
  dialogs_.queuePath(other_);
  dialogs_.queueAnswer(true);   // new database there
  dialogs_.queueAnswer(false);  // do not save the open asset
  w->changeButton()->press();
  w->saveButton()->press();

  ASSERT_GE(dialogs_.questions().size(), 2);
  EXPECT_EQ(dialogs_.questions().at(1), "Changes were made to the current item...do you want to save it?");
  EXPECT_EQ(w->lastSaveResult().outcome, settings::PrefsSaveOutcome::Saved);
  EXPECT_EQ(Module1::gDataFolder, other_);
  EXPECT_TRUE(QFile::exists(other_ + "/stowbook.sqlite"));
  EXPECT_EQ(main->title(), "Assets - Current data path: " + other_);
  // The preferences file stays where it was found, now naming the new folder.
  EXPECT_EQ(app::readPrefsFile(cwd_ + "/stowbook.pref")->dataPath, native(other_));
}

// A save that keeps the folder still reloads the main window: the open asset's typed edits
// are asked about first, and a Yes whose save fails stops the preferences save.
TEST_F(PrefsWindowTest, EverySaveSettlesTheOpenAssetsEditsFirst) {
  const QString question = "Changes were made to the current item...do you want to save it?";
  struct Case {
    const char* what;
    bool saveFails;
    std::function<void(Prefs*)> change;
  };
  const Case cases[] = {
      {"storage mode, save works", false, [](Prefs* p) { p->imagesCheckbox1()->setValue(false); }},
      {"PIN, save works", false, [](Prefs* p) { p->pinFld()->setText("4321"); }},
      {"storage mode, save fails", true, [](Prefs* p) { p->imagesCheckbox1()->setValue(false); }},
      {"PIN requirement, save fails", true, [](Prefs* p) { p->pinCheckbox()->setValue(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(data_ + "/stowbook.sqlite");
    startWithDataFolder("1234", false);
    qint64 lamp = -1;
    {
      platform::Database db(data_ + "/stowbook.sqlite");
      ASSERT_TRUE(db.open());
      ASSERT_TRUE(db.execute("INSERT INTO tblAssets (cAsset) VALUES ('Lamp')"));
      lamp = db.lastRowId();
      ASSERT_TRUE(db.execute("INSERT INTO tblAssetDetails (iAssetID) VALUES (?)", {lamp}));
      ASSERT_TRUE(db.execute("INSERT INTO tblAssetCustom (iAssetID) VALUES (?)", {lamp}));
      if (c.saveFails) {
        ASSERT_TRUE(db.execute("CREATE TRIGGER refuse BEFORE UPDATE ON tblAssets BEGIN SELECT RAISE(ABORT, 'refused'); END"));
      }
    }
    AssetDef* main = AssetDefInstance();
    main->Show();
    main->fillAssetList();
    ASSERT_EQ(main->AssetList()->rowCount(), 1);
    main->AssetList()->setListIndex(0);
    ASSERT_EQ(main->assetID()->text(), QString::number(lamp));
    main->assetName()->setText("Lamp, brass");  // typed, not saved
    const QString prefsBefore = QString::fromUtf8(readAll(cwd_ + "/stowbook.pref"));

    Prefs* w = shownPrefs();
    c.change(w);
    dialogs_.clear();
    // A switch of the storage mode is warned about first.
    QStringList expected{question};
    if (!w->imagesCheckbox1()->value()) {
      expected.prepend(settings::kStorageSwitchWarning);
      dialogs_.queueAnswer(true);
    }
    dialogs_.queueAnswer(true);
    w->saveButton()->press();

    ASSERT_EQ(dialogs_.questions(), expected);
    platform::Database db(data_ + "/stowbook.sqlite");
    ASSERT_TRUE(db.open());
    const QString stored = db.select("SELECT cAsset FROM tblAssets WHERE iAssetID=?", {lamp})->text("cAsset");
    if (c.saveFails) {
      EXPECT_EQ(w->lastSaveResult().outcome, settings::PrefsSaveOutcome::Cancelled);
      EXPECT_TRUE(w->isVisible());
      EXPECT_EQ(stored, "Lamp");
      EXPECT_FALSE(Module1::gImagesInDatabase);
      EXPECT_FALSE(Module1::gPinRequired);
      EXPECT_EQ(pinRow(data_), (QStringList{"1234", "0"}));
      EXPECT_EQ(QString::fromUtf8(readAll(cwd_ + "/stowbook.pref")), prefsBefore);
      // The main window still holds the edit, unsaved.
      EXPECT_EQ(main->assetName()->text(), "Lamp, brass");
      EXPECT_EQ(main->assetID()->text(), QString::number(lamp));
      EXPECT_TRUE(main->bChangesMade);
    } else {
      EXPECT_EQ(w->lastSaveResult().outcome, settings::PrefsSaveOutcome::Saved);
      EXPECT_EQ(stored, "Lamp, brass");
      EXPECT_FALSE(main->bChangesMade);
    }
    platform::destroyInstance<Prefs>();
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Module1::initModule();
    Module1::gPrefsSearchFolder = cwd_;
  }
}

// ---- Leaving the window --------------------------------------------------------------------

TEST_F(PrefsWindowTest, QuitCancelAndCloseEndTheProgramOnlyWithoutASetUp) {
  // No data folder: "Cancel Changes" quits.
  Prefs* w = shownPrefs();
  w->cancelButton_MouseDown(0, 0);
  EXPECT_EQ(dialogs_.quitCount(), 1);

  // Set-up incomplete: a close request quits, and the window stays as it was.
  TearDown();
  SetUp();
  platform::FakeDialogs incomplete;
  w = shownPrefs();
  w->close();
  EXPECT_EQ(incomplete.quitCount(), 1);
  EXPECT_TRUE(w->isVisible());

  // Set-up complete: a close request is ignored; "Quit" quits in every state.
  TearDown();
  SetUp();
  platform::FakeDialogs complete;
  startWithDataFolder();
  w = shownPrefs();
  w->close();
  EXPECT_EQ(complete.quitCount(), 0);
  EXPECT_TRUE(w->isVisible());
  w->quitButton_MouseDown(0, 0);
  EXPECT_EQ(complete.quitCount(), 1);
}

TEST_F(PrefsWindowTest, MenuItemShowsTheDataFolderAndTheWindowOpensOnce) {
  startWithDataFolder();
  ASSERT_TRUE(AppInstance()->handleMenuCommand("SettingsPreferences"));
  Prefs* w = PrefsInstance();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->dataLocFld()->text(), native(data_));
  EXPECT_EQ(w->lblPrefPath()->text(), cwd_);

  // The preferences file moves away while the window is hidden: only activation notices.
  w->cancelButton_MouseDown(0, 0);
  QFile::rename(cwd_ + "/stowbook.pref", docs_ + "/stowbook.pref");
  ASSERT_TRUE(AppInstance()->handleMenuCommand("SettingsPreferences"));
  EXPECT_EQ(PrefsInstance(), w);
  w->Event_Activate();
  EXPECT_EQ(w->lblPrefPath()->text(), docs_);
}

TEST_F(PrefsWindowTest, HeaderCaptionReportsEveryCandidateFolder) {
  touch(docs_ + "/stowbook.pref");
  Prefs* w = shownPrefs();
  QTest::mouseClick(w->windowTitle1(), Qt::LeftButton);
  EXPECT_EQ(dialogs_.notices(), (QStringList{"Prefs file NOT found in: " + native(cwd_),
                                             "Prefs file found in: " + native(docs_),
                                             "Prefs file NOT found in: " + native(home_)}));
  EXPECT_EQ(w->dataLocFld()->text(), native(cwd_));
}

}  // namespace
