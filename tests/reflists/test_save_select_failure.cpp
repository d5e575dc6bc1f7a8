// A save whose select of the stored row fails shows "DB Error: " and then "Sorry, an
// error occurred: ", both with the database's message, and leaves the form and the main
// window as they were. The table is renamed away under the open editor to make the
// select fail.
#include <functional>

#include "RefListFixture.h"

namespace {

class SaveSelectFailureTest : public RefListTest {};

TEST_F(SaveSelectFailureTest, EverySaveShowsBothMessagesAndKeepsTheForm) {
  addLocation("home");
  addCategory("tools");
  addCompany("Acme");
  addPolicy("1", "house");

  const struct {
    const char* table;
    std::function<platform::TextField*()> load;  // loads the stored row, answers a form field
    std::function<void()> save;
  } cases[] = {
      {"tblLocations",
       [] {
         LocationDef* w = LocationDefInstance();
         w->LocationList()->setListIndex(0);
         return w->locName();
       },
       [] { LocationDefInstance()->SaveButton()->press(); }},
      {"tblCategories",
       [] {
         CategoryDef* w = CategoryDefInstance();
         w->CategoriesList()->setListIndex(0);
         return w->category();
       },
       [] { CategoryDefInstance()->SaveButton()->press(); }},
      {"tblInsCompanies",
       [] {
         PolicyDef* w = PolicyDefInstance();
         w->fillInsCompaniesList();
         w->InsCompaniesList()->setListIndex(0);
         return w->compName();
       },
       [] { PolicyDefInstance()->SaveCompanyButton()->press(); }},
      {"tblInsPolicies",
       [] {
         PolicyDef* w = PolicyDefInstance();
         w->PoliciesList()->setListIndex(0);
         return w->policyName();
       },
       [] { PolicyDefInstance()->SavePolicyButton()->press(); }},
  };
  for (const auto& c : cases) {
    const QString table = QString::fromLatin1(c.table);
    SCOPED_TRACE(c.table);
    platform::TextField* field = c.load();
    ASSERT_TRUE(field->isEnabled());
    field->setText("typed");
    exec(QStringLiteral("ALTER TABLE %1 RENAME TO gone_%1").arg(table));
    dialogs.clear();
    c.save();
    const QString message = "no such table: " + table;
    EXPECT_EQ(dialogs.notices(), QStringList({"DB Error: " + message, "Sorry, an error occurred: " + message}));
    EXPECT_EQ(field->text(), "typed");
    EXPECT_TRUE(field->isEnabled());
  }
  EXPECT_TRUE(refreshes.empty());
}

}  // namespace
