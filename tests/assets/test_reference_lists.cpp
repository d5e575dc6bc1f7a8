/*
 * Checks how category, policy and location rows read from the database become the choices of
 * popups and of the view filter. The fixture fills three tables, the queries return optional
 * lists, and the builders turn those into rows of text and tag, which the tests compare separately
 * through two helpers. The last test passes hand-built lists instead, so it needs no database.
 */
#include "AssetFixture.h"
#include "assets/ReferenceLists.h"

using namespace assets;

namespace {

QStringList texts(const std::vector<ChoiceRow>& rows) {
  QStringList out;
  for (const ChoiceRow& r : rows) out << r.text;
  return out;
}
QStringList tags(const std::vector<ChoiceRow>& rows) {
  QStringList out;
  for (const ChoiceRow& r : rows) out << r.tag;
  return out;
}

}  // namespace

class ReferenceListsTest : public AssetDbTest {
 protected:
  void SetUp() override {
    AssetDbTest::SetUp();
    // Two categories share a name, so only the tag tells them apart. Rows go in out of name order,
    // so the expected order cannot come from insertion.
    exec("INSERT INTO tblCategories (cCategory,iCategoryID) VALUES ('tools',3),('Art',7),('tools',9)");
    // The four policies cover both parts present, an empty number, an empty name and a NULL
    // number.
    exec("INSERT INTO tblInsPolicies (cPolicyNum,cPolicyName,iPolicyID) VALUES "
         "('A-100','Home',1),('','Car',2),('B-2','',3),(NULL,'Boat',4)");
    exec("INSERT INTO tblLocations (cName,iLocID) VALUES ('garage',5),('Attic',6)");
  }
};

TEST_F(ReferenceListsTest, PopupRowsFollowTheQueriesBehindAnEmptyRow) {
  const auto cats = categoryPopupRows(*queryCategories(db()));
  EXPECT_EQ(texts(cats), QStringList({"", "Art", "tools", "tools"}));
  EXPECT_EQ(tags(cats), QStringList({"-1", "7", "3", "9"}));

  const auto pols = policyPopupRows(*queryPolicies(db()));
  // The order follows the policy number, NULL before empty before A-100. Without a number the name
  // stands alone, while a missing name still leaves the separating space, as in "B-2 ".
  EXPECT_EQ(texts(pols), QStringList({"", "Boat", "Car", "A-100 Home", "B-2 "}));
  EXPECT_EQ(tags(pols), QStringList({"-1", "4", "2", "1", "3"}));

  const auto locs = locationPopupRows(*queryLocations(db()));
  EXPECT_EQ(texts(locs), QStringList({"", "Attic", "garage"}));
  EXPECT_EQ(tags(locs), QStringList({"-1", "6", "5"}));
}

TEST_F(ReferenceListsTest, SelectionMatchesHiddenFieldTextOnly) {
  const auto cats = categoryPopupRows(*queryCategories(db()));
  // The result counts the empty row at 0: Art is 1, tools with id 3 is 2, tools with id 9 is 3.
  EXPECT_EQ(popupRowForId(cats, "9"), 3);
  EXPECT_EQ(popupRowForId(cats, "-1"), -1);  // never the empty row
  EXPECT_EQ(popupRowForId(cats, ""), -1);
  // Ids are compared as text, so "07" does not find Art's "7".
  EXPECT_EQ(popupRowForId(cats, "07"), -1);
  EXPECT_EQ(popupRowForId(cats, "404"), -1);
}

TEST_F(ReferenceListsTest, FailedOrEmptyTablesLeaveOnlyTheEmptyRow) {
  exec("DELETE FROM tblCategories; DROP TABLE tblLocations");
  // An emptied table still gives a list, whereas the dropped one gives no value at all.
  EXPECT_EQ(categoryPopupRows(*queryCategories(db())).size(), 1u);
  EXPECT_FALSE(queryLocations(db()));
  const auto rows = locationPopupRows({});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, "");
  EXPECT_EQ(rows[0].tag, "-1");
}

TEST_F(ReferenceListsTest, ViewFilterGroupsUnderHeadings) {
  const auto rows = viewFilterRows(queryCategories(db()), queryPolicies(db()), queryLocations(db()));
  EXPECT_EQ(texts(rows), QStringList({" -- ALL ASSETS --", " -- FILTER BY CATEGORY --", "Art", "tools", "tools",
                                      " -- FILTER BY POLICY --", "Boat", "Car", "Home (A-100)", " (B-2)",
                                      " -- FILTER BY LOCATION --", "Attic", "garage"}));
  // Headings carry the same "-1" as the all-assets row; the prefixes keep equal ids from different
  // tables apart.
  EXPECT_EQ(tags(rows), QStringList({"-1", "-1", "CATEGORY-7", "CATEGORY-3", "CATEGORY-9", "-1", "POLICY-4",
                                     "POLICY-2", "POLICY-1", "POLICY-3", "-1", "LOCATION-6", "LOCATION-5"}));
}

TEST(ViewFilterRows, LeavesOutEmptyAndFailedGroups) {
  const std::vector<CategoryRef> cats{{"Art", "7"}};
  const std::vector<LocationRef> locs{{"Attic", "6"}};
  EXPECT_EQ(texts(viewFilterRows(std::nullopt, std::nullopt, std::nullopt)), QStringList({" -- ALL ASSETS --"}));
  // An empty list loses its heading just as a failed query does.
  EXPECT_EQ(texts(viewFilterRows(cats, std::vector<PolicyRef>{}, locs)),
            QStringList({" -- ALL ASSETS --", " -- FILTER BY CATEGORY --", "Art", " -- FILTER BY LOCATION --",
                         "Attic"}));
  EXPECT_EQ(texts(viewFilterRows(std::nullopt, std::nullopt, locs)),
            QStringList({" -- ALL ASSETS --", " -- FILTER BY LOCATION --", "Attic"}));
}
