/*
 * Checks the decisions behind the preferences window: which folder and message it shows, which
 * buttons it offers, and which folder it proposes or accepts. prefsView works on plain PrefsFacts,
 * so its tests fill in the facts row by row and compare the resulting view. activatePrefs stands
 * one step above it: it renews the Module1 flags from the files in the candidate folders and
 * returns such a view. The folder chooser is tested with scripted dialogs and once with the real
 * one, and choosing must leave the disk unchanged.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/Module1.h"
#include "platform/Dialogs.h"
#include "settings/PrefsRules.h"
#include "support/FolderChooser.h"

namespace {

using settings::PrefsFacts;
using settings::PrefsState;
using settings::prefsView;

// Makes an empty file, for tests in which its mere presence counts. An existing file would be
// emptied, since WriteOnly truncates.
void touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Either flag alone gives Partial; the view tells the two halves apart by other facts.
TEST(PrefsStates, FollowTheTwoFlags) {
  EXPECT_EQ(settings::prefsState(false, false), PrefsState::FirstRun);
  EXPECT_EQ(settings::prefsState(true, false), PrefsState::Partial);
  EXPECT_EQ(settings::prefsState(false, true), PrefsState::Partial);
  EXPECT_EQ(settings::prefsState(true, true), PrefsState::Complete);
}

TEST(PrefsStates, WhatEachActivationShows) {
  const QString cwd = "/home/u/start", data = "/srv/data", prefsAt = "/home/u/Documents";
  struct Case {
    const char* name;
    bool dataPathFound, prefsFileFound, dbFileExists, mainVisible;
    QString dataFolder;
    // From here on the fields are expected results; those above are the facts given.
    QString location, message;
    bool cancel, quit;
    QString prefsLocation;
  };
  const QString select = settings::kSelectMessage;
  // Cancel and Quit are never offered together. A first run gets Quit and the complete state gets
  // Cancel, whether or not the main window is visible. The partial state depends on that window:
  // the third and fourth rows differ in nothing else and get opposite buttons. The location falls
  // back to the search folder when the data folder is empty, even with dataPathFound set.
  const Case cases[] = {
      {"first run", false, false, false, false, QString(), cwd, settings::kWelcomeMessage, false, true, "Not found"},
      {"prefs file without database", false, true, false, false, QString(), cwd, settings::kNoDatabaseMessage,
       false, true, prefsAt},
      {"prefs file lost while in use", true, false, true, true, data, data,
       select + QChar(13) + "gPrefsFileFound: False, gPrefsFilePath: " + prefsAt, true, false, "Not found"},
      {"partial with hidden main window", true, false, true, false, data, data,
       select + QChar(13) + "gPrefsFileFound: False, gPrefsFilePath: " + prefsAt, false, true, "Not found"},
      {"database vanished from data folder", true, false, false, true, data, data, settings::kNoDatabaseMessage,
       true, false, "Not found"},
      {"complete", true, true, true, false, data, data, select, true, false, prefsAt},
      {"complete after a cleared data folder", true, true, false, true, QString(), cwd, select, true, false, prefsAt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrefsFacts f;
    f.dataPathFound = c.dataPathFound;
    f.prefsFileFound = c.prefsFileFound;
    f.dbFileExists = c.dbFileExists;
    f.dataFolder = c.dataFolder;
    f.prefsSearchFolder = cwd;
    f.prefsFilePath = prefsAt;
    f.pinRequired = true;
    // The leading zero would be lost if the PIN were ever handled as a number.
    f.pin = "0427";
    int asked = 0;
    // A function and not a plain flag, so that the view decides whether to ask; the counter
    // records that it did.
    f.mainWindowVisible = [&] { ++asked; return c.mainVisible; };

    const auto v = prefsView(f);
    // The view shows paths in the platform's own form, so the expected one is converted too.
    EXPECT_EQ(v.dataLocation, QDir::toNativeSeparators(c.location));
    EXPECT_EQ(v.message, c.message);
    EXPECT_EQ(v.cancelVisible, c.cancel);
    EXPECT_EQ(v.quitVisible, c.quit);
    EXPECT_EQ(v.prefsLocation, c.prefsLocation);
    EXPECT_TRUE(v.pinRequired);
    EXPECT_EQ(v.pin, "0427");
    // Only the partial state looks at the main window (reaching it may create it).
    EXPECT_EQ(asked, v.state == PrefsState::Partial ? 1 : 0);
  }
}

// While no data set is in use, what the shown folder's database holds decides: a usable one
// keeps its protection (its PIN unshown) and, at a first set-up, where its photos are; a
// damaged or foreign one is named with a request for another folder, never a Save; a blank
// one is made new by the Save the message advises.
TEST(PrefsStates, TheShownFoldersDatabaseDecidesWhileNoneIsInUse) {
  using State = settings::FolderDatabase::State;
  const QString reason = "The file /w/stowbook.sqlite is not a Stowbook database: it lacks the table tblAssets.";
  struct Case {
    const char* name;
    bool prefsFileFound;
    State state;
    bool pinRequired, photosInRowsOnly;
    // The message and the two fields after it are expected results; the fields before them
    // describe the folder's database.
    QString message;
    bool showsRequired, storeExternally;
  };
  // Photos held in rows switch storeExternally off at a first run alone: with a preferences file
  // found, the same usable database leaves it on. A busy database is treated like a blank one on a
  // first run, with the welcome message and no protection shown.
  const Case cases[] = {
      {"first run, found with a PIN and photos in rows", false, State::Usable, true, true,
       settings::kFoundDatabaseMessage, true, false},
      {"first run, found without a PIN, photos as files", false, State::Usable, false, false,
       settings::kFoundDatabaseMessage, false, true},
      {"first run, damaged", false, State::Unusable, false, false, reason + " " + settings::kChooseAnotherFolder, false,
       true},
      {"first run, blank", false, State::Blank, false, false, settings::kWelcomeMessage, false, true},
      {"first run, locked", false, State::Busy, false, false, settings::kWelcomeMessage, false, true},
      {"named, found with a PIN", true, State::Usable, true, true, settings::kSelectMessage, true, true},
      {"named, foreign", true, State::Unusable, false, false, reason + " " + settings::kChooseAnotherFolder, false,
       true},
      {"named, blank", true, State::Blank, false, false, settings::kNoDatabaseMessage, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrefsFacts f;
    // dataPathFound and dataFolder are left alone, which is what puts no data set in use.
    f.prefsFileFound = c.prefsFileFound;
    f.prefsSearchFolder = "/w";
    f.prefsDataFolder = "/w";
    f.pin = "0427";  // left from nothing in use; never the found database's
    f.shownDatabase.state = c.state;
    f.shownDatabase.reason = reason;
    f.shownDatabase.pinRequired = c.pinRequired;
    // The fact is a count, and 3 merely stands for some photos.
    f.shownDatabase.photosInRowsAlone = c.photosInRowsOnly ? 3 : 0;
    const auto v = prefsView(f);
    EXPECT_EQ(v.message, c.message);
    EXPECT_EQ(v.pinRequired, c.showsRequired);
    // For a usable database the PIN field stays empty, though a PIN may be required; in the other
    // states the PIN from the facts passes through.
    EXPECT_EQ(v.pin, c.state == State::Usable ? QString() : QString("0427"));
    EXPECT_EQ(v.storeExternally, c.storeExternally);
  }
}

TEST(PrefsStates, FirstRunSetsPhotosToFilesOthersOnlyShowTheMode) {
  PrefsFacts f;
  f.prefsSearchFolder = "/start";
  // The facts say photos are in the database, but on a first run the view overrules them.
  f.imagesInDatabase = true;
  auto v = prefsView(f);
  EXPECT_FALSE(v.imagesInDatabase);
  EXPECT_TRUE(v.storeExternally);

  // Both flags make the state complete, and from here the view follows imagesInDatabase, with
  // storeExternally as its opposite.
  f.dataPathFound = f.prefsFileFound = true;
  f.dataFolder = "/data";
  v = prefsView(f);
  EXPECT_TRUE(v.imagesInDatabase);
  EXPECT_FALSE(v.storeExternally);

  f.imagesInDatabase = false;
  EXPECT_TRUE(prefsView(f).storeExternally);
}

// Where a set-up without a data folder proposes to keep the data: never among the user's own
// files in the home folder, the root, the documents folder or a source tree.
TEST(ProposedDataFolder, AFolderOfItsOwnWhereTheWorkingFolderHoldsOtherFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString home = dir.filePath("home"), docs = dir.filePath("home/Documents");
  // Several of these folders are half of a source tree on purpose: a src folder alone or a build
  // file alone must not count as one. The Documents folder is not among them, so its row works
  // with a path that is not on disk.
  for (const char* sub : {"home", "tree/src", "tree/build", "checkout/.git", "worktree", "only-cmake",
                          "inventory", "src-only/src"})
    QDir(dir.path()).mkpath(sub);
  touch(dir.filePath("tree/CMakeLists.txt"));
  touch(dir.filePath("worktree/.git"));  // a linked work tree has a file, not a folder
  touch(dir.filePath("only-cmake/CMakeLists.txt"));
  // The link's path differs from the home folder's, so comparing the two as text would not be
  // enough.
  ASSERT_TRUE(QFile::link(home, dir.filePath("home-link")));
  const QString own = docs + "/Stowbook";
  struct Case {
    const char* name;
    QString working, documents, proposed;
  };
  // The working folder is proposed as it stands unless it is the home folder, the root, the
  // documents folder or part of a source tree. In those cases it is a Stowbook folder under the
  // documents folder, or under the home folder if no documents folder is known. A CMakeLists.txt
  // next to a src folder marks a source tree, as does a .git entry, and tree/build is recognised
  // by its parent. An empty working folder gives an empty proposal.
  const Case cases[] = {
      {"home folder", home, docs, own},
      {"home folder by a link", dir.filePath("home-link"), docs, own},
      {"home folder with a trailing slash", home + "/", docs, own},
      {"root", "/", docs, own},
      {"documents folder itself", docs, docs, own},
      {"source tree", dir.filePath("tree"), docs, own},
      {"build folder in a source tree", dir.filePath("tree/build"), docs, own},
      {"git checkout", dir.filePath("checkout"), docs, own},
      {"linked work tree", dir.filePath("worktree"), docs, own},
      {"home folder without a documents folder", home, "", home + "/Stowbook"},
      {"a folder of the user's choice", dir.filePath("inventory"), docs, dir.filePath("inventory")},
      {"a build file alone", dir.filePath("only-cmake"), docs, dir.filePath("only-cmake")},
      {"a src folder alone", dir.filePath("src-only"), docs, dir.filePath("src-only")},
      {"no working folder", "", docs, ""},
  };
  // The temporary folder itself must lie outside any source tree for the last rows to mean
  // anything.
  if (settings::isInsideSourceTree(dir.path())) GTEST_SKIP() << "the temporary folder lies in a source tree";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(settings::proposedDataFolder(c.working, home, c.documents), c.proposed);
  }
}

TEST(ProposedDataFolder, ShownWhereverNoDataFolderIsInUseAndMadeByTheSave) {
  struct Case {
    const char* name;
    bool dataPathFound, prefsFileFound;
    QString dataFolder, proposed, shown;
    bool make;
  };
  const QString start = "/home/u", own = "/home/u/Documents/Stowbook";
  // The proposal is shown when dataFolder is empty, whatever dataPathFound says. makeFolder is set
  // when the proposal shown is not the search folder itself; the last row proposes that very
  // folder, so there is nothing to make.
  const Case cases[] = {
      {"first run", false, false, "", own, own, true},
      {"preferences without a data folder", false, true, "", own, own, true},
      {"data folder cleared after a failed connection", true, true, "", own, own, true},
      {"data folder in use", true, true, "/srv/data", own, "/srv/data", false},
      {"working folder proposed", false, false, "", start, start, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrefsFacts f;
    f.dataPathFound = c.dataPathFound;
    f.prefsFileFound = c.prefsFileFound;
    f.dataFolder = c.dataFolder;
    f.prefsSearchFolder = start;
    f.proposedFolder = c.proposed;
    const auto v = prefsView(f);
    EXPECT_EQ(v.dataLocation, QDir::toNativeSeparators(c.shown));
    EXPECT_EQ(v.makeFolder, c.make);
  }
}

// While no data folder is in use, the folder the preferences file names is the one shown
// (a save there never points the preferences elsewhere unasked); only without one does the
// window propose a folder.
TEST(PrefsStates, ShowTheFolderThePreferencesNameWhileNoneIsInUse) {
  struct Case {
    const char* name;
    bool dataPathFound, prefsFileFound;
    QString dataFolder, named, shown;
  };
  const QString start = "/home/u/start", named = "/srv/inventory";
  // The order of preference is the data folder in use, then the folder named in the preferences,
  // then the proposal. In the second row dataPathFound is still set, but the empty dataFolder lets
  // the named folder through.
  const Case cases[] = {
      {"named folder without its database", false, true, "", named, named},
      {"data folder cleared after a failed open", true, true, "", named, named},
      {"data folder given up, preferences lost meanwhile", true, false, "", "", start},
      {"preferences naming nothing", false, true, "", "", start},
      {"data folder in use", true, true, "/srv/data", named, "/srv/data"},
      {"first run", false, false, "", "", start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrefsFacts f;
    f.dataPathFound = c.dataPathFound;
    f.prefsFileFound = c.prefsFileFound;
    f.dataFolder = c.dataFolder;
    f.prefsDataFolder = c.named;
    f.prefsSearchFolder = start;
    // The proposal equals the search folder here, so makeFolder has no reason to be set in any
    // row.
    f.proposedFolder = start;
    const auto v = prefsView(f);
    EXPECT_EQ(v.dataLocation, QDir::toNativeSeparators(c.shown));
    EXPECT_FALSE(v.makeFolder);
  }
}

// Gives the tests three separate folders: one to search for preferences, one for data and one in
// the role of the documents folder. The Module1 globals are reset on both sides of a test, and
// gPrefsSearchFolder is pointed at the first folder after the reset. No dialogs are installed
// here, so a test can bring its own.
class PrefsActivation : public ::testing::Test {
 protected:
  void SetUp() override {
    Module1::initModule();
    ASSERT_TRUE(dir_.isValid());
    QDir(dir_.path()).mkpath("start");
    QDir(dir_.path()).mkpath("data");
    QDir(dir_.path()).mkpath("docs");
    start_ = dir_.filePath("start");
    data_ = dir_.filePath("data");
    docs_ = dir_.filePath("docs");
    Module1::gPrefsSearchFolder = start_;
  }
  void TearDown() override { Module1::initModule(); }
  // Reads the globals at the moment of the call, so a test that changes gDataFolder gets the new
  // folder in its next list.
  QStringList candidates() const { return {Module1::gPrefsSearchFolder, Module1::gDataFolder, docs_}; }

  QTemporaryDir dir_;
  QString start_, data_, docs_;
};

TEST_F(PrefsActivation, RenewsTheSearchFlagsAndClearsPhotosInDatabaseOnFirstRun) {
  // The flags start out wrong on purpose: no such files exist yet, so the activation has to clear
  // them by looking at the disk.
  Module1::gImagesInDatabase = true;
  Module1::gPrefsFileFound = true;
  Module1::gDbFileExists = true;
  auto v = settings::activatePrefs({}, candidates());
  EXPECT_EQ(v.state, PrefsState::FirstRun);
  EXPECT_FALSE(Module1::gPrefsFileFound);
  EXPECT_FALSE(Module1::gDbFileExists);
  EXPECT_FALSE(Module1::gImagesInDatabase);
  EXPECT_EQ(v.dataLocation, QDir::toNativeSeparators(start_));

  // A data folder in use, its database present, the preferences file in Documents.
  touch(data_ + "/stowbook.sqlite");
  // An empty file is enough for the preferences to count as found.
  touch(docs_ + "/stowbook.pref");
  Module1::gDataFolder = data_;
  Module1::gDataPathFound = true;
  Module1::gImagesInDatabase = true;
  v = settings::activatePrefs([] { return true; }, candidates());
  EXPECT_EQ(v.state, PrefsState::Complete);
  EXPECT_TRUE(Module1::gDbFileExists);
  EXPECT_TRUE(Module1::gPrefsFileFound);
  EXPECT_EQ(Module1::gPrefsFilePath, docs_);
  EXPECT_EQ(v.prefsLocation, docs_);
  // Set again just above, the photo mode survives this activation because the state is complete;
  // the first run had cleared it.
  EXPECT_TRUE(Module1::gImagesInDatabase);
}

TEST_F(PrefsActivation, ShowsTheDataFolderThePreferencesFileNames) {
  QFile prefs(docs_ + "/stowbook.pref");
  ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
  // The first line of the preferences file names the data folder, and that is where the location
  // shown below comes from.
  prefs.write(data_.toUtf8() + "\n0\n");
  prefs.close();
  // No main window function is passed although the state comes out as Partial, so an empty one has
  // to be accepted. The data folder exists but holds no database, hence the message.
  const auto v = settings::activatePrefs({}, candidates());
  EXPECT_EQ(v.state, PrefsState::Partial);
  EXPECT_EQ(v.dataLocation, QDir::toNativeSeparators(data_));
  EXPECT_EQ(v.message, settings::kNoDatabaseMessage);
}

TEST(PrefsPin, DigitsOnlyAtMostFour) {
  for (const char* ok : {"", "0", "0427", "9999"}) EXPECT_TRUE(settings::isPinText(ok)) << ok;
  // The last entry consists of Arabic-Indic digits, which a Unicode digit test would let through;
  // just 0 to 9 are wanted. The empty text above is valid.
  for (const char* bad : {"12345", "12a4", " 123", "1'; DROP", "\xd9\xa1\xd9\xa2"})
    EXPECT_FALSE(settings::isPinText(QString::fromUtf8(bad))) << bad;

  EXPECT_EQ(settings::filterPinInput("12345"), "1234");
  // Other characters are dropped before the text is cut to four. Cutting first would leave "1a2b"
  // and give "12" instead of "123".
  EXPECT_EQ(settings::filterPinInput("1a2b-3"), "123");
  EXPECT_EQ(settings::filterPinInput("007"), "007");
  EXPECT_EQ(settings::filterPinInput("x"), "");
}

// Adds scripted dialogs to the folders: a test queues the path or answer beforehand and later
// reads which dialogs and questions came up.
class ChangeFolder : public PrefsActivation {
 protected:
  platform::FakeDialogs dialogs_;
};

TEST_F(ChangeFolder, CancelledDialogChangesNothing) {
  // An empty path stands for a cancelled dialog.
  dialogs_.queuePath({});
  const auto choice = settings::chooseDataFolder({});
  EXPECT_FALSE(choice.accepted);
  EXPECT_TRUE(dialogs_.questions().isEmpty());
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  const auto& request = dialogs_.shown().front().request;
  EXPECT_EQ(request.actionCaption, "Select");
  EXPECT_EQ(request.title, "Select a location");
  EXPECT_EQ(request.prompt, "Select the folder where you want to store your data:");
  // With no starting folder given, the dialog opens at the current one.
  EXPECT_EQ(request.initialFolder, QDir::currentPath());
}

TEST_F(ChangeFolder, FolderWithDatabaseIsTakenWithoutAQuestion) {
  touch(data_ + "/stowbook.sqlite");
  dialogs_.queuePath(data_);
  const auto choice = settings::chooseDataFolder(start_);
  EXPECT_TRUE(choice.accepted);
  EXPECT_EQ(choice.folder, QDir::toNativeSeparators(data_));
  // The database file is already there, so the choice asks for none to be made and no question
  // comes up.
  EXPECT_FALSE(choice.createDb);
  EXPECT_TRUE(dialogs_.questions().isEmpty());
  EXPECT_EQ(dialogs_.shown().front().request.initialFolder, start_);
}

TEST_F(ChangeFolder, FolderWithoutDatabaseNeedsAYes) {
  dialogs_.queuePath(data_);
  // A No to the question rejects the folder as a whole, just as a cancel does.
  dialogs_.queueAnswer(false);
  auto choice = settings::chooseDataFolder({});
  EXPECT_FALSE(choice.accepted);
  EXPECT_EQ(dialogs_.questions(), QStringList{settings::kNoDatabaseQuestion});

  dialogs_.queuePath(data_);
  dialogs_.queueAnswer(true);
  choice = settings::chooseDataFolder({});
  EXPECT_TRUE(choice.accepted);
  EXPECT_TRUE(choice.createDb);
  EXPECT_EQ(choice.folder, QDir::toNativeSeparators(data_));
  // Nothing is created by choosing.
  EXPECT_FALSE(QFile::exists(data_ + "/stowbook.sqlite"));
}

// The real folder chooser: a new name typed into it is a folder the save makes.
TEST_F(PrefsActivation, ChangeTakesANewFolderTypedIntoTheRealChooser) {
  RealFolderChooser dialogs;
  dialogs.queueAnswer(true);  // no database there yet: make one
  bool driven = false;
  // Has to be set up before chooseDataFolder, which does not return until the chooser is done. The
  // flag proves that the typing took place.
  typeIntoNextFolderChooser("Inventory", &driven);
  const auto choice = settings::chooseDataFolder(start_);
  EXPECT_TRUE(driven);
  EXPECT_TRUE(dialogs.notices().isEmpty()) << dialogs.lastNotice().toStdString();
  EXPECT_TRUE(choice.accepted);
  // The bare name is resolved against the folder in which the chooser opened.
  EXPECT_EQ(choice.folder, QDir::toNativeSeparators(start_ + "/Inventory"));
  EXPECT_TRUE(choice.newFolder);
  EXPECT_TRUE(choice.createDb);
  EXPECT_EQ(dialogs.questions(), QStringList{settings::kNoDatabaseQuestion});
  EXPECT_FALSE(QFileInfo::exists(start_ + "/Inventory")) << "made by the save, not by choosing";

  // An existing folder is no new one.
  dialogs.queueAnswer(true);
  // This time a full path is typed. The folder exists but has no database, so another answer was
  // queued for the question.
  typeIntoNextFolderChooser(data_, &driven);
  const auto existing = settings::chooseDataFolder(start_);
  EXPECT_TRUE(existing.accepted);
  EXPECT_FALSE(existing.newFolder);
}

TEST_F(PrefsActivation, SearchReportNamesEveryCandidateThatIsSet) {
  touch(docs_ + "/stowbook.pref");
  // The empty candidate is skipped, while start_ is listed twice and must be reported twice: the
  // report follows the list in its order and does not merge duplicates.
  const QStringList report = settings::prefsSearchReport({start_, QString(), start_, docs_, data_});
  EXPECT_EQ(report, (QStringList{"Prefs file NOT found in: " + QDir::toNativeSeparators(start_),
                                 "Prefs file NOT found in: " + QDir::toNativeSeparators(start_),
                                 "Prefs file found in: " + QDir::toNativeSeparators(docs_),
                                 "Prefs file NOT found in: " + QDir::toNativeSeparators(data_)}));
}

}  // namespace
