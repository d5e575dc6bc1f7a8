// While the splash's second runs, the main window's first rows are read ahead. The second
// stays a second, nothing of the decision happens early, and the list shows what the
// database holds when the window opens, also when it was written to in between.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/About.h"
#include "app/App.h"
#include "app/MenuBar1.h"
#include "app/Module1.h"
#include "app/PrefsFile.h"
#include "app/Schema.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "StartFolders.h"

namespace {

class StartupReadAheadTest : public ::testing::Test, protected StartFolders {
 protected:
  void SetUp() override {
    destroyWindows();  // left by an earlier test of this program
    Module1::initModule();
    ASSERT_NO_FATAL_FAILURE(makeStartFolders());
    ASSERT_EQ(createDatabaseFile(QDir(dataDir).filePath(Module1::gDbFileName), schemaStatements()), "OK");
    db = std::make_unique<platform::Database>(QDir(dataDir).filePath(Module1::gDbFileName));
    ASSERT_TRUE(db->open());
    for (const char* name : {"bowl", "anvil", "clock"}) addAsset(name);
    ASSERT_TRUE(app::writePrefsFileAt(prefsDir, dataDir, false));
    makeAppHere();
  }
  void TearDown() override {
    destroyWindows();
    releaseApp();
    db.reset();
    Module1::initModule();
  }
  static void destroyWindows() {
    platform::destroyInstance<About>();
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void addAsset(const QString& name) {
    ASSERT_TRUE(db->execute("INSERT INTO tblAssets (cAsset,dtPurchased) VALUES (?,'')", {name}));
    ASSERT_TRUE(db->execute("INSERT INTO tblAssetDetails (iAssetID,cPrice) VALUES (?,'')", {db->lastRowId()}));
  }
  QStringList listedNames() const {
    QStringList out;
    platform::ListBox* list = AssetDefInstance()->AssetList();
    for (int r = 0; r < list->rowCount(); ++r) out << list->cell(r, 0);
    return out;
  }
  // Runs the event loop until the main window exists, or gives up after a minute.
  qint64 waitForMainWindow(const QElapsedTimer& clock) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (platform::hasInstance<AssetDef>() || clock.elapsed() > 60000) loop.quit();
    });
    poll.start(10);
    loop.exec();
    return clock.elapsed();
  }

  platform::FakeDialogs dialogs;
  std::unique_ptr<platform::Database> db;
};

TEST_F(StartupReadAheadTest, TheSecondStaysAndTheListShowsTheDatabaseAsItIsWhenTheWindowOpens) {
  About* about = AboutInstance();
  // The splash's second: one precise tick of a second, which makes the decision.
  QTimer* tick = about->Timer1();
  ASSERT_TRUE(tick->isActive());
  EXPECT_EQ(tick->interval(), 1000);
  EXPECT_EQ(tick->timerType(), Qt::PreciseTimer);
  // Held here while the rows are read ahead, so that no load of the machine lets the tick
  // come first: the read-ahead is due a tenth of a second in, and has been run once events
  // were handled past 0.4 s.
  tick->stop();
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 400) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  QCoreApplication::processEvents();
  // Nothing of the decision happened early: no folder set, no window, no message.
  EXPECT_TRUE(Module1::gDataFolder.isEmpty());
  EXPECT_FALSE(Module1::gPrefsFileFound);
  EXPECT_FALSE(platform::hasInstance<AssetDef>());
  EXPECT_TRUE(dialogs.notices().isEmpty());

  // Written by another connection after the rows were read ahead.
  ASSERT_TRUE(db->execute("UPDATE tblAssets SET cAsset='Zither' WHERE cAsset='clock'"));
  addAsset("drum");

  clock.restart();
  tick->start();
  const qint64 elapsed = waitForMainWindow(clock);
  ASSERT_TRUE(platform::hasInstance<AssetDef>());
  EXPECT_GE(elapsed, 1000);  // the tick, never earlier
  EXPECT_FALSE(Module1::gDataFolder.isEmpty());
  // Sorted by name without regard to case when the window opens.
  EXPECT_EQ(listedNames(), (QStringList{"anvil", "bowl", "drum", "Zither"}));
  EXPECT_EQ(AssetDefInstance()->totalNumAssetsLabel()->text(), "Total # of Assets: 4");
}

TEST_F(StartupReadAheadTest, RowsReadAheadAreShownWhenNothingWasWritten) {
  QElapsedTimer clock;
  clock.start();
  AboutInstance();
  waitForMainWindow(clock);
  ASSERT_TRUE(platform::hasInstance<AssetDef>());
  EXPECT_EQ(listedNames(), (QStringList{"anvil", "bowl", "clock"}));

  // A later refill after a write by another connection reads again.
  addAsset("Harp");
  AssetDefInstance()->fillAssetList();
  EXPECT_EQ(listedNames(), (QStringList{"Harp", "anvil", "bowl", "clock"}));  // the query's byte order
}

}  // namespace
