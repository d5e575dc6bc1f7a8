// The editors' rebuilds of the real main window: the view filter and popups take the
// change at once, and the open asset keeps its unsaved state without a question.
#include "RefListFixture.h"
#include "mainwindow/AssetDef.h"

namespace {

const QString kChangesQuestion = QStringLiteral("Changes were made to the current item...do you want to save it?");

class MainRefreshTest : public RefListTest {
 protected:
  void SetUp() override {
    RefListTest::SetUp();
    reflists::setMainRefreshHookForTests({});  // the real main window
  }
  void TearDown() override {
    platform::destroyInstance<AssetDef>();
    RefListTest::TearDown();
  }
  static void selectAsset(AssetDef* w, qint64 id) {
    for (int r = 0; r < w->AssetList()->rowCount(); ++r)
      if (w->AssetList()->cell(r, 3) == QString::number(id)) {
        w->AssetList()->setListIndex(r);
        break;
      }
    ASSERT_EQ(w->assetID()->text(), QString::number(id));
  }
  static QStringList viewRows(AssetDef* w) {
    QStringList out;
    for (int r = 0; r < w->ViewBox1()->rowCount(); ++r) out << w->ViewBox1()->rowText(r);
    return out;
  }
};

TEST_F(MainRefreshTest, ACategorySaveKeepsTheOpenAssetsUnsavedEdits) {
  const qint64 cat = addCategory("Tools");
  const qint64 chair = addAsset("Chair", {}, {}, {}, cat);
  addAsset("Hammer");
  AssetDef* w = AssetDefInstance();
  selectAsset(w, chair);
  w->assetName()->setByCode("Chair edited");
  ASSERT_TRUE(w->bChangesMade);

  CategoryDef* c = CategoryDefInstance();
  c->CategoriesList()->setListIndex(0);
  c->category()->setText("Garden tools");
  c->SaveButton()->press();

  EXPECT_TRUE(dialogs.questions().isEmpty());
  EXPECT_TRUE(viewRows(w).contains("Garden tools"));
  EXPECT_EQ(w->ViewBox1()->listIndex(), 0);
  EXPECT_EQ(w->categoryCombo1()->text(), "Garden tools");
  EXPECT_EQ(w->assetName()->text(), "Chair edited");
  EXPECT_EQ(w->assetID()->text(), QString::number(chair));
  EXPECT_EQ(w->AssetList()->cell(w->AssetList()->listIndex(), 3), QString::number(chair));
  EXPECT_TRUE(w->bChangesMade);

  // The edits are still the user's to settle: the next choice of a view asks.
  w->ViewBox1()->setListIndex(2);
  EXPECT_EQ(dialogs.questions(), QStringList({kChangesQuestion}));
}

TEST_F(MainRefreshTest, DeletedEntriesLeaveTheOpenAssetWithNoSelectionAndUnchanged) {
  const qint64 loc = addLocation("Garage");
  const qint64 pol = addPolicy("P-1", "Home");
  const qint64 desk = addAsset("Desk", {}, {}, {}, -1, -1, pol, -1, loc);
  AssetDef* w = AssetDefInstance();
  selectAsset(w, desk);
  ASSERT_EQ(w->locationCombo()->text(), "Garage");
  ASSERT_EQ(w->policyCombo1()->text(), "P-1 Home");
  ASSERT_FALSE(w->bChangesMade);

  LocationDef* l = LocationDefInstance();
  l->LocationList()->setListIndex(0);
  dialogs.queueAnswer(true);
  l->DeleteButton()->press();
  PolicyDef* p = PolicyDefInstance();
  p->PoliciesList()->setListIndex(0);
  dialogs.queueAnswer(true);
  p->DeletePolicyButton()->press();

  EXPECT_EQ(dialogs.questions(), QStringList({"Are you sure you want to delete this location?",
                                              "Are you sure you want to delete this policy?"}));
  EXPECT_EQ(viewRows(w), QStringList({" -- ALL ASSETS --"}));
  EXPECT_EQ(w->locationCombo()->listIndex(), -1);
  EXPECT_EQ(w->policyCombo1()->listIndex(), -1);
  EXPECT_FALSE(w->bChangesMade);
  EXPECT_EQ(w->assetID()->text(), QString::number(desk));
}

// Policy identifiers are reused: the next policy takes the highest one again. The open
// asset that named the deleted policy must not be shown with, nor saved with, the new one.
TEST_F(MainRefreshTest, ANewPolicyTakingADeletedPolicysIdIsNotGivenToTheOpenAsset) {
  const qint64 pol = addPolicy("P-9", "Old");
  const qint64 desk = addAsset("Desk", {}, {}, {}, -1, -1, pol, pol);
  AssetDef* w = AssetDefInstance();
  selectAsset(w, desk);
  ASSERT_EQ(w->policyCombo1()->text(), "P-9 Old");

  PolicyDef* p = PolicyDefInstance();
  p->PoliciesList()->setListIndex(0);
  dialogs.queueAnswer(true);
  p->DeletePolicyButton()->press();
  p->AddNewPolicyButton()->press();
  ASSERT_EQ(p->policyID()->text(), QString::number(pol));
  p->policyName()->setText("New");
  p->SavePolicyButton()->press();

  EXPECT_NE(w->policyCombo1()->text(), "New");
  EXPECT_NE(w->policyCombo2()->text(), "New");
  EXPECT_FALSE(w->bChangesMade);
  w->assetName()->setByCode("Desk edited");
  w->SaveButton()->press();
  EXPECT_EQ(text("SELECT iPolicyID||','||iPolicyID2 FROM tblAssets WHERE iAssetID=?", {desk}), "-1,-1");
}

}  // namespace
