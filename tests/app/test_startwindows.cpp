/*
 * Drives the program's start through its real windows, with fake dialogs that record the messages
 * and give the answers. A test creates the splash through AboutInstance and then calls its timer
 * action directly or lets the timer tick. That decision opens Prefs, Home or AssetDef, and in Home
 * a press of the button carries the start on. Lock tests hold the database from a second SQLite
 * connection and let go from inside the Retry or Quit question. The windows are single instances
 * and Module1 holds state shared by all tests, so both have to be cleared between tests and
 * between the passes of a loop.
 */
#include "app/About.h"
#include "app/App.h"
#include "app/Home.h"
#include "app/Module1.h"
#include "app/PinCheck.h"
#include "app/PrefsFile.h"
#include "app/Schema.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "settings/Prefs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QValidator>
#include <functional>
#include <optional>
#include <gtest/gtest.h>

#include "support/EarlierSchema.h"
#include "support/LockOnStatement.h"
#include "StartFolders.h"

namespace {

// Clears the windows this program keeps as single instances, so that a later hasInstance or
// visibility check does not see one left by an earlier test or pass. Pointers to these windows are
// invalid afterwards and must be fetched again.
void destroyStartWindows() {
  platform::destroyInstance<About>();
  platform::destroyInstance<Home>();
  platform::destroyInstance<Prefs>();
  platform::destroyInstance<AssetDef>();
  // Objects given to deleteLater are destroyed only when their DeferredDelete event is handled. No
  // event loop runs here, so the pending ones are delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Records whether the splash timer was still running whenever a message is shown.
class TimerWatchingDialogs : public platform::FakeDialogs {
 public:
  // One entry for each notice, in the order shown.
  std::vector<bool> timerRunning;
  void notice(const QString& text) override {
    // Looks the splash up without creating it: AboutInstance would make a new one, with a running
    // timer, and spoil the record. With no splash the entry is false.
    About* about = platform::existingInstance<About>();
    timerRunning.push_back(about && about->Timer1()->isActive());
    FakeDialogs::notice(text);
  }
};

// Tests of the splash on real files. They write what they need into prefsDir and dataDir, and
// TearDown clears windows, app and module state for the next test.
class SplashTest : public StartAppTest {
 protected:
  void TearDown() override {
    destroyStartWindows();
    releaseApp();
    Module1::initModule();
  }
  // Sets up a start that finds its data folder but cannot open the database there. Both files are
  // flushed and closed when the QFile objects go out of scope, before the start reads them.
  void damagedDataFolder() {
    QFile prefs(prefsDir + "/stowbook.pref");
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    // The first line names the data folder in UTF-8, the second is the storage mode.
    prefs.write(dataDir.toUtf8() + "\n0\n");
    QFile db(dataDir + "/stowbook.sqlite");
    ASSERT_TRUE(db.open(QIODevice::WriteOnly));
    // The content must be neither absent nor empty: a missing file gives no message and a file of
    // 0 bytes is taken as a new database. 2048 bytes without the SQLite header make the open
    // itself fail.
    db.write(QByteArray(2048, 'z'));
  }
};

TEST_F(SplashTest, OpensWithLogoVersionAndARunningTimer) {
  About* about = AboutInstance();
  EXPECT_TRUE(about->isVisible());
  EXPECT_EQ(about->title(), QStringLiteral("Stowbook"));
  EXPECT_EQ(about->Label1()->text(), QStringLiteral("v4.07"));
  EXPECT_EQ(about->Label1()->textSize(), 16);
  EXPECT_FALSE(about->logoCanvas()->backdrop().isNull());
  EXPECT_TRUE(about->Timer1()->isActive());
  EXPECT_EQ(about->Timer1()->interval(), 1000);
  // A coarse timer would end the second up to 50 ms early or late.
  EXPECT_EQ(about->Timer1()->timerType(), Qt::PreciseTimer);
  EXPECT_FALSE(about->Timer1()->isSingleShot());
  EXPECT_EQ(about->menuWidget(), nullptr);
  EXPECT_EQ(Module1::gPrefsSearchFolder, QDir::currentPath());
}

TEST_F(SplashTest, TimerIsOffBeforeAnyMessageOfTheDecision) {
  damagedDataFolder();
  TimerWatchingDialogs dialogs;
  About* about = AboutInstance();
  // Calling the action directly makes the decision at once, with the timer still active as it
  // would be at a real tick. So the timer can be off at the notice only if the action stopped it
  // first.
  about->Timer1_Action();
  ASSERT_EQ(dialogs.timerRunning.size(), 1u);
  EXPECT_FALSE(dialogs.timerRunning[0]);
  EXPECT_TRUE(dialogs.notices()[0].startsWith("Connection error: "));
  EXPECT_FALSE(about->Timer1()->isActive());
  EXPECT_FALSE(about->isVisible());
  EXPECT_TRUE(PrefsInstance()->isVisible());
  EXPECT_FALSE(platform::hasInstance<AssetDef>());
}

// Whatever kept the data folder's database from being opened, the preferences window shows
// the folder the preferences file names, not the folder the program was started from: a
// save there must not point the preferences at a new, empty database elsewhere.
TEST_F(SplashTest, PrefsShownAfterAFailedOpenOffersTheFolderThePreferencesName) {
  damagedDataFolder();
  platform::FakeDialogs dialogs;
  AboutInstance()->Timer1_Action();
  ASSERT_TRUE(platform::hasInstance<Prefs>() && PrefsInstance()->isVisible());
  PrefsInstance()->Event_Activate();  // as the window manager activates it
  EXPECT_EQ(PrefsInstance()->dataLocFld()->text(), QDir::toNativeSeparators(dataDir));
  EXPECT_NE(PrefsInstance()->dataLocFld()->text(), QDir::toNativeSeparators(QDir::currentPath()));
}

// Answers every Retry or Quit with Retry; the other program lets go at the asking given.
class RetryingDialogs : public platform::FakeDialogs {
 public:
  // The number of the asking, counted from 1, at which release is called. With 0 it would never
  // match, since asked is already 1 at the first comparison.
  int releaseAt = 1;
  int asked = 0;
  std::function<void()> release;
  // The lock has to go before this returns, because the caller tries again as soon as it has the
  // answer. The answer is Retry every time, so a lock that is never released would be asked about
  // without end.
  bool askRetryQuit(const QString& text) override {
    if (++asked == releaseAt && release) release();
    queueAnswer(true);
    return FakeDialogs::askRetryQuit(text);
  }
};

// Retry tries again as often as asked, and once the other program has let go the start goes
// on as if nothing had been in the way: the asset window with the assets, or the PIN first.
TEST_F(SplashTest, LockedDatabaseOpensOnRetryOnceTheOtherProgramLetsGo) {
  struct Case {
    const char* what;
    bool pinRequired;
    int releaseAt;
  };
  // In the first case asking 1 leaves the lock in place, the second try meets it again, and asking
  // 2 releases it, so the third try opens the database. In the second case asking 1 already
  // releases it.
  const Case cases[] = {{"still locked at the first Retry", false, 2}, {"PIN required", true, 1}};
  QFile prefs(prefsDir + "/stowbook.pref");
  ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
  prefs.write(dataDir.toUtf8() + "\n0\n");
  // The object lives until the test ends, so without this close the text could still sit in its
  // buffer when the start reads the file.
  prefs.close();
  const QString path = dataDir + "/stowbook.sqlite";
  ASSERT_EQ(createDatabaseFile(path, schemaStatements()), "OK");
  {
    platform::Database db(path);
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.execute("INSERT INTO tblAssets (cAsset) VALUES ('Anvil'), ('Bowl')"));
    ASSERT_TRUE(db.execute("INSERT INTO tblAssetDetails (iAssetID) SELECT iAssetID FROM tblAssets"));
    ASSERT_TRUE(db.execute("INSERT INTO tblPrefs (cPIN, iPinReq) VALUES ('4711', 0)"));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first pass leaves the asset window visible and the second expects it not to be, so each
    // pass begins without windows and with fresh module state.
    destroyStartWindows();
    Module1::initModule();
    platform::Database locker(path);
    ASSERT_TRUE(locker.open());
    // Runs before BEGIN EXCLUSIVE and so commits on its own. Inside the transaction it would be
    // rolled back when the locker closes, and the start would read the previous setting.
    ASSERT_TRUE(locker.execute("UPDATE tblPrefs SET iPinReq = ?", {c.pinRequired ? 1 : 0}));
    ASSERT_TRUE(locker.execute("BEGIN EXCLUSIVE"));
    RetryingDialogs dialogs;
    dialogs.releaseAt = c.releaseAt;
    // Closing the connection ends its open transaction and with it the lock.
    dialogs.release = [&locker] { locker.close(); };

    AboutInstance()->Timer1_Action();
    EXPECT_EQ(dialogs.asked, c.releaseAt);
    EXPECT_TRUE(dialogs.notices().isEmpty()) << dialogs.lastNotice().toStdString();
    EXPECT_EQ(dialogs.quitCount(), 0);
    EXPECT_EQ(Module1::gDataFolder, dataDir);
    EXPECT_FALSE(AboutInstance()->isVisible());
    if (c.pinRequired) {
      EXPECT_TRUE(platform::hasInstance<Home>() && HomeInstance()->isVisible());
      // hasInstance comes first because AssetDefInstance would create the window just to ask
      // whether it is visible.
      EXPECT_FALSE(platform::hasInstance<AssetDef>() && AssetDefInstance()->isVisible());
    } else {
      ASSERT_TRUE(platform::hasInstance<AssetDef>() && AssetDefInstance()->isVisible());
      EXPECT_EQ(AssetDefInstance()->AssetList()->rowCount(), 2);
    }
    EXPECT_FALSE(platform::hasInstance<Prefs>() && PrefsInstance()->isVisible());
  }
}

// A lock taken after the start decided, at any of the main window's first reads (its open,
// the one-time upgrade of an earlier version's database, the list and its count, the view
// filter), is asked about as at the start, and no window shows the locked inventory as an
// empty one. Quit quits with nothing written and the data folder kept; Retry, once the other
// program has let go, opens the window on every asset.
TEST_F(SplashTest, LockAfterTheDecisionAsksToTryAgainBeforeTheMainWindowShows) {
  struct Case {
    const char* what;
    bool pinRequired;
    bool earlierVersion;
    const char* lockAt;  // the statement the lock arrives at; none: taken with the PIN window open
    const char* lock;    // what the other connection runs
  };
  // Take the first case with Retry: the tick shows the PIN window, the lock is taken, and Submit
  // with 4711 meets it. The question releases the lock, and the next try opens the window on two
  // assets. Without a PIN the main window is reached inside the timer action itself, so there the
  // lock arrives during that call.
  const Case cases[] = {
      {"taken while the PIN window shows", true, false, nullptr, "BEGIN EXCLUSIVE"},
      {"a write under way as the one-time upgrade runs", false, true, "BEGIN IMMEDIATE",
       "BEGIN IMMEDIATE; UPDATE tblPrefs SET cOwner = 'x'"},
      {"arriving at the list's first read", false, false, "SELECT tblAssets.cAsset,", "BEGIN EXCLUSIVE"},
      {"arriving at the view filter's read", true, false, "FROM tblCategories", "BEGIN EXCLUSIVE"},
  };
  QFile prefs(prefsDir + "/stowbook.pref");
  ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
  prefs.write(dataDir.toUtf8() + "\n0\n");
  prefs.close();
  const QString path = dataDir + "/stowbook.sqlite";
  const auto bytes = [](const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
  };
  for (const Case& c : cases) {
    // Both answers are tried on each case, since Quit must leave the file alone while Retry must
    // go on to a filled window.
    for (const bool retry : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (retry ? ", Retry" : ", Quit"));
      destroyStartWindows();
      Module1::initModule();
      // A Retry run goes on and may have upgraded the file, so each run gets a new one of the
      // version its case asks for.
      QFile::remove(path);
      ASSERT_NO_FATAL_FAILURE(testsupport::createAnvilAndBowl(path, c.earlierVersion));
      {
        platform::Database db(path);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.execute("INSERT INTO tblCategories (cCategory) VALUES ('Tools')"));
        ASSERT_TRUE(db.execute("INSERT INTO tblPrefs (cPIN, iPinReq) VALUES ('4711', ?)", {c.pinRequired ? 1 : 0}));
      }
      // Taken once the set-up connection is gone and before any lock, so it holds just the
      // committed state that a Quit must leave.
      const QByteArray before = bytes(path);
      platform::Database locker(path);
      ASSERT_TRUE(locker.open());
      // Used in two ways: LockOnStatement calls it when the case's statement comes up, or the test
      // calls it itself while the PIN window shows.
      const auto takeLock = [&] { EXPECT_TRUE(locker.execute(c.lock)) << locker.errorMessage().toStdString(); };
      RetryingDialogs retrying;
      // releaseAt keeps its default of 1, so the first question already frees the database and a
      // Retry run asks only once.
      retrying.release = [&locker] { locker.close(); };
      // Nothing is queued in this one, and an unanswered Retry or Quit question counts as Quit. It
      // exists only in the Quit run.
      std::optional<platform::FakeDialogs> quitting;  // answers Quit
      if (!retry) quitting.emplace();
      // The checks below read one fake whichever answer is tried. quitting is dereferenced only
      // when retry is false, the one case in which it holds a value.
      platform::FakeDialogs& dialogs = retry ? static_cast<platform::FakeDialogs&>(retrying) : *quitting;
      {
        // The upgrade's own BEGIN IMMEDIATE is where its lock arrives; the decision only reads.
        LockOnStatement arrives(QString::fromUtf8(c.lockAt ? c.lockAt : "no statement holds this"), takeLock);
        AboutInstance()->Timer1_Action();
        if (c.pinRequired) {
          ASSERT_TRUE(platform::hasInstance<Home>() && HomeInstance()->isVisible());
          // The decision has read the PIN by now, so the lock is met by the main window's reads
          // and not by the start's.
          if (!c.lockAt) takeLock();
          HomeInstance()->PIN()->setText("4711");
          HomeInstance()->okButton()->press();
        }
        // Keeps a case from passing for the wrong reason: if the program no longer ran a statement
        // containing lockAt, the lock would never be taken. Cases without lockAt use a text that
        // matches no statement, so for them it must be false.
        EXPECT_EQ(arrives.taken(), c.lockAt != nullptr);
      }
      ASSERT_EQ(dialogs.questions().size(), 1);
      EXPECT_TRUE(dialogs.questions()[0].contains(QDir::toNativeSeparators(path))) << dialogs.questions()[0].toStdString();
      EXPECT_TRUE(dialogs.questions()[0].contains(platform::Database::lockedText())) << dialogs.questions()[0].toStdString();
      // A write under way lets the database be read: only the update was kept from it.
      EXPECT_EQ(dialogs.questions()[0].contains("cannot read"), !c.earlierVersion) << dialogs.questions()[0].toStdString();
      EXPECT_EQ(dialogs.questions()[0].contains("one-time update"), c.earlierVersion)
          << dialogs.questions()[0].toStdString();
      EXPECT_EQ(dialogs.shown().front().defaultButton, QMessageBox::Retry);
      EXPECT_TRUE(dialogs.notices().isEmpty()) << dialogs.lastNotice().toStdString();
      EXPECT_EQ(Module1::gDataFolder, dataDir);
      EXPECT_FALSE(platform::hasInstance<Prefs>() && PrefsInstance()->isVisible());
      if (!retry) {
        EXPECT_EQ(dialogs.quitCount(), 1);
        EXPECT_FALSE(platform::hasInstance<AssetDef>() && AssetDefInstance()->isVisible());
        // SQLite rolls back the open transaction on close, so the other connection's UPDATE of
        // cOwner leaves nothing in the file. A difference from before could then come only from
        // the start.
        locker.close();
        EXPECT_EQ(bytes(path), before);  // the upgrade too waits for a run that goes on
        continue;
      }
      EXPECT_EQ(dialogs.quitCount(), 0);
      ASSERT_TRUE(platform::hasInstance<AssetDef>() && AssetDefInstance()->isVisible());
      AssetDef* w = AssetDefInstance();
      EXPECT_EQ(w->AssetList()->rowCount(), 2);
      EXPECT_EQ(w->AssetList()->cell(0, 2), "10.2020");
      EXPECT_EQ(w->totalNumAssetsLabel()->text(), "Total # of Assets: 2");
      QStringList filters;
      for (int r = 0; r < w->ViewBox1()->rowCount(); ++r) filters << w->ViewBox1()->rowText(r);
      // The category was inserted before the start. Finding it here shows that the filter was
      // filled after the Retry, also when the lock arrived at that very read.
      EXPECT_TRUE(filters.join('|').contains("Tools")) << filters.join('|').toStdString();
    }
  }
}

// Lets the real timer run in an event loop, where most other splash tests call its action
// directly.
TEST_F(SplashTest, FirstTickAfterAboutASecondOpensPrefsOnce) {
  platform::FakeDialogs dialogs;
  QElapsedTimer clock;
  clock.start();
  About* about = AboutInstance();
  int ticks = 0;
  QObject::connect(about->Timer1(), &QTimer::timeout, [&] { ++ticks; });
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    // Asks only whether the window exists, since PrefsInstance would create it and end the wait at
    // once. The limit of a minute turns a start that never decides into a failure instead of a
    // hang.
    if (platform::hasInstance<Prefs>() || clock.elapsed() > 60000) loop.quit();
  });
  poll.start();
  loop.exec();
  const qint64 elapsed = clock.elapsed();
  ASSERT_TRUE(platform::hasInstance<Prefs>());
  EXPECT_GE(elapsed, 1000);  // the splash's whole second
  EXPECT_EQ(ticks, 1);       // its first tick, however late a loaded machine runs it
  EXPECT_FALSE(about->isVisible());
  // The timer is not single-shot, so unless it is stopped the decision would be made again a
  // second later.
  EXPECT_FALSE(about->Timer1()->isActive());
  EXPECT_FALSE(Module1::gPrefsFileFound);
  EXPECT_FALSE(Module1::gDataPathFound);
  EXPECT_TRUE(Module1::gDataFolder.isEmpty());
}

TEST_F(SplashTest, ClickHidesEarlyAndHelpAboutShowsItWithoutASecondRun) {
  platform::FakeDialogs dialogs;
  About* about = AboutInstance();
  // A click only hides the window. The decision hangs on the timer, so dismissing the splash early
  // must not stop it.
  about->Event_MouseDown(5, 5);
  EXPECT_FALSE(about->isVisible());
  EXPECT_TRUE(about->Timer1()->isActive());  // the decision still runs at the tick

  about->Timer1_Action();
  EXPECT_TRUE(PrefsInstance()->isVisible());
  // Hidden by hand so that the check after HelpAbout means something: a second decision would show
  // Prefs again.
  PrefsInstance()->Hide();

  // The menu shows the same About object again. With its timer off, the window stays until it is
  // clicked and no start follows.
  AppInstance()->handleMenuCommand("HelpAbout");
  EXPECT_TRUE(about->isVisible());
  EXPECT_FALSE(about->Timer1()->isActive());
  EXPECT_FALSE(PrefsInstance()->isVisible());
  about->logoCanvas_MouseDown(1, 1);
  EXPECT_FALSE(about->isVisible());
}

// Names, places, captions, text sizes and colours of the splash and PIN windows.
TEST(StartWindowDesign, ControlsMatchTheirDesignValues) {
  Module1::initModule();
  platform::FakeDialogs dialogs;
  About* about = AboutInstance();
  Home* home = HomeInstance();
  // This test wants the windows only for their looks, and a tick would make the start decision.
  about->Timer1()->stop();

  struct Place {
    platform::Window* window;
    const char* name;
    // Left, top, width and height within the window's content. For example, the splash's Label1
    // runs from 0 to 336, the full content width, so its centred text is centred in the window;
    // Label2 ends at the same edge, 10 + 326 = 336.
    QRect rect;
  };
  const Place places[] = {
      {about, "logoCanvas", {67, 11, 207, 62}}, {about, "Label1", {0, 88, 336, 16}},
      {about, "Label2", {10, 116, 326, 16}},    {home, "logoCanvas", {90, 14, 207, 62}},
      {home, "Label1", {40, 98, 174, 22}},      {home, "PIN", {224, 97, 68, 24}},
      {home, "okButton", {304, 97, 64, 24}},
  };
  for (const Place& p : places) {
    // Controls are found by object name, so renaming one in the window breaks this lookup even if
    // its place is unchanged.
    auto* control = p.window->content()->findChild<QWidget*>(QLatin1String(p.name));
    ASSERT_NE(control, nullptr) << p.name;
    EXPECT_EQ(platform::windowGeometry(control), p.rect) << p.name;
  }

  struct Frame {
    platform::Window* window;
    const char* title;
    int width, height;
    bool closeBox;
  };
  for (const Frame& f : {Frame{about, "Stowbook", 336, 152, false},
                         Frame{home, "Welcome to Stowbook", 404, 164, true}}) {
    EXPECT_EQ(f.window->title(), QLatin1String(f.title));
    EXPECT_EQ(f.window->contentWidth(), f.width) << f.title;
    EXPECT_EQ(f.window->contentHeight(), f.height) << f.title;
    EXPECT_EQ(f.window->design().closeBox, f.closeBox) << f.title;
    EXPECT_FALSE(f.window->design().resizable) << f.title;
    EXPECT_EQ(f.window->design().minWidth, 64);
    EXPECT_EQ(f.window->design().maxWidth, 32000);
    EXPECT_EQ(f.window->design().backColor, QColor(0xFF, 0xFF, 0xFF)) << f.title;
  }
  EXPECT_EQ(about->design().frame, platform::FrameKind::MovableModal);
  EXPECT_EQ(home->design().frame, platform::FrameKind::Document);

  EXPECT_EQ(about->Label1()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_EQ(about->Label2()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_EQ(about->Label2()->textSize(), 0);
  EXPECT_FALSE(about->Label2()->text().isEmpty());
  EXPECT_EQ(about->logoCanvas()->focusPolicy(), Qt::NoFocus);

  EXPECT_EQ(home->Label1()->text(), QStringLiteral("Please enter your PIN:"));
  EXPECT_EQ(home->Label1()->textSize(), 16);
  EXPECT_EQ(home->Label1()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_FALSE(home->logoCanvas()->backdrop().isNull());
  EXPECT_EQ(home->logoCanvas()->focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(home->PIN()->text().isEmpty());
  EXPECT_EQ(home->PIN()->mask(), QStringLiteral("####"));
  EXPECT_EQ(home->okButton()->caption(), QStringLiteral("Submit"));
  EXPECT_EQ(home->okButton()->captionSize(), 14);
  EXPECT_EQ(home->okButton()->captionColor(), QColor(Qt::black));
  EXPECT_EQ(home->okButton()->backColor(), QColor(0xF2, 0xEB, 0xD0));
  // A button that takes no focus leaves the keyboard in the PIN field when it is clicked, so a
  // wrong entry can be corrected straight away.
  EXPECT_EQ(home->okButton()->focusPolicy(), Qt::NoFocus);

  destroyStartWindows();
  Module1::initModule();
}

// The PIN is compared before the two flags count: 4712 with both flags false is Wrong, not
// ShowPrefs. A match needs both flags true for the asset window, and either one false leads to
// Prefs. An empty entry passes only against an empty stored PIN, which is how a required but empty
// PIN can be got past.
TEST(PinCheck, TrimmedEntryAgainstStoredPin) {
  using app::PinCheckResult;
  struct Case {
    const char* entry;
    const char* stored;
    bool dataPathFound, prefsFileFound;
    PinCheckResult want;
  } cases[] = {
      {"4711", "4711", true, true, PinCheckResult::ShowAssetDef},
      {" 4711  ", "4711", true, true, PinCheckResult::ShowAssetDef},
      {"4712", "4711", true, true, PinCheckResult::Wrong},
      {"", "4711", true, true, PinCheckResult::Wrong},
      {"471", "4711", true, true, PinCheckResult::Wrong},
      {"", "", true, true, PinCheckResult::ShowAssetDef},
      {"4711", " 4711", true, true, PinCheckResult::Wrong},  // the stored PIN is not trimmed
      {"4711", "4711", false, true, PinCheckResult::ShowPrefs},
      {"4711", "4711", true, false, PinCheckResult::ShowPrefs},
      {"4712", "4711", false, false, PinCheckResult::Wrong},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::checkPin(c.entry, c.stored, c.dataPathFound, c.prefsFileFound), c.want)
        << c.entry << " vs " << c.stored;
}

// Tests the PIN window alone, without splash, preferences file or database. The tests set in
// Module1 what the start decision would have left there.
class HomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Module1::initModule();
    // Has to follow initModule, which resets the module's state.
    Module1::gPIN = QStringLiteral("4711");
  }
  void TearDown() override {
    destroyStartWindows();
    Module1::initModule();
  }
  platform::FakeDialogs dialogs;
};

TEST_F(HomeTest, WrongPinKeepsTheWindowAndTheEntry) {
  Home* home = HomeInstance();
  EXPECT_EQ(home->title(), QStringLiteral("Welcome to Stowbook"));
  EXPECT_EQ(home->menuWidget(), nullptr);
  EXPECT_TRUE(home->PIN()->password());
  home->PIN()->setText("1234");
  home->okButton()->press();
  // The second press shows that a wrong PIN can be submitted again and is answered the same way,
  // with no limit reached and no entry cleared.
  home->okButton()->press();
  EXPECT_EQ(dialogs.notices(), QStringList({"Sorry...that PIN is incorrect.", "Sorry...that PIN is incorrect."}));
  EXPECT_TRUE(home->isVisible());
  EXPECT_EQ(home->PIN()->text(), QStringLiteral("1234"));
}

TEST_F(HomeTest, RightPinOpensTheMainWindowOrPrefs) {
  Module1::gDataPathFound = true;
  // The right PIN alone does not open the main window: with the preferences file not found the
  // user is sent to Prefs.
  Module1::gPrefsFileFound = false;
  Home* home = HomeInstance();
  home->PIN()->setText("4711");
  home->okButton()->press();
  EXPECT_TRUE(dialogs.notices().isEmpty());
  EXPECT_FALSE(home->isVisible());
  EXPECT_TRUE(PrefsInstance()->isVisible());
  EXPECT_FALSE(platform::hasInstance<AssetDef>());

  // Clears the hidden Home and the open Prefs of the first half. home dangles from here until it
  // is fetched again below.
  destroyStartWindows();
  Module1::gPrefsFileFound = true;
  home = HomeInstance();
  home->PIN()->setText("4711");
  home->okButton()->press();
  EXPECT_FALSE(home->isVisible());
  ASSERT_TRUE(platform::hasInstance<AssetDef>());
  EXPECT_TRUE(AssetDefInstance()->isVisible());
}

TEST_F(HomeTest, ReturnSubmitsNothingAndTheFieldTakesFourDigits) {
  Home* home = HomeInstance();
  // The entry is the right PIN, so a submit would close the window, and a refused one would show a
  // notice. A visible window without any message means that Return did neither.
  home->PIN()->setText("4711");
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(home->PIN(), &press);
  EXPECT_TRUE(home->isVisible());
  EXPECT_TRUE(dialogs.shown().empty());

  const QValidator* validator = home->PIN()->validator();
  ASSERT_NE(validator, nullptr);
  // Short and empty texts are Acceptable, not Intermediate, so the field leaves it to the PIN
  // check to reject them. 0042 shows that leading zeros count as digits like any other.
  for (const char* text : {"", "1", "0042", "9999"}) {
    // validate takes its text and position by non-const reference, so it needs variables of its
    // own.
    QString s = text;
    int pos = 0;
    EXPECT_EQ(validator->validate(s, pos), QValidator::Acceptable) << text;
  }
  for (const char* text : {"12345", "12a", " 1"}) {
    QString s = text;
    int pos = 0;
    EXPECT_EQ(validator->validate(s, pos), QValidator::Invalid) << text;
  }
}

TEST_F(HomeTest, ClosingQuits) {
  Home* home = HomeInstance();
  // A wrong PIN comes first to show that it does not quit by itself: the single quit counted below
  // belongs to the close.
  home->PIN()->setText("0000");
  home->okButton()->press();
  home->close();
  EXPECT_EQ(dialogs.quitCount(), 1);
}

}  // namespace
