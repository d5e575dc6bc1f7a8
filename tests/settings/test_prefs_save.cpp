#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

#include "app/Module1.h"
#include "app/PrefsFile.h"
#include "app/Schema.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "settings/PrefsRules.h"
#include "settings/PrefsSave.h"
#include "support/ConversionLeftover.h"
#include "support/Immutable.h"
#include "support/ScopedEnv.h"
#include "support/SelfChild.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using settings::PrefsSaveOutcome;
using settings::PrefsSaveRequest;
using settings::savePreferences;

class PrefsSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Module1::initModule();
    ASSERT_TRUE(dir_.isValid());
    for (const char* sub : {"cwd", "old", "new", "docs"}) QDir(dir_.path()).mkpath(sub);
    cwd_ = dir_.filePath("cwd");
    home_ = dir_.filePath("home/share");  // made by the save when it first needs it
    old_ = dir_.filePath("old");
    new_ = dir_.filePath("new");
    docs_ = dir_.filePath("docs");
    Module1::gPrefsSearchFolder = cwd_;
    Module1::gPinRequired = false;
    Module1::gImagesInDatabase = false;

    hooks_.prefsHome = [this] { return home_; };
    hooks_.folderWritable = [this](const QString& folder) {
      return !readOnly_.contains(folder) && settings::folderIsWritable(folder);
    };
    hooks_.confirmStorageSwitch = [this](const QString& question) {
      storageQuestionTexts_ << question;
      ++storageQuestions_;
      return storageAnswer_;
    };
    hooks_.findPrefsFile = [this] { return app::findPrefsFile({cwd_, Module1::gDataFolder, docs_, home_}); };
  }
  void TearDown() override { Module1::initModule(); }

  // A data folder in use with its database and preferences file, as after start-up.
  void startWithDataFolder(const QString& folder, const QString& pin, bool required) {
    Module1::gDataFolder = folder;
    ASSERT_EQ(createDatabase(), "OK");
    platform::Database db(QDir(folder).filePath("stowbook.sqlite"));
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.insertRecord("tblPrefs", {{"cPIN", pin}, {"iPinReq", required ? 1 : 0}}));
    ASSERT_TRUE(app::writePrefsFileAt(cwd_, folder, false));
    Module1::gPrefsFilePath = cwd_;
    Module1::gPrefsFileFound = true;
    Module1::gDataPathFound = true;
    Module1::gDbFileExists = true;
    Module1::gPIN = pin;
    Module1::gPinRequired = required;
  }

  PrefsSaveRequest unchanged() const {
    PrefsSaveRequest r;
    r.origDataPath = r.newDataPath = Module1::gDataFolder.isEmpty() ? cwd_ : Module1::gDataFolder;
    r.pinText = Module1::gPIN;
    r.pinRequired = Module1::gPinRequired;
    r.storeExternally = !Module1::gImagesInDatabase;
    return r;
  }
  PrefsSaveRequest switchTo(const QString& folder) const {
    PrefsSaveRequest r = unchanged();
    r.newDataPath = folder;
    return r;
  }

  struct PinRow { QString pin; int required; };
  static std::vector<PinRow> pinRows(const QString& folder) {
    platform::Database db(QDir(folder).filePath("stowbook.sqlite"));
    std::vector<PinRow> rows;
    if (!db.open()) return rows;
    auto rs = db.select("SELECT cPIN, iPinReq, typeof(cPIN) AS t FROM tblPrefs");
    if (!rs) return rows;
    for (; !rs->eof(); rs->moveNext()) {
      EXPECT_EQ(rs->text("t"), "text");
      rows.push_back({rs->text("cPIN"), rs->integer("iPinReq")});
    }
    return rows;
  }
  static QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
  }
  static QString prefsText(const QString& folder, bool imagesInDb) {
    return app::formatPrefsText(QDir::toNativeSeparators(folder), imagesInDb);
  }

  struct Snapshot {
    QString dataFolder, pin, prefsFilePath;
    bool images, required, dataPathFound, prefsFileFound;
    bool operator==(const Snapshot&) const = default;
  };
  static Snapshot snapshot() {
    return {Module1::gDataFolder, Module1::gPIN, Module1::gPrefsFilePath, Module1::gImagesInDatabase,
            Module1::gPinRequired, Module1::gDataPathFound, Module1::gPrefsFileFound};
  }

  QTemporaryDir dir_;
  QString cwd_, old_, new_, docs_, home_;
  QStringList readOnly_;
  int storageQuestions_ = 0;
  QStringList storageQuestionTexts_;
  bool storageAnswer_ = true;
  settings::PrefsSaveHooks hooks_;
};

TEST_F(PrefsSaveTest, FirstStartCreatesTheDatabaseAndWritesThePreferences) {
  PrefsSaveRequest r;
  r.origDataPath = r.newDataPath = new_;
  r.pinText = "0427";
  r.pinRequired = true;
  r.storeExternally = true;

  const auto result = savePreferences(r, hooks_);
  ASSERT_EQ(result.outcome, PrefsSaveOutcome::Saved) << result.message.toStdString();
  EXPECT_TRUE(result.message.isEmpty());
  EXPECT_TRUE(result.hidesWindow());
  EXPECT_TRUE(result.databaseCreated);

  // The whole schema, and one PIN row stored as text with its leading zero.
  platform::Database db(QDir(new_).filePath("stowbook.sqlite"));
  ASSERT_TRUE(db.open());
  auto tables = db.select("SELECT count(*) AS n FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'");
  ASSERT_TRUE(tables);
  EXPECT_EQ(tables->integer("n"), 12);
  const auto rows = pinRows(new_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].pin, "0427");
  EXPECT_EQ(rows[0].required, 1);

  // The preferences file goes to the application-data folder, made for it; neither the
  // working directory nor the data folder gets one.
  EXPECT_EQ(readAll(home_ + "/stowbook.pref"), prefsText(new_, false).toUtf8());
  EXPECT_EQ(entries(new_), QStringList{"stowbook.sqlite"});
  EXPECT_TRUE(entries(cwd_).isEmpty());

  EXPECT_EQ(Module1::gDataFolder, new_);
  EXPECT_TRUE(Module1::gDataPathFound);
  EXPECT_TRUE(Module1::gDbFileExists);
  EXPECT_TRUE(Module1::gPrefsFileFound);
  EXPECT_EQ(Module1::gPrefsFilePath, QDir::toNativeSeparators(home_));
  EXPECT_TRUE(Module1::gPinRequired);
  EXPECT_EQ(Module1::gPIN, "0427");
  EXPECT_FALSE(Module1::gImagesInDatabase);
}

TEST_F(PrefsSaveTest, RefusedPinChangesNothing) {
  startWithDataFolder(old_, "1111", true);
  const QByteArray prefsBefore = readAll(cwd_ + "/stowbook.pref");
  struct Case { const char* pin; bool required; const QString& message; };
  const Case cases[] = {
      {"123", true, settings::kPinRefusedMessage},
      {"", true, settings::kPinRefusedMessage},
      {"12345", false, settings::kPinInvalidMessage},
      {"12a4", true, settings::kPinInvalidMessage},
      {"1' OR '1", false, settings::kPinInvalidMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pin);
    const auto before = snapshot();
    PrefsSaveRequest r = switchTo(new_);
    r.pinText = c.pin;
    r.pinRequired = c.required;
    r.storeExternally = false;  // would switch photos into the database
    const auto result = savePreferences(r, hooks_);
    EXPECT_EQ(result.outcome, PrefsSaveOutcome::PinRefused);
    EXPECT_EQ(result.message, c.message);
    EXPECT_FALSE(result.hidesWindow());
    EXPECT_TRUE(snapshot() == before);
    EXPECT_TRUE(entries(new_).isEmpty());
    EXPECT_EQ(readAll(cwd_ + "/stowbook.pref"), prefsBefore);
    EXPECT_EQ(pinRows(old_)[0].pin, "1111");
  }
}

TEST_F(PrefsSaveTest, WhatCountsAsAChange) {
  startWithDataFolder(old_, "1111", true);
  const auto before = snapshot();
  EXPECT_EQ(savePreferences(unchanged(), hooks_).outcome, PrefsSaveOutcome::NothingToSave);

  // The same folder written another way is no change.
  PrefsSaveRequest r = unchanged();
  r.newDataPath = old_ + "/";
  EXPECT_EQ(savePreferences(r, hooks_).outcome, PrefsSaveOutcome::NothingToSave);
  EXPECT_TRUE(snapshot() == before);

  // A PIN not required and unchanged still passes; set-up not complete always saves.
  Module1::gDataPathFound = false;
  EXPECT_EQ(savePreferences(unchanged(), hooks_).outcome, PrefsSaveOutcome::Saved);

  // A new PIN alone is a change: stored in tblPrefs and in gPIN.
  r = unchanged();
  r.pinText = "2222";
  auto result = savePreferences(r, hooks_);
  ASSERT_EQ(result.outcome, PrefsSaveOutcome::Saved) << result.message.toStdString();
  EXPECT_EQ(Module1::gPIN, "2222");
  EXPECT_EQ(pinRows(old_)[0].pin, "2222");

  // The photo storage mode alone: line 2 of the preferences file follows.
  r = unchanged();
  r.storeExternally = false;
  ASSERT_EQ(savePreferences(r, hooks_).outcome, PrefsSaveOutcome::Saved);
  EXPECT_TRUE(Module1::gImagesInDatabase);
  EXPECT_EQ(readAll(cwd_ + "/stowbook.pref"), prefsText(old_, true).toUtf8());

  // Dropping the requirement keeps the digits as typed.
  r = unchanged();
  r.pinRequired = false;
  r.pinText = "";
  ASSERT_EQ(savePreferences(r, hooks_).outcome, PrefsSaveOutcome::Saved);
  EXPECT_FALSE(Module1::gPinRequired);
  EXPECT_EQ(pinRows(old_)[0].pin, "");
  EXPECT_EQ(pinRows(old_)[0].required, 0);
}

TEST_F(PrefsSaveTest, PathsCompareByTheFileSystemsRule) {
  EXPECT_TRUE(settings::sameDataPath(old_, old_ + "/"));
  EXPECT_TRUE(settings::sameDataPath(old_, dir_.filePath("new/../old")));
  ASSERT_TRUE(QFile::link(old_, dir_.filePath("alias")));
  EXPECT_TRUE(settings::sameDataPath(old_, dir_.filePath("alias")));
  EXPECT_FALSE(settings::sameDataPath(old_, new_));
  EXPECT_FALSE(settings::sameDataPath(old_, QString()));
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
  EXPECT_FALSE(settings::sameDataPath("/data/Assets", "/data/assets"));
#endif
}

TEST_F(PrefsSaveTest, RefusedLocationChangesNothing) {
  startWithDataFolder(old_, "1111", false);
  const auto before = snapshot();
  const QByteArray prefsBefore = readAll(cwd_ + "/stowbook.pref");

  readOnly_ << new_;
  PrefsSaveRequest r = switchTo(new_);
  r.pinRequired = true;
  r.storeExternally = false;
  auto result = savePreferences(r, hooks_);
  EXPECT_EQ(result.outcome, PrefsSaveOutcome::LocationRefused);
  EXPECT_EQ(result.message, settings::kReadOnlyMessage);
  EXPECT_TRUE(snapshot() == before);
  EXPECT_TRUE(entries(new_).isEmpty());

  // A folder that has gone since it was chosen, and an empty path.
  for (const QString& path : {dir_.filePath("gone"), QString()}) {
    r = switchTo(path);
    result = savePreferences(r, hooks_);
    EXPECT_EQ(result.outcome, PrefsSaveOutcome::LocationRefused);
    EXPECT_TRUE(snapshot() == before);
  }
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath("gone")));
  EXPECT_EQ(readAll(cwd_ + "/stowbook.pref"), prefsBefore);
}

// A folder the user asked for that is not there yet (a new name typed into the chooser, the
// program's own proposed folder) is made by the save, and only by a save that goes through.
TEST_F(PrefsSaveTest, AFolderAskedForIsMadeAndRemovedAgainWhenTheSaveFails) {
  struct Case {
    const char* name;
    const char* folder;  // below the test's folder
    const char* made;    // the outermost folder the save makes
  };
  const Case cases[] = {
      {"typed new name", "Inventory", "Inventory"},
      {"own folder in a documents folder not there yet", "user/Documents/Stowbook", "user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = dir_.filePath(c.folder);
    PrefsSaveRequest r = unchanged();
    r.newDataPath = QDir::toNativeSeparators(folder);
    r.makeFolder = true;
    r.pinRequired = false;

    // A save that fails after making it leaves no folder behind.
    hooks_.createDatabase = [](const QString&) { return QStringLiteral("Error creating database: refused"); };
    auto result = savePreferences(r, hooks_);
    EXPECT_EQ(result.outcome, PrefsSaveOutcome::DatabaseFailed);
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(c.made)));
    EXPECT_TRUE(Module1::gDataFolder.isEmpty());

    hooks_.createDatabase = {};
    result = savePreferences(r, hooks_);
    EXPECT_EQ(result.outcome, PrefsSaveOutcome::Saved) << result.message.toStdString();
    EXPECT_TRUE(QFileInfo(folder + "/stowbook.sqlite").isFile());
    EXPECT_EQ(Module1::gDataFolder, folder);
    Module1::initModule();
    Module1::gPrefsSearchFolder = cwd_;
  }
  // Not asked for: a folder that is gone is refused, not made (RefusedLocationChangesNothing);
  // one whose parent cannot take it is refused too.
  PrefsSaveRequest r = unchanged();
  r.newDataPath = dir_.filePath("file/Stowbook");
  r.makeFolder = true;
  r.pinRequired = false;
  QFile blocker(dir_.filePath("file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_EQ(savePreferences(r, hooks_).outcome, PrefsSaveOutcome::LocationRefused);
}

TEST_F(PrefsSaveTest, WritabilityProbeLeavesThePreferencesFileAlone) {
  const QString pref = new_ + "/stowbook.pref";
  QFile f(pref);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("/elsewhere\n1\n");
  f.close();
  EXPECT_TRUE(settings::folderIsWritable(new_));
  EXPECT_EQ(readAll(pref), QByteArray("/elsewhere\n1\n"));
  EXPECT_EQ(entries(new_), QStringList{"stowbook.pref"});

  EXPECT_FALSE(settings::folderIsWritable(dir_.filePath("gone")));
  EXPECT_FALSE(settings::folderIsWritable(pref));
  EXPECT_FALSE(settings::folderIsWritable(QString()));

  // Switching to that folder keeps its preferences file as it was.
  startWithDataFolder(old_, "1111", false);
  ASSERT_EQ(savePreferences(switchTo(new_), hooks_).outcome, PrefsSaveOutcome::Saved);
  EXPECT_EQ(readAll(pref), QByteArray("/elsewhere\n1\n"));
}

TEST_F(PrefsSaveTest, SwitchToAFolderWithADatabaseTakesOverItsPinRows) {
  startWithDataFolder(old_, "1111", true);
  {
    // A second data set whose tblPrefs holds two rows.
    QString keep = Module1::gDataFolder;
    Module1::gDataFolder = new_;
    ASSERT_EQ(createDatabaseFile(new_ + "/stowbook.sqlite", schemaStatements()), "OK");
    platform::Database db(new_ + "/stowbook.sqlite");
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.execute("INSERT INTO tblPrefs (cPIN, iPinReq) VALUES ('9', 0), ('8', 0)"));
    ASSERT_TRUE(db.execute("CREATE TABLE marker (x)"));
    Module1::gDataFolder = keep;
  }
  int settled = 0;
  hooks_.settleEdits = [&] {
    ++settled;
    EXPECT_EQ(Module1::gDataFolder, old_);  // still the old data set
    return true;
  };
  PrefsSaveRequest r = switchTo(new_);
  r.pinText = "0007";
  const auto result = savePreferences(r, hooks_);
  ASSERT_EQ(result.outcome, PrefsSaveOutcome::Saved) << result.message.toStdString();
  EXPECT_EQ(settled, 1);
  EXPECT_FALSE(result.databaseCreated);

  const auto rows = pinRows(new_);
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    EXPECT_EQ(row.pin, "0007");
    EXPECT_EQ(row.required, 1);
  }
  platform::Database db(new_ + "/stowbook.sqlite");
  ASSERT_TRUE(db.open());
  EXPECT_TRUE(db.select("SELECT x FROM marker").has_value());  // the database was not replaced
  EXPECT_EQ(Module1::gDataFolder, new_);
  EXPECT_EQ(readAll(cwd_ + "/stowbook.pref"), prefsText(new_, false).toUtf8());
  EXPECT_EQ(pinRows(old_)[0].pin, "1111");
}

// Switching the storage mode hides the photos stored the other way: the user is asked, and
// a Cancel leaves everything as it was. A first set-up has nothing to hide and is not asked.
TEST_F(PrefsSaveTest, StorageSwitchIsConfirmedFirst) {
  startWithDataFolder(old_, "", false);
  const auto before = snapshot();
  const QByteArray prefsBefore = readAll(cwd_ + "/stowbook.pref");
  int settled = 0;
  hooks_.settleEdits = [&] { return ++settled > 0; };
  PrefsSaveRequest r = unchanged();
  r.storeExternally = false;

  storageAnswer_ = false;
  auto result = savePreferences(r, hooks_);
  EXPECT_EQ(result.outcome, PrefsSaveOutcome::StorageKept);
  EXPECT_FALSE(result.hidesWindow());
  EXPECT_EQ(storageQuestions_, 1);
  EXPECT_EQ(settled, 0);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(readAll(cwd_ + "/stowbook.pref"), prefsBefore);

  storageAnswer_ = true;
  result = savePreferences(r, hooks_);
  EXPECT_EQ(result.outcome, PrefsSaveOutcome::Saved);
  EXPECT_EQ(storageQuestions_, 2);
  EXPECT_TRUE(Module1::gImagesInDatabase);
  EXPECT_EQ(readAll(cwd_ + "/stowbook.pref"), prefsText(old_, true).toUtf8());

  // Other changes with the mode kept ask nothing; nor does the first set-up.
  PrefsSaveRequest pinOnly = unchanged();
  pinOnly.pinText = "1234";
  EXPECT_EQ(savePreferences(pinOnly, hooks_).outcome, PrefsSaveOutcome::Saved);
  Module1::initModule();
  PrefsSaveRequest first;
  first.origDataPath = first.newDataPath = new_;
  first.storeExternally = false;
  EXPECT_EQ(savePreferences(first, hooks_).outcome, PrefsSaveOutcome::Saved);
  EXPECT_EQ(storageQuestions_, 2);
}

// The window's PIN belongs to the data set in use: switching to another data set that has a
// database keeps that one's protection unless the user set the PIN during this visit.
TEST_F(PrefsSaveTest, SwitchKeepsTheOtherDatabasesPinUnlessTheUserSetOne) {
  struct Case {
    const char* name;
    bool touched;
    bool otherHasDatabase;
    QStringList storedAfter;  // new_'s tblPrefs row: cPIN, iPinReq
    QString pin;
    bool required;
  };
  const Case cases[] = {
      {"untouched: its PIN stays and is taken", false, true, {"2468", "1"}, "2468", true},
      {"touched: the window's PIN is written", true, true, {"", "0"}, "", false},
      {"new database: the window's PIN is written", false, false, {"", "0"}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Module1::initModule();
    for (const QString& folder : {old_, new_}) QFile::remove(folder + "/stowbook.sqlite");
    startWithDataFolder(old_, "", false);
    if (c.otherHasDatabase) {
      ASSERT_EQ(createDatabaseFile(new_ + "/stowbook.sqlite", schemaStatements()), "OK");
      platform::Database db(new_ + "/stowbook.sqlite");
      ASSERT_TRUE(db.open());
      ASSERT_TRUE(db.insertRecord("tblPrefs", {{"cPIN", "2468"}, {"iPinReq", 1}}));
    }
    PrefsSaveRequest r = switchTo(new_);
    r.pinTouched = c.touched;
    const auto result = savePreferences(r, hooks_);
    ASSERT_EQ(result.outcome, PrefsSaveOutcome::Saved) << result.message.toStdString();
    const auto rows = pinRows(new_);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ((QStringList{rows[0].pin, QString::number(rows[0].required)}), c.storedAfter);
    EXPECT_EQ(Module1::gPIN, c.pin);
    EXPECT_EQ(Module1::gPinRequired, c.required);
    EXPECT_EQ(pinRows(old_)[0].pin, "");
  }
  // Without a change of folder the window's PIN is written as always, touched or not.
  PrefsSaveRequest same = unchanged();
  same.pinTouched = false;
  same.pinText = "1357";
  same.pinRequired = true;
  ASSERT_EQ(savePreferences(same, hooks_).outcome, PrefsSaveOutcome::Saved);
  EXPECT_EQ(pinRows(Module1::gDataFolder)[0].pin, "1357");
  EXPECT_EQ(pinRows(Module1::gDataFolder)[0].required, 1);
}

// Every save that goes through reloads the main window, so each one settles its edits
// first, not only a change of folder; a failed settling changes nothing at all.
TEST_F(PrefsSaveTest, UnsettledEditsStopEverySaveThatReloadsTheMainWindow) {
  startWithDataFolder(old_, "1111", false);
  struct Case {
    const char* what;
    std::function<void(PrefsSaveRequest&)> change;
  };
  const Case cases[] = {
      {"another folder", [this](PrefsSaveRequest& r) { r.newDataPath = new_; }},
      {"storage mode only", [](PrefsSaveRequest& r) { r.storeExternally = !r.storeExternally; }},
      {"PIN only", [](PrefsSaveRequest& r) { r.pinText = "2222"; }},
      {"PIN requirement only", [](PrefsSaveRequest& r) { r.pinRequired = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = snapshot();
    const QByteArray prefsBefore = readAll(cwd_ + "/stowbook.pref");
    const auto rowsBefore = pinRows(old_);
    PrefsSaveRequest r = unchanged();
    c.change(r);

    int settled = 0;
    hooks_.settleEdits = [&] { return ++settled, false; };
    auto result = savePreferences(r, hooks_);
    EXPECT_EQ(result.outcome, PrefsSaveOutcome::Cancelled);
    EXPECT_FALSE(result.hidesWindow());
    EXPECT_EQ(settled, 1);
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(readAll(cwd_ + "/stowbook.pref"), prefsBefore);
    ASSERT_EQ(pinRows(old_).size(), rowsBefore.size());
    EXPECT_EQ(pinRows(old_)[0].pin, rowsBefore[0].pin);
    EXPECT_EQ(pinRows(old_)[0].required, rowsBefore[0].required);
    EXPECT_FALSE(QFile::exists(new_ + "/stowbook.sqlite"));  // nothing made for a save that stopped

    // Settled: the save goes through.
    settled = 0;
    hooks_.settleEdits = [&] {
      EXPECT_EQ(Module1::gDataFolder, old_);  // against the database the edits belong to
      return ++settled, true;
    };
    result = savePreferences(r, hooks_);
    ASSERT_EQ(result.outcome, PrefsSaveOutcome::Saved) << result.message.toStdString();
    EXPECT_EQ(settled, 1);
    // Back to the starting point for the next case.
    hooks_.settleEdits = {};
    PrefsSaveRequest back = unchanged();
    back.newDataPath = old_;
    back.pinText = "1111";
    back.pinRequired = false;
    back.storeExternally = true;
    ASSERT_EQ(savePreferences(back, hooks_).outcome, PrefsSaveOutcome::Saved);
    QFile::remove(new_ + "/stowbook.sqlite");
  }

  // Nothing to save: nothing reloads, so nothing is asked.
  int settled = 0;
  hooks_.settleEdits = [&] { return ++settled, false; };
  EXPECT_EQ(savePreferences(unchanged(), hooks_).outcome, PrefsSaveOutcome::NothingToSave);
  EXPECT_EQ(settled, 0);
}

TEST_F(PrefsSaveTest, DatabaseIsCreatedInEveryFolderThatLacksOne) {
  startWithDataFolder(old_, "1111", false);  // created a database earlier in this run
  ASSERT_TRUE(Module1::gDbCreated);
  const auto result = savePreferences(switchTo(new_), hooks_);
  ASSERT_EQ(result.outcome, PrefsSaveOutcome::Saved) << result.message.toStdString();
  EXPECT_TRUE(result.databaseCreated);
  ASSERT_EQ(pinRows(new_).size(), 1u);
  EXPECT_EQ(pinRows(new_)[0].pin, "1111");
}

// A folder switched to where a conversion was killed after its commit: its waiting photos
// are put in place before the main window lists the assets, and the one whose name is taken
// is named and loses its row.
TEST_F(PrefsSaveTest, SwitchToAFolderFinishesTheConversionItsPhotosWaitFor) {
  startWithDataFolder(old_, "", false);
  ASSERT_EQ(createDatabaseFile(new_ + "/stowbook.sqlite", schemaStatements()), "OK");
  const qint64 id = leftover::addConvertedAsset(new_ + "/stowbook.sqlite", "k7", {1, 2});
  leftover::waitingCopy(new_, id, 1, "first photo");
  leftover::waitingCopy(new_, id, 2, "second photo");
  ASSERT_TRUE(QDir().mkpath(new_ + "/photos"));
  QFile taken(new_ + "/photos/" + QString::number(id) + "-2.jpg");
  ASSERT_TRUE(taken.open(QIODevice::WriteOnly) && taken.write("MINE") == 4);
  taken.close();
  platform::FakeDialogs dialogs;

  const auto result = savePreferences(switchTo(new_), hooks_);
  ASSERT_EQ(result.outcome, PrefsSaveOutcome::Saved) << result.message.toStdString();
  EXPECT_EQ(leftover::photoBytes(new_, id, 1), "first photo");
  EXPECT_EQ(leftover::photoBytes(new_, id, 2), "MINE");  // never replaced
  EXPECT_TRUE(leftover::stagingGone(new_));
  EXPECT_EQ(dialogs.notices(),
            QStringList{"Sorry, these photos of the last data conversion could not be put in the photos folder: "
                        "k7-2.jpg."});
  platform::Database db(new_ + "/stowbook.sqlite");
  ASSERT_TRUE(db.open());
  const auto images = db.select("SELECT group_concat(iPos) FROM tblAssetImages");
  ASSERT_TRUE(images);
  EXPECT_EQ(images->text(0), "1");
}

TEST_F(PrefsSaveTest, DatabaseFailuresKeepThePreviousDataFolder) {
  startWithDataFolder(old_, "1111", false);
  const QByteArray prefsBefore = readAll(cwd_ + "/stowbook.pref");
  const QString dbFile = QDir::toNativeSeparators(new_ + "/stowbook.sqlite");
  const auto plant = [this](const QByteArray& bytes) {
    QFile f(new_ + "/stowbook.sqlite");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  };

  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<QString(const QString&)> create;
    QString message;         // the whole message, or
    QString messageStart;    // its start, and then it names the folder
    bool asksAboutEdits;
  };
  const Case cases[] = {
      {"creation fails", [] {}, [](const QString&) { return QString("Error creating database: disk full"); }, {},
       "No database could be created in ", true},
      {"creation makes no file", [] {}, [](const QString&) { return QString("OK"); }, {},
       "Database does not exist at: ", true},
      // As the main window says it, without the path.
      // The user's file stays as it is: the message asks for another folder, never a Save.
      {"not a database", [&] { plant(QByteArray(4096, 'x')); }, {},
       "Connection error: file is not a database. " + settings::kChooseAnotherFolder, {}, false},
      {"another program's database",
       [this] {
         QFile::remove(new_ + "/stowbook.sqlite");
         platform::Database db(new_ + "/stowbook.sqlite");
         ASSERT_TRUE(db.create());
         ASSERT_TRUE(db.execute("CREATE TABLE tblPrefs (cPIN TEXT, iPinReq INTEGER)"));
       },
       {}, {}, "The file " + dbFile + " is not a Stowbook database: it lacks the tables ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(new_ + "/stowbook.sqlite");
    c.arrange();
    const QByteArray dbBefore = readAll(new_ + "/stowbook.sqlite");
    hooks_.createDatabase = c.create;
    int settled = 0;
    hooks_.settleEdits = [&] { return ++settled, true; };
    const auto before = snapshot();
    const auto result = savePreferences(switchTo(new_), hooks_);
    EXPECT_EQ(result.outcome, PrefsSaveOutcome::DatabaseFailed);
    if (!c.message.isEmpty()) {
      EXPECT_EQ(result.message, c.message);
    } else {
      EXPECT_TRUE(result.message.startsWith(c.messageStart)) << result.message.toStdString();
      EXPECT_TRUE(result.message.contains(QDir::toNativeSeparators(new_))) << result.message.toStdString();
    }
    EXPECT_EQ(result.message.endsWith(settings::kChooseAnotherFolder), !c.asksAboutEdits)
        << result.message.toStdString();
    EXPECT_EQ(settled, c.asksAboutEdits ? 1 : 0);  // a folder refused by reading alone asks nothing
    EXPECT_FALSE(result.hidesWindow());
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(readAll(cwd_ + "/stowbook.pref"), prefsBefore);
    EXPECT_EQ(readAll(new_ + "/stowbook.sqlite"), dbBefore);  // an existing file is never altered
  }
}

// A set-up or conversion killed while making the database leaves a file with no schema at
// all. The save takes it as new, at a first set-up and at a switch alike, instead of refusing
// it as another program's at every try.
TEST_F(PrefsSaveTest, ADatabaseFileWithNoSchemaIsMadeTheNewDatabase) {
  const QString file = new_ + "/stowbook.sqlite";
  struct Case {
    const char* what;
    bool firstSetUp;
    std::function<void()> make;
  };
  const std::function<void()> zeroBytes = [&] {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  };
  const std::function<void()> header = [&] {
    platform::Database db(file);
    ASSERT_TRUE(db.create());
  };
  const Case cases[] = {
      {"0 bytes, first set-up", true, zeroBytes},
      {"0 bytes, switch", false, zeroBytes},
      {"a header alone, first set-up", true, header},
      {"a header alone, switch", false, header},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module1::initModule();
    Module1::gPrefsSearchFolder = cwd_;
    QFile::remove(file);
    QFile::remove(old_ + "/stowbook.sqlite");
    QFile::remove(cwd_ + "/stowbook.pref");
    c.make();
    PrefsSaveRequest r;
    if (c.firstSetUp) {
      r.origDataPath = r.newDataPath = new_;
    } else {
      startWithDataFolder(old_, "1111", true);
      r = switchTo(new_);
    }
    r.pinText = "2580";
    r.pinRequired = true;
    r.pinTouched = true;
    const auto result = savePreferences(r, hooks_);
    ASSERT_EQ(result.outcome, PrefsSaveOutcome::Saved) << result.message.toStdString();
    EXPECT_TRUE(result.databaseCreated);
    EXPECT_EQ(Module1::gDataFolder, new_);
    platform::Database db(file);
    ASSERT_TRUE(db.open());
    EXPECT_EQ(missingProgramTables(db), std::optional<QStringList>(QStringList()));
    ASSERT_EQ(pinRows(new_).size(), 1u);
    EXPECT_EQ(pinRows(new_)[0].pin, "2580");
  }
}

// A switch with the PIN controls untouched keeps the PIN of a database that is there; a file
// holding no tables is none, so the new database made of it takes the window's PIN, as a new
// database in an empty folder does.
TEST_F(PrefsSaveTest, ASwitchWithThePinUntouchedGivesANewDatabaseTheWindowsPin) {
  const QString file = new_ + "/stowbook.sqlite";
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"no file", [] {}},
      {"0 bytes", [&] {
         QFile f(file);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
       }},
      {"a header alone", [&] {
         platform::Database db(file);
         ASSERT_TRUE(db.create());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module1::initModule();
    Module1::gPrefsSearchFolder = cwd_;
    for (const QString& folder : {old_, new_}) QFile::remove(folder + "/stowbook.sqlite");
    QFile::remove(cwd_ + "/stowbook.pref");
    startWithDataFolder(old_, "1357", true);
    ASSERT_NO_FATAL_FAILURE(c.make());
    PrefsSaveRequest r = switchTo(new_);
    r.pinTouched = false;
    const auto result = savePreferences(r, hooks_);
    ASSERT_EQ(result.outcome, PrefsSaveOutcome::Saved) << result.message.toStdString();
    EXPECT_TRUE(result.databaseCreated);
    const auto rows = pinRows(new_);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].pin, "1357");
    EXPECT_EQ(rows[0].required, 1);
    EXPECT_EQ(Module1::gPIN, "1357");
    EXPECT_TRUE(Module1::gPinRequired);
  }
}

// No preferences file (a new computer, a lost settings folder) over a folder that already
// holds the user's database: the set-up keeps that database's PIN unless the user sets
// another, whatever the PIN controls showed, and writes nothing into it unasked.
TEST_F(PrefsSaveTest, AFirstSetUpOverAFoundDatabaseKeepsItsPinUnlessTheUserSetsAnother) {
  const QString file = new_ + "/stowbook.sqlite";
  struct Case {
    const char* what;
    bool touched;
    QString pinText;
    bool pinRequired;
    QString keptPin;
    int keptRequired;
  };
  const Case cases[] = {
      {"untouched, shown empty", false, "", false, "1234", 1},
      {"untouched, shown required without the PIN", false, "", true, "1234", 1},
      {"the user sets another", true, "5678", true, "5678", 1},
      {"the user takes it off", true, "", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module1::initModule();
    Module1::gPrefsSearchFolder = cwd_;
    QFile::remove(file);
    QFile::remove(home_ + "/stowbook.pref");
    ASSERT_EQ(createDatabaseFile(file, schemaStatements()), "OK");
    {
      platform::Database db(file);
      ASSERT_TRUE(db.open());
      ASSERT_TRUE(db.insertRecord("tblPrefs", {{"cPIN", QString("1234")}, {"iPinReq", 1}}));
    }
    const QByteArray before = readAll(file);
    PrefsSaveRequest r;
    r.origDataPath = r.newDataPath = new_;
    r.pinText = c.pinText;
    r.pinRequired = c.pinRequired;
    r.pinTouched = c.touched;
    const auto result = savePreferences(r, hooks_);
    ASSERT_EQ(result.outcome, PrefsSaveOutcome::Saved) << result.message.toStdString();
    ASSERT_EQ(pinRows(new_).size(), 1u);
    EXPECT_EQ(pinRows(new_)[0].pin, c.keptPin);
    EXPECT_EQ(pinRows(new_)[0].required, c.keptRequired);
    EXPECT_EQ(Module1::gPIN, c.keptPin);
    EXPECT_EQ(Module1::gPinRequired, c.keptRequired == 1);
    if (!c.touched) {
      EXPECT_EQ(readAll(file), before);
    }
  }
}

TEST_F(PrefsSaveTest, PrefsTableFailuresAreReportedAndKeepThePin) {
  startWithDataFolder(old_, "1111", true);
  // A tblPrefs without the PIN columns.
  ASSERT_EQ(createDatabaseFile(new_ + "/stowbook.sqlite", schemaStatements()), "OK");
  {
    platform::Database db(new_ + "/stowbook.sqlite");
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.execute("DROP TABLE tblPrefs"));
    ASSERT_TRUE(db.execute("CREATE TABLE tblPrefs (other TEXT)"));
  }
  const auto before = snapshot();
  const QByteArray prefsBefore = readAll(cwd_ + "/stowbook.pref");
  PrefsSaveRequest r = switchTo(new_);
  r.pinText = "2222";
  auto result = savePreferences(r, hooks_);
  EXPECT_EQ(result.outcome, PrefsSaveOutcome::PrefsTableFailed);
  EXPECT_TRUE(result.message.startsWith(settings::kSorryPrefix)) << result.message.toStdString();
  EXPECT_TRUE(result.message.contains("cPIN")) << result.message.toStdString();
  EXPECT_TRUE(snapshot() == before);
  EXPECT_EQ(readAll(cwd_ + "/stowbook.pref"), prefsBefore);

  // A tblPrefs that refuses the new values.
  {
    platform::Database db(new_ + "/stowbook.sqlite");
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.execute("DROP TABLE tblPrefs"));
    ASSERT_TRUE(db.execute("CREATE TABLE tblPrefs (cPIN TEXT, iPinReq INTEGER CHECK (iPinReq = 0))"));
    ASSERT_TRUE(db.execute("INSERT INTO tblPrefs VALUES ('5', 0)"));
  }
  result = savePreferences(r, hooks_);
  EXPECT_EQ(result.outcome, PrefsSaveOutcome::PrefsTableFailed);
  EXPECT_TRUE(result.message.startsWith(settings::kSorryPrefix));
  EXPECT_TRUE(snapshot() == before);
  EXPECT_EQ(pinRows(new_)[0].pin, "5");
}

TEST_F(PrefsSaveTest, WhereThePreferencesFileIsWritten) {
  struct Case {
    const char* name;
    bool known;          // a preferences file was found earlier in the run (in Documents)
    bool homeReadOnly;
    QString expected;
  };
  const Case cases[] = {
      {"where it was last found", true, true, docs_},
      {"the application-data folder", false, false, home_},
      {"the new data folder", false, true, new_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Module1::initModule();
    for (const QString& folder : {cwd_, docs_, new_, home_}) {
      QFile::remove(folder + "/stowbook.pref");
      QFile::remove(folder + "/stowbook.sqlite");
    }
    Module1::gPrefsSearchFolder = cwd_;
    Module1::gPinRequired = false;
    Module1::gImagesInDatabase = false;
    if (c.known) {
      ASSERT_TRUE(app::writePrefsFileAt(docs_, "/somewhere", false));
      Module1::gPrefsFilePath = docs_;
    }
    readOnly_.clear();
    if (c.homeReadOnly) readOnly_ << home_;

    PrefsSaveRequest r;
    r.origDataPath = r.newDataPath = new_;
    r.storeExternally = false;
    const auto result = savePreferences(r, hooks_);
    ASSERT_EQ(result.outcome, PrefsSaveOutcome::Saved) << result.message.toStdString();
    EXPECT_EQ(QDir::fromNativeSeparators(result.prefsFileFolder), c.expected);
    for (const QString& folder : {cwd_, docs_, new_, home_}) {
      if (folder == c.expected)
        EXPECT_EQ(readAll(folder + "/stowbook.pref"), prefsText(new_, true).toUtf8()) << folder.toStdString();
      else
        EXPECT_FALSE(QFile::exists(folder + "/stowbook.pref")) << folder.toStdString();
    }
    EXPECT_TRUE(Module1::gPrefsFileFound);
    EXPECT_EQ(QDir::fromNativeSeparators(Module1::gPrefsFilePath), c.expected);
  }
}

TEST_F(PrefsSaveTest, FailedPreferencesFileUndoesThePinRow) {
  startWithDataFolder(old_, "1111", true);
  const auto before = snapshot();
  hooks_.writePrefsFile = [](const QString&, const QString&, bool) { return false; };
  PrefsSaveRequest r = unchanged();
  r.pinText = "2222";
  const auto result = savePreferences(r, hooks_);
  EXPECT_EQ(result.outcome, PrefsSaveOutcome::PrefsFileFailed);
  EXPECT_TRUE(result.message.startsWith(settings::kSorryPrefix));
  EXPECT_TRUE(snapshot() == before);
  EXPECT_EQ(pinRows(old_)[0].pin, "1111");
}

// A save whose database refuses the commit (another reader holds it) puts the preferences file
// back as it was; where even that fails, the message names the file that now names the other
// folder, rather than leaving the user to think nothing changed.
TEST_F(PrefsSaveTest, ARefusedCommitPutsThePreferencesFileBackOrSaysItCouldNot) {
  startWithDataFolder(old_, "1111", true);
  const QByteArray prefsBefore = readAll(cwd_ + "/stowbook.pref");
  for (const bool stuck : {false, true}) {
    SCOPED_TRACE(stuck ? "the file cannot be put back" : "the file is put back");
    QFile::remove(new_ + "/stowbook.sqlite");
    ASSERT_EQ(readAll(cwd_ + "/stowbook.pref"), prefsBefore);
    std::optional<platform::Database> reader;
    bool immutable = false;
    hooks_.writePrefsFile = [&](const QString& folder, const QString& dataPath, bool images) {
      if (!app::writePrefsFileAt(folder, dataPath, images)) return false;
      reader.emplace(new_ + "/stowbook.sqlite");
      const bool reading = reader->open() && reader->execute("BEGIN") &&
                           reader->select("SELECT count(*) AS n FROM tblPrefs").has_value();
      if (stuck) immutable = testsupport::setImmutable(folder, true);
      return reading;
    };
    const auto result = savePreferences(switchTo(new_), hooks_);
    reader.reset();
    if (immutable) {
      ASSERT_TRUE(testsupport::setImmutable(cwd_, false));
    }
    if (stuck && !immutable) {
      GTEST_SKIP() << "the file system of " << cwd_.toStdString() << " takes no immutable flag";
    }
    EXPECT_EQ(result.outcome, PrefsSaveOutcome::PrefsTableFailed) << result.message.toStdString();
    EXPECT_TRUE(result.message.startsWith(settings::kSorryPrefix));
    EXPECT_TRUE(pinRows(new_).empty());
    const QString told = "The preferences file " + QDir::toNativeSeparators(cwd_ + "/stowbook.pref") +
                         " could not be put back as it was: it now names " + QDir::toNativeSeparators(new_) + ".";
    if (stuck) {
      EXPECT_TRUE(result.message.endsWith(told)) << result.message.toStdString();
      EXPECT_EQ(readAll(cwd_ + "/stowbook.pref"), prefsText(new_, false).toUtf8());
    } else {
      EXPECT_FALSE(result.message.contains("could not be put back")) << result.message.toStdString();
      EXPECT_EQ(readAll(cwd_ + "/stowbook.pref"), prefsBefore);
    }
  }
}

// Without the capability to pass over file modes, as a user runs the program: false where it
// cannot be dropped.
bool dropModeOverride() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[cap / 32].effective &= ~(1u << (cap % 32));
  return ::syscall(SYS_capset, &header, data) == 0;
}

// The undo of a save whose commit is refused: a preferences file that was there but could
// not be read (so its bytes cannot be written back) is never removed, and the message says
// it now names the other folder; with none before, none is left.
TEST_F(PrefsSaveTest, ARefusedCommitNeverRemovesAPreferencesFileItCouldNotRead) {
  startWithDataFolder(old_, "1111", true);
  const QString prefs = cwd_ + "/stowbook.pref";
  const QString told = dir_.filePath("told.txt");
  for (const bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "unreadable file before" : "no file before");
    QFile::remove(new_ + "/stowbook.sqlite");
    QFile::remove(told);
    QFile::remove(prefs);
    if (existed) {
      ASSERT_TRUE(app::writePrefsFileAt(cwd_, old_, false));
      ASSERT_TRUE(QFile::setPermissions(prefs, QFileDevice::WriteOwner));
    }
    const int code = testchild::inChild([&] {
      if (!dropModeOverride()) return 77;
      if (existed && QFile(prefs).open(QIODevice::ReadOnly)) return 77;  // modes do not bind here
      std::optional<platform::Database> reader;
      hooks_.writePrefsFile = [&](const QString& folder, const QString& dataPath, bool images) {
        if (!app::writePrefsFileAt(folder, dataPath, images)) return false;
        reader.emplace(new_ + "/stowbook.sqlite");
        return reader->open() && reader->execute("BEGIN") &&
               reader->select("SELECT count(*) AS n FROM tblPrefs").has_value();
      };
      const auto result = savePreferences(switchTo(new_), hooks_);
      reader.reset();
      QFile out(told);
      if (!out.open(QIODevice::WriteOnly) || out.write(result.message.toUtf8()) < 0) return 2;
      return result.outcome == PrefsSaveOutcome::PrefsTableFailed ? 0 : 1;
    });
    if (code == 77) GTEST_SKIP() << "file modes cannot be made to bind here";
    ASSERT_EQ(code, 0);
    const QString message = QString::fromUtf8(readAll(told));
    EXPECT_TRUE(message.startsWith(settings::kSorryPrefix)) << message.toStdString();
    EXPECT_TRUE(pinRows(new_).empty());
    if (existed) {
      EXPECT_TRUE(QFileInfo(prefs).isFile());
      EXPECT_TRUE(message.endsWith("The preferences file " + QDir::toNativeSeparators(prefs) +
                                   " could not be put back as it was: it now names " + QDir::toNativeSeparators(new_) +
                                   "."))
          << message.toStdString();
    } else {
      EXPECT_FALSE(QFileInfo::exists(prefs));
      EXPECT_FALSE(message.contains("could not be put back")) << message.toStdString();
    }
  }
}

}  // namespace

namespace {

using testsupport::ScopedEnv;

// A desktop launcher and a terminal start the program from different folders; the
// set-up made from one must be found from the other, with the real search and save.
TEST(PrefsFileHome, SetUpFromOneWorkingFolderIsFoundFromAnother) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* sub : {"clone", "home", "data", "config"}) QDir(dir.path()).mkpath(sub);
  const QString share = dir.filePath("share");  // missing: the save makes it
  ScopedEnv dataHome("XDG_DATA_HOME", share.toUtf8());
  ScopedEnv configHome("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
  const QString before = QDir::currentPath();
  app::setPrefsCandidateProvider({});

  ASSERT_TRUE(QDir::setCurrent(dir.filePath("clone")));
  Module1::initModule();
  app::setPrefsSearchFolder();
  ASSERT_EQ(app::locatePrefsAndData(), app::kPrefsFileNotFound);
  PrefsSaveRequest r;
  r.origDataPath = r.newDataPath = dir.filePath("data");
  const auto result = savePreferences(r);
  EXPECT_EQ(result.outcome, PrefsSaveOutcome::Saved) << result.message.toStdString();

  // Only one preferences file, in the application-data folder; the writability probe and
  // the save leave none in the working folder or the data folder.
  EXPECT_TRUE(QFileInfo(share + "/stowbook.pref").isFile());
  EXPECT_FALSE(QFile::exists(dir.filePath("clone/stowbook.pref")));
  EXPECT_FALSE(QFile::exists(dir.filePath("data/stowbook.pref")));

  ASSERT_TRUE(QDir::setCurrent(dir.filePath("home")));
  Module1::initModule();
  app::setPrefsSearchFolder();
  EXPECT_EQ(app::locatePrefsAndData(), dir.filePath("data"));
  EXPECT_TRUE(Module1::gDataPathFound);

  QDir::setCurrent(before);
  Module1::initModule();
}

}  // namespace
