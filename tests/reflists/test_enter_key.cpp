// Enter in a form field never acts as a press of Save or Delete: the editors' buttons
// are never a default button.
#include "RefListFixture.h"

namespace {

class EnterKeyTest : public RefListTest {};

TEST_F(EnterKeyTest, EnterInAFieldSavesAndDeletesNothing) {
  addLocation("loc");
  addCategory("cat");
  addPolicy("1", "pol");
  LocationDef* l = LocationDefInstance();
  l->LocationList()->setListIndex(0);
  CategoryDef* c = CategoryDefInstance();
  c->CategoriesList()->setListIndex(0);
  PolicyDef* p = PolicyDefInstance();
  p->PoliciesList()->setListIndex(0);
  dialogs.queueAnswer(true);  // a Delete would find its Yes

  const struct {
    platform::TextField* field;
    const char* table;
  } cases[] = {{l->locName(), "tblLocations"}, {c->category(), "tblCategories"}, {p->policyName(), "tblInsPolicies"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.table);
    ASSERT_TRUE(k.field->isEnabled());
    k.field->setText("typed");
    k.field->setFocus();
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) ev::key(k.field, key, "\r");
    EXPECT_EQ(rows(k.table), 1);
    EXPECT_EQ(k.field->text(), "typed");
  }
  EXPECT_EQ(text("SELECT cName FROM tblLocations"), "loc");
  EXPECT_EQ(text("SELECT cCategory FROM tblCategories"), "cat");
  EXPECT_EQ(text("SELECT cPolicyName FROM tblInsPolicies"), "pol");
  EXPECT_TRUE(dialogs.shown().empty());
  EXPECT_TRUE(refreshes.empty());
}

}  // namespace
