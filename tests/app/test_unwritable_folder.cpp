// A data folder whose database can be read but not changed: a read-only mount, a snapshot, a
// folder the user may not write. SQLite writes a journal beside the database for every change,
// so a folder that refuses new files refuses every save.
#include "app/About.h"
#include "app/App.h"
#include "app/Home.h"
#include "app/Module1.h"
#include "app/PrefsFile.h"
#include "app/Schema.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "settings/Prefs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/EarlierSchema.h"
#include "support/Immutable.h"
#include "StartFolders.h"

namespace {

class UnwritableFolderTest : public StartAppTest {
 protected:
  void TearDown() override {
    for (const QString& path : frozen) testsupport::setImmutable(path, false);
    platform::destroyInstance<About>();
    platform::destroyInstance<Home>();
    platform::destroyInstance<Prefs>();
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    releaseApp();
    Module1::initModule();
  }
  // The immutable flag refuses root as well, whom no mode refuses.
  bool freeze(const QString& path) {
    if (!testsupport::setImmutable(path, true)) return false;
    frozen << path;
    return true;
  }
  void thaw(const QString& path) {
    ASSERT_TRUE(testsupport::setImmutable(path, false));
    frozen.removeAll(path);
  }
  QByteArray bytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
  }
  QStringList frozen;
};

// The start opens the folder for viewing and says once why nothing can be saved there (and,
// for an earlier version's database, that its one-time update waits); each save it refuses
// says why again instead of "unable to open database file", and the database stays as it
// was. Once the folder can be written, the next save goes through, the update made first.
TEST_F(UnwritableFolderTest, SaidAtTheStartAndAtEachRefusedSave) {
  struct Case {
    const char* what;
    bool earlierVersion;
    bool fileOnly;  // the database file refuses writing, its folder does not
  };
  const Case cases[] = {{"today's database in a folder that refuses writing", false, false},
                        {"an earlier version's database there", true, false},
                        {"a database file that refuses writing", false, true}};
  QFile prefs(prefsDir + "/stowbook.pref");
  ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
  prefs.write(dataDir.toUtf8() + "\n0\n");
  prefs.close();
  const QString path = dataDir + "/stowbook.sqlite";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Module1::initModule();
    QFile::remove(path);
    ASSERT_NO_FATAL_FAILURE(testsupport::createAnvilAndBowl(path, c.earlierVersion));
    const QByteArray before = bytes(path);
    const QString refused = c.fileOnly ? path : dataDir;
    if (!freeze(refused)) GTEST_SKIP() << "the file system of " << dataDir.toStdString() << " takes no immutable flag";

    platform::FakeDialogs dialogs;
    AboutInstance()->Timer1_Action();
    ASSERT_TRUE(platform::hasInstance<AssetDef>() && AssetDefInstance()->isVisible());
    AssetDef* w = AssetDefInstance();
    EXPECT_EQ(w->AssetList()->rowCount(), 2);
    EXPECT_EQ(Module1::gDataFolder, dataDir);
    ASSERT_EQ(dialogs.notices().size(), 1) << dialogs.notices().join(" | ").toStdString();
    const QString atStart = dialogs.notices()[0];
    EXPECT_TRUE(atStart.contains(QDir::toNativeSeparators(refused) + " cannot be written (Operation not permitted)"))
        << atStart.toStdString();
    EXPECT_EQ(atStart.contains("earlier version"), c.earlierVersion) << atStart.toStdString();
    EXPECT_FALSE(atStart.contains("unable to open")) << atStart.toStdString();

    // Each save says it again; none is said to have gone through.
    w->AssetList()->setListIndex(0);
    for (const QString name : {"Anvil, heavy", "Anvil, heavier"}) {
      dialogs.clear();
      w->assetName()->setText(name);
      w->SaveButton()->press();
      ASSERT_EQ(dialogs.notices().size(), 1) << dialogs.notices().join(" | ").toStdString();
      const QString told = dialogs.notices()[0];
      EXPECT_TRUE(told.startsWith("Sorry, an error occurred: ")) << told.toStdString();
      EXPECT_TRUE(told.contains(QDir::toNativeSeparators(refused) + " cannot be written")) << told.toStdString();
      EXPECT_FALSE(told.contains("unable to open")) << told.toStdString();
      EXPECT_NE(w->saveMsgText()->text(), "Saved!");
    }
    EXPECT_EQ(bytes(path), before);
    EXPECT_FALSE(QFile::exists(path + "-journal"));

    thaw(refused);
    dialogs.clear();
    w->SaveButton()->press();
    EXPECT_TRUE(dialogs.notices().isEmpty()) << dialogs.lastNotice().toStdString();
    EXPECT_EQ(w->saveMsgText()->text(), "Saved!");
    platform::Database db(path);
    ASSERT_TRUE(db.open());
    const auto stored = db.select("SELECT cAsset, typeof(dtPurchased) AS t FROM tblAssets ORDER BY iAssetID");
    ASSERT_TRUE(stored && stored->rowCount() == 2);
    EXPECT_EQ(stored->text("cAsset"), "Anvil, heavier");
    EXPECT_EQ(stored->text("t"), "text");  // the update gave the typed date back
  }
}

}  // namespace
