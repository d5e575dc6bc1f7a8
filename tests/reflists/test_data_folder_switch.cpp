// An editor left open while the data folder changes: the entry in its form belongs to the
// old folder's database, and its identifier must never reach the new one.
#include <QDir>
#include <QTemporaryDir>

#include "RefListFixture.h"
#include "app/App.h"
#include "app/Schema.h"
#include "mainwindow/AssetDef.h"
#include "support/AppWindows.h"

namespace {

class DataFolderSwitchTest : public RefListTest {
 protected:
  void SetUp() override {
    RefListTest::SetUp();
    reflists::setMainRefreshHookForTests({});
    ASSERT_TRUE(other_.isValid());
    startAppObject();
  }
  void TearDown() override {
    closeAppWindows<LocationDef, CategoryDef, PolicyDef>();
    RefListTest::TearDown();
  }
  // The other folder's database, seeded with one row per list under the same identifiers.
  void makeOtherFolder() {
    ASSERT_EQ(createDatabaseFile(QDir(other_.path()).filePath(Module1::gDbFileName), schemaStatements()), "OK");
    platform::Database db(QDir(other_.path()).filePath(Module1::gDbFileName));
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.execute("INSERT INTO tblLocations (cName) VALUES ('Garage')"));
    ASSERT_TRUE(db.execute("INSERT INTO tblCategories (cCategory) VALUES ('Tools')"));
    ASSERT_TRUE(db.execute("INSERT INTO tblInsCompanies (cOrg) VALUES ('Other Mutual')"));
    ASSERT_TRUE(db.execute("INSERT INTO tblInsPolicies (cPolicyNum,cPolicyName) VALUES ('B-2','Other policy')"));
  }
  QString otherText(const QString& sql) {
    platform::Database db(QDir(other_.path()).filePath(Module1::gDbFileName));
    if (!db.open()) return "<closed>";
    auto rs = db.select(sql);
    return rs && !rs->eof() ? rs->text(0) : QStringLiteral("<none>");
  }
  // What the preferences do once a new folder is saved.
  void switchFolder() {
    Module1::gDataFolder = other_.path();
    AssetDefInstance()->handleDataLocChange();
  }

  QTemporaryDir other_;
};

TEST_F(DataFolderSwitchTest, EditorsOpenOnTheOldFolderNeverWriteItsEntriesIntoTheNewOne) {
  addLocation("Attic");
  addCategory("Books");
  const qint64 company = addCompany("Old Mutual");
  addPolicy("A-1", "Old policy", company);
  makeOtherFolder();

  LocationDef* loc = openFromMenu<LocationDef>("SettingsLocation");
  loc->LocationList()->setListIndex(0);
  ASSERT_EQ(loc->locName()->text(), "Attic");
  CategoryDef* cat = openFromMenu<CategoryDef>("SettingsCategories");
  cat->CategoriesList()->setListIndex(0);
  ASSERT_EQ(cat->category()->text(), "Books");
  PolicyDef* pol = openFromMenu<PolicyDef>("SettingsInsurance");
  pol->PoliciesList()->setListIndex(0);
  pol->InsCompaniesList()->setListIndex(0);
  ASSERT_EQ(pol->policyNumber()->text(), "A-1");
  ASSERT_EQ(pol->compName()->text(), "Old Mutual");

  switchFolder();

  // Whatever is still on screen, its save commands must not overwrite the new folder's rows.
  dialogs.queueAnswer(true);
  dialogs.queueAnswer(true);
  dialogs.queueAnswer(true);
  dialogs.queueAnswer(true);
  if (auto* w = platform::existingInstance<LocationDef>()) w->SaveButton()->press();
  if (auto* w = platform::existingInstance<CategoryDef>()) w->SaveButton()->press();
  if (auto* w = platform::existingInstance<PolicyDef>()) {
    w->SavePolicyButton()->press();
    w->SaveCompanyButton()->press();
  }
  EXPECT_EQ(otherText("SELECT cName FROM tblLocations WHERE iLocID=1"), "Garage");
  EXPECT_EQ(otherText("SELECT cCategory FROM tblCategories WHERE iCategoryID=1"), "Tools");
  EXPECT_EQ(otherText("SELECT cPolicyNum FROM tblInsPolicies WHERE iPolicyID=1"), "B-2");
  EXPECT_EQ(otherText("SELECT cOrg FROM tblInsCompanies WHERE iInsCompID=1"), "Other Mutual");
  EXPECT_EQ(text("SELECT cName FROM tblLocations WHERE iLocID=1"), "Attic");

  // Opened from the menu again, each editor lists the new folder's entries.
  EXPECT_EQ(listColumn(openFromMenu<LocationDef>("SettingsLocation")->LocationList()), QStringList{"Garage"});
  EXPECT_EQ(listColumn(openFromMenu<CategoryDef>("SettingsCategories")->CategoriesList()), QStringList{"Tools"});
  PolicyDef* again = openFromMenu<PolicyDef>("SettingsInsurance");
  EXPECT_EQ(listColumn(again->PoliciesList()), QStringList{"B-2 Other policy"});
  EXPECT_EQ(listColumn(again->InsCompaniesList()), QStringList{"Other Mutual"});
}

}  // namespace
