// The export and the import template are written where the user points; pointed at the
// database file itself, the "replace" of the save dialog would have destroyed the inventory.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "ToolWindowFixture.h"
#include "app/App.h"
#include "app/Module1.h"
#include "datatools/DataExport.h"
#include "datatools/DataImport.h"
#include "platform/Controls.h"
#include "platform/Database.h"

namespace {

class FilesOverDatabaseTest : public ToolWindowTest<DataExport> {
 protected:
  void TearDown() override {
    platform::destroyInstance<DataImport>();
    ToolWindowTest::TearDown();
  }
  void SetUp() override {
    ToolWindowTest::SetUp();
    if (HasFatalFailure()) return;
    platform::Database db(Module1::dbFilePath());
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.execute("INSERT INTO tblAssets (cAsset) VALUES ('Grandfather clock')"));
    const qint64 id = db.lastRowId();
    ASSERT_TRUE(db.execute("INSERT INTO tblAssetDetails (iAssetID) VALUES (?)", {id}));
    ASSERT_TRUE(db.execute("INSERT INTO tblAssetCustom (iAssetID) VALUES (?)", {id}));
  }
  QString storedName() {
    platform::Database db(Module1::dbFilePath());
    if (!db.open()) return "<cannot open>";
    auto rs = db.select("SELECT cAsset FROM tblAssets");
    return rs && !rs->eof() ? rs->text(0) : QStringLiteral("<none>");
  }
};

TEST_F(FilesOverDatabaseTest, NeitherTheExportNorTheTemplateReplacesTheDatabaseFile) {
  // The database as the dialog gives it back: by its own path, and through another
  // spelling of the same folder.
  const QString dbPath = Module1::dbFilePath();
  const QString otherSpelling = data_.path() + "/./" + Module1::gDbFileName;
  for (const QString& target : {dbPath, otherSpelling}) {
    SCOPED_TRACE(target.toStdString());
    DataExport* ex = openFromMenu<DataExport>("ToolsExportData");
    dialogs_.clear();
    dialogs_.queuePath(target);
    ex->ExportNowButton()->press();
    ASSERT_EQ(dialogs_.notices().size(), 1);
    EXPECT_FALSE(dialogs_.lastNotice().startsWith("Your export file has been saved")) << dialogs_.lastNotice().toStdString();
    EXPECT_EQ(storedName(), "Grandfather clock");

    DataImport* im = openFromMenu<DataImport>("ImportDataFromTextFile");
    dialogs_.clear();
    dialogs_.queuePath(target);
    im->CreateTemplateButton()->press();
    ASSERT_EQ(dialogs_.notices().size(), 1);
    EXPECT_FALSE(dialogs_.lastNotice().startsWith("Your template file has been saved")) << dialogs_.lastNotice().toStdString();
    EXPECT_EQ(storedName(), "Grandfather clock");
  }
}

}  // namespace
