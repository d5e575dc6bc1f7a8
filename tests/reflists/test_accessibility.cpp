// The three reference list editors, on every tab page: every control a user can operate has
// a name a screen reader can announce.
#include "RefListFixture.h"
#include "support/AccessibilityWalk.h"

namespace {

using RefListAccessibilityTest = RefListTest;

TEST_F(RefListAccessibilityTest, EveryEditorNamesEveryControlAUserCanOperate) {
  addLocation("Attic");
  addCategory("Clocks");
  addPolicy("P-1", "Home contents", addCompany("Acme Mutual", "Jo"));
  const struct {
    platform::Window* (*open)();
    int page;  // the tab page shown, -1 for a window without pages
    std::vector<const char*> reached;
  } cases[] = {
      {[]() -> platform::Window* { return LocationDefInstance(); },
       -1,
       {"LocationList", "locName", "locAddress1", "locCity", "locEmail", "SaveButton", "AddNewButton", "DeleteButton",
        "doneButton"}},
      {[]() -> platform::Window* { return CategoryDefInstance(); },
       -1,
       {"CategoriesList", "category", "SaveButton", "AddNewButton", "DeleteButton", "doneButton"}},
      {[]() -> platform::Window* { return PolicyDefInstance(); },
       0,
       {"InsCompaniesList", "compName", "compAgent", "compPhone", "SaveCompanyButton", "DeleteCompanyButton",
        "AddNewCompanyButton", "doneButton"}},
      {[]() -> platform::Window* { return PolicyDefInstance(); },
       1,
       {"PoliciesList", "policyNumber", "policyName", "policyValue", "policyExpDate", "companyPopup",
        "SavePolicyButton", "DeletePolicyButton", "AddNewPolicyButton", "doneButton1"}},
  };
  for (const auto& c : cases) {
    platform::Window* w = c.open();
    SCOPED_TRACE(w->title().toStdString() + " page " + std::to_string(c.page));
    if (c.page >= 0) static_cast<PolicyDef*>(w)->TabPanel1()->setValue(c.page);
    w->Show();
    QStringList checked;
    EXPECT_EQ(a11ywalk::unnamedControls(w, &checked).join("\n").toStdString(), "");
    for (const char* name : c.reached) EXPECT_TRUE(checked.contains(QLatin1String(name))) << name << " was not reached";
  }

  // The company drop-down is named by the company it shows and labelled by its label.
  PolicyDef* policies = PolicyDefInstance();
  policies->fillInsCompaniesList();  // as the menu command does
  platform::PopupMenu* company = policies->companyPopup();
  ASSERT_GT(company->rowCount(), 0);
  company->setListIndex(0);
  QAccessibleInterface* iface = a11ywalk::a11y(company);
  EXPECT_EQ(iface->text(QAccessible::Name), "Acme Mutual");
  EXPECT_EQ(iface->text(QAccessible::Value), "Acme Mutual");
  EXPECT_EQ(iface->text(QAccessible::Description), "Company");
  ASSERT_EQ(iface->relations(QAccessible::Label).size(), 1);
  EXPECT_EQ(iface->relations(QAccessible::Label).first().first->text(QAccessible::Name), "Company:");
}

}  // namespace
