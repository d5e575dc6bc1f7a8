// A binder card preview left open while the data folder changes: its "Print..." selects
// the card again by the asset's identifier, which in the new folder names another asset.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/Schema.h"
#include "assets/AssetFixture.h"
#include "mainwindow/AssetDef.h"
#include "platform/Dialogs.h"
#include "reporting/BcReportWindow.h"

namespace {

class PreviewFolderSwitchTest : public AssetDbTest {
 protected:
  void TearDown() override {
    platform::destroyInstance<BcReportWindow>();
    platform::destroyInstance<AssetDef>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AssetDbTest::TearDown();
  }
  platform::FakeDialogs dialogs_;
};

TEST_F(PreviewFolderSwitchTest, APreviewOfTheOldFolderNeverPrintsTheNewFoldersAssetOfTheSameIdentifier) {
  const qint64 id = addAsset("Grandfather clock");
  QTemporaryDir other, out;
  const QString otherDb = QDir(other.path()).filePath(Module1::gDbFileName);
  ASSERT_EQ(createDatabaseFile(otherDb, schemaStatements()), "OK");
  {
    platform::Database db(otherDb);
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.execute("INSERT INTO tblAssets (iAssetID,cAsset) VALUES (?1,'Sofa')", {id}));
    ASSERT_TRUE(db.execute("INSERT INTO tblAssetDetails (iAssetID) VALUES (?1)", {id}));
    ASSERT_TRUE(db.execute("INSERT INTO tblAssetCustom (iAssetID) VALUES (?1)", {id}));
  }
  AssetDef* main = AssetDefInstance();
  main->assetID()->setText(QString::number(id));
  main->printBinderCard();
  ASSERT_NE(platform::existingInstance<BcReportWindow>(), nullptr);

  // What the preferences and the restore do once the new folder is in place.
  Module1::gDataFolder = other.path();
  main->handleDataLocChange();

  const QString pdf = out.filePath("card.pdf");
  if (BcReportWindow* w = platform::existingInstance<BcReportWindow>()) {
    dialogs_.queuePrintAnswer(true);
    dialogs_.queuePrintAnswer(true);
    dialogs_.setPrintToPdf(pdf);
    w->PrintButton()->press();
  }
  EXPECT_FALSE(QFile::exists(pdf)) << "the clock's preview printed the other folder's sofa";
}

}  // namespace
