// The keyboard focus moves through each editor's fields and lists in the designed order.
#include "RefListFixture.h"

namespace {

class FocusOrderTest : public RefListTest {
 protected:
  // The names of the given controls in the order of the window's focus chain, starting at
  // the first of them.
  static QStringList chainOrder(QWidget* window, const QStringList& names) {
    auto* first = window->findChild<QWidget*>(names.first());
    QStringList out;
    if (first == nullptr) return out;
    QWidget* w = first;
    do {
      if (names.contains(w->objectName()) && !out.contains(w->objectName())) out << w->objectName();
      w = w->nextInFocusChain();
    } while (w != first && out.size() < names.size());
    return out;
  }
};

TEST_F(FocusOrderTest, EachEditorsFieldsFollowTheDesignedOrder) {
  const struct {
    QWidget* window;
    QStringList order;
  } cases[] = {
      {LocationDefInstance(),
       {"locName", "LocationList", "locAddress1", "locAddress2", "locCity", "locState", "locCountry", "locZipcode",
        "locPhone", "locEmail"}},
      {CategoryDefInstance(), {"category", "CategoriesList"}},
      {PolicyDefInstance(),
       {"compAgent", "compName", "compAddress1", "compCity", "compState", "compCountry", "compZipcode", "compPhone",
        "compEmail", "InsCompaniesList"}},
      {PolicyDefInstance(),
       {"policyNumber", "policyName", "policyValue", "policyExpDate", "policyDeductible", "PoliciesList",
        "companyPopup"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order.first().toStdString());
    EXPECT_EQ(chainOrder(c.window, c.order), c.order);
    for (const QString& name : c.order)
      EXPECT_NE(c.window->findChild<QWidget*>(name)->focusPolicy(), Qt::NoFocus) << name.toStdString();
  }
}

}  // namespace
