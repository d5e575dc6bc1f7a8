// The main window's commands while another program holds the database locked: what they say,
// and what the window shows meanwhile.
#include <QCoreApplication>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "AssetFixture.h"
#include "assets/LockedReads.h"
#include "mainwindow/AssetDef.h"
#include "platform/Dialogs.h"
#include "reflists/EditorCommands.h"
#include "reflists/RefListStore.h"

#include "support/LockOnStatement.h"

namespace {

class LockedCommandsTest : public AssetDbTest {
 protected:
  void TearDown() override {
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AssetDbTest::TearDown();
  }
  static int rowOf(AssetDef* w, qint64 id) {
    for (int r = 0; r < w->AssetList()->rowCount(); ++r)
      if (w->AssetList()->cell(r, 3) == QString::number(id)) return r;
    return -1;
  }
  static int viewRowOfTag(AssetDef* w, const QString& tag) {
    for (int r = 0; r < w->ViewBox1()->rowCount(); ++r)
      if (w->ViewBox1()->rowTag(r) == tag) return r;
    return -1;
  }
  static QStringList listed(AssetDef* w) {
    QStringList out;
    for (int r = 0; r < w->AssetList()->rowCount(); ++r) out << w->AssetList()->cell(r, 0);
    return out;
  }
  platform::FakeDialogs dialogs;

  // Runs action while another connection holds the database exclusively: from the statement
  // lockAt on, or from the start where lockAt is null. taken: whether the lock came at lockAt.
  static void underLock(platform::Database& locker, const char* lockAt, const std::function<void()>& action,
                        bool* taken = nullptr) {
    LockOnStatement arrives(QString::fromUtf8(lockAt ? lockAt : "no statement holds this"),
                            [&] { EXPECT_TRUE(locker.execute("BEGIN EXCLUSIVE")); });
    if (!lockAt) {
      ASSERT_TRUE(locker.execute("BEGIN EXCLUSIVE"));
    }
    action();
    if (taken) *taken = arrives.taken();
  }
};

// Every command keeps its own prefix, and after it says in the same words that another
// program holds the database and that trying again works: never SQLite's "database is
// locked", whether the lock was there before the command opened the database or arrived
// as its write began.
TEST_F(LockedCommandsTest, EachCommandSaysTheLockInOneWordingAfterItsOwnPrefix) {
  const qint64 anvil = addAsset("Anvil");
  addAsset("Bowl");
  exec("INSERT INTO tblCategories (cCategory) VALUES ('Tools')");
  const qint64 tools = db().lastRowId();
  const QString locked = platform::Database::lockedText();
  struct Case {
    const char* what;
    const char* lockAt;  // the statement the lock arrives at; none: held before the command
    QString prefix;      // what the notice starts with, the wording following it
    std::function<void(AssetDef*)> command;
  };
  const auto save = [anvil](AssetDef* w) {
    w->AssetList()->setListIndex(rowOf(w, anvil));
    w->assetName()->setText("Anvil, heavy");
    w->SaveButton()->press();
  };
  const Case cases[] = {
      {"Save, the lock held before", nullptr, "Connection error: ", save},
      {"Save, the lock arriving at its write", "BEGIN IMMEDIATE", "Sorry, an error occurred: ", save},
      {"Add New Asset", "BEGIN IMMEDIATE", "DB Error: ", [](AssetDef* w) { w->AddNewButton()->press(); }},
      {"Delete", "BEGIN IMMEDIATE", "Sorry, an error occurred: ",
       [this, anvil](AssetDef* w) {
         w->AssetList()->setListIndex(rowOf(w, anvil));
         dialogs.queueAnswer(true);  // yes, delete it
         w->DeleteButton()->press();
       }},
      {"a view chosen", "SELECT tblAssets.cAsset,", "Sorry, an error occurred: ",
       [tools](AssetDef* w) { w->ViewBox1()->setListIndex(viewRowOfTag(w, QStringLiteral("CATEGORY-%1").arg(tools))); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AssetDef* w = AssetDefInstance();
    ASSERT_EQ(w->AssetList()->rowCount(), 2);
    platform::Database locker(Module1::dbFilePath());
    ASSERT_TRUE(locker.open());
    dialogs.clear();
    bool taken = false;
    ASSERT_NO_FATAL_FAILURE(underLock(locker, c.lockAt, [&] { c.command(w); }, &taken));  // waits out the busy timeout once
    EXPECT_EQ(taken, c.lockAt != nullptr);
    locker.rollback();
    locker.close();
    ASSERT_EQ(dialogs.notices().size(), 1) << dialogs.notices().join(" | ").toStdString();
    const QString told = dialogs.notices()[0];
    EXPECT_TRUE(told.startsWith(c.prefix + locked)) << told.toStdString();
    EXPECT_FALSE(told.contains("database is locked")) << told.toStdString();
    EXPECT_EQ(db().select("SELECT count(*) AS n FROM tblAssets")->integer("n"), 2);
    EXPECT_EQ(db().select("SELECT cAsset FROM tblAssets WHERE iAssetID = ?", {anvil})->text("cAsset"), "Anvil");
    QCoreApplication::processEvents();  // the turn of the event loop after a command
  }

  // The reference list editors and the import run on their own connections: one that does
  // not wait shows the same words at once.
  platform::Database own(Module1::dbFilePath());
  ASSERT_TRUE(own.openWithoutWaiting());
  platform::Database locker(Module1::dbFilePath());
  ASSERT_TRUE(locker.open());
  ASSERT_TRUE(locker.execute("BEGIN EXCLUSIVE"));
  QStringList told;
  const reflists::SaveResult saved = reflists::saveRecord(own, reflists::categoryTable(), QString::number(tools),
                                                          {"Tools, sharp"}, "category",
                                                          [&told](const QString& n) { told << n; });
  EXPECT_FALSE(saved.saved);
  // One message: the lock said once, never followed by the same words under another prefix.
  ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
  EXPECT_EQ(told[0], "Sorry, an error occurred: " + locked);
}

// A view chosen while another program holds the database cannot be listed: the filter goes
// back to the view the list still shows, and the notice says why. Once the lock goes the list
// is read again for that view, and a view chosen then lists its assets.
TEST_F(LockedCommandsTest, AViewChosenUnderALockGoesBackToTheViewTheListShows) {
  exec("INSERT INTO tblCategories (cCategory) VALUES ('Tools')");
  const qint64 tools = db().lastRowId();
  addAsset("Anvil", "", "", "", tools);
  addAsset("Bowl");
  struct Case {
    const char* what;
    const char* lockAt;  // none: held before the view is chosen
  };
  for (const Case c : {Case{"held before", nullptr}, Case{"arriving at the list's read", "SELECT tblAssets.cAsset,"}}) {
    SCOPED_TRACE(c.what);
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AssetDef* w = AssetDefInstance();
    ASSERT_EQ(listed(w), QStringList({"Anvil", "Bowl"}));
    const QString allText = w->ViewBox1()->text();
    const int toolsRow = viewRowOfTag(w, QStringLiteral("CATEGORY-%1").arg(tools));
    ASSERT_GT(toolsRow, 0);
    platform::Database locker(Module1::dbFilePath());
    ASSERT_TRUE(locker.open());
    dialogs.clear();
    ASSERT_NO_FATAL_FAILURE(underLock(locker, c.lockAt, [&] { w->ViewBox1()->setListIndex(toolsRow); }));
    ASSERT_EQ(dialogs.notices().size(), 1);
    EXPECT_TRUE(dialogs.notices()[0].contains(platform::Database::lockedText())) << dialogs.notices()[0].toStdString();
    EXPECT_TRUE(dialogs.notices()[0].contains("The view goes back to \"" + allText.trimmed() + "\""))
        << dialogs.notices()[0].toStdString();
    EXPECT_EQ(w->ViewBox1()->listIndex(), 0);
    EXPECT_EQ(w->ViewBox1()->text(), allText);
    if (!c.lockAt) {
      EXPECT_EQ(listed(w), QStringList({"Anvil", "Bowl"}));  // what the list showed stays
    }

    locker.rollback();
    locker.close();
    EXPECT_TRUE(QTest::qWaitFor([] { return !assets::unreadWaiting(); }, 3000));  // read again
    EXPECT_EQ(listed(w), QStringList({"Anvil", "Bowl"}));
    EXPECT_EQ(w->ViewBox1()->text(), allText);
    EXPECT_EQ(dialogs.notices().size(), 1);

    w->ViewBox1()->setListIndex(toolsRow);
    EXPECT_EQ(listed(w), QStringList({"Anvil"}));
    EXPECT_EQ(dialogs.notices().size(), 1);
    QCoreApplication::processEvents();  // the turn of the event loop after a command
  }
}

}  // namespace
