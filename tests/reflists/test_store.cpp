// The reference tables without windows: list rows and counts, load, insert, update and
// the delete that takes every reference with it.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "RefListFixture.h"
#include "reflists/RefListStore.h"

using namespace reflists;

namespace {

// Calls the table functions directly on the fixture's connection and reads the results back with
// plain SQL. One set of functions loads, inserts, updates and deletes for all four tables, steered
// by a table description and a list of values in that table's form order. Failures come back as an
// empty result, false or an outcome value, with the reason left on the connection for the caller
// to read. The last two tests need no stored rows and run without the fixture.
class StoreTest : public RefListTest {};

TEST_F(StoreTest, CountsFollowBothCategoryColumnsAndTheLocationColumn) {
  const qint64 tools = addCategory("Tools");
  const qint64 art = addCategory("Art");
  const qint64 unused = addCategory("unused");
  // Art is named by a and b, which makes 2. Tools is named by a and c, also 2, because c names it
  // in both columns but is one asset.
  addAsset("a", {}, {}, {}, tools, art);
  addAsset("b", {}, {}, {}, art, -1);
  addAsset("c", {}, {}, {}, tools, tools);  // once, though named twice
  const qint64 home = addLocation("home");
  const qint64 Barn = addLocation("Barn");
  // These assets carry -1 for both categories, so they raise the location's count to 3 and leave
  // the category counts alone.
  for (int i = 0; i < 3; ++i) addAsset("x", {}, {}, {}, -1, -1, -1, -1, home);

  const auto cats = queryCategoryRows(db());
  ASSERT_TRUE(cats);
  ASSERT_EQ(cats->size(), 3u);
  EXPECT_EQ((*cats)[0].name, "Art");
  EXPECT_EQ((*cats)[0].count, "2");
  EXPECT_EQ((*cats)[1].name, "Tools");
  EXPECT_EQ((*cats)[1].count, "2");
  EXPECT_EQ((*cats)[1].id, QString::number(tools));
  // A category that no asset names is still listed, with a count of "0".
  EXPECT_EQ((*cats)[2].count, "0");
  EXPECT_EQ((*cats)[2].id, QString::number(unused));

  // Plain text order: capitals first.
  const auto locs = queryLocationRows(db());
  ASSERT_TRUE(locs);
  ASSERT_EQ(locs->size(), 2u);
  EXPECT_EQ((*locs)[0].name, "Barn");
  EXPECT_EQ((*locs)[0].count, "0");
  EXPECT_EQ((*locs)[0].id, QString::number(Barn));
  EXPECT_EQ((*locs)[1].count, "3");
}

TEST_F(StoreTest, CompaniesAndPoliciesInTheirListOrder) {
  addCompany("beta", "z");
  addCompany("Acme", "b");
  addCompany("Acme", "a");
  const auto companies = queryCompanyRows(db());
  ASSERT_TRUE(companies);
  QStringList names;
  for (const NamedRow& r : *companies) names << r.text;
  // Two companies of the same name stay two rows.
  EXPECT_EQ(names, QStringList({"Acme", "Acme", "beta"}));

  addPolicy("P-2", "Home");
  addPolicy("", "Car");
  addPolicy("P-1", "");
  const auto policies = queryPolicyRows(db());
  ASSERT_TRUE(policies);
  QStringList texts;
  for (const NamedRow& r : *policies) texts << r.text;
  // The text is number, blank, name. The blank goes when the number is empty, giving "Car", but
  // stays when the name is empty, giving "P-1 ".
  EXPECT_EQ(texts, QStringList({"Car", "P-1 ", "P-2 Home"}));
}

TEST_F(StoreTest, UpdateWritesTheFormColumnsOnlyAndKeepsTheOthers) {
  const qint64 loc = addLocation("old");
  // Both kinds of quotation mark have to come back unchanged. Loading answers the values in the
  // same order in which the update takes them.
  const QStringList values{"it's \"here\"", "a1", "a2", "city", "st", "co", "zip", "ph", "em"};
  EXPECT_EQ(updateRow(db(), locationTable(), loc, values), UpdateOutcome::Updated);
  EXPECT_EQ(loadRow(db(), locationTable(), loc), values);
  // Joining with a NULL would give NULL, so this also shows that none of the three columns was
  // emptied.
  EXPECT_EQ(text("SELECT cOrg||cDesc||cImage FROM tblLocations WHERE iLocID=?", {loc}), "orgdescimg");

  const qint64 comp = addCompany("c");
  EXPECT_EQ(updateRow(db(), companyTable(), comp, {"ag", "Co", "ad", "ci", "st", "cn", "zp", "ph", "em"}),
            UpdateOutcome::Updated);
  // The form order starts with the agent while the query starts with the company name, so "Co"
  // comes before "ag" here.
  EXPECT_EQ(text("SELECT cOrg||cAgent||cDesc||cAddress2||cWebsite FROM tblInsCompanies WHERE iInsCompID=?", {comp}),
            "Coagdescaddr2web");

  const qint64 pol = addPolicy("1", "p", 4);
  // The company identifier is handed over as the text "7" but has to end up as an integer,
  // replacing the 4 stored before.
  EXPECT_EQ(updateRow(db(), policyTable(), pol, {"n", "name", "v", "x", "d", "7"}), UpdateOutcome::Updated);
  EXPECT_EQ(text("SELECT typeof(iInsCompID)||iInsCompID||cSpare1||cSpare2 FROM tblInsPolicies WHERE iPolicyID=?", {pol}),
            "integer7s1s2");
}

TEST_F(StoreTest, UpdateOfAVanishedRowWritesNothing) {
  const qint64 cat = addCategory("gone");
  exec("DELETE FROM tblCategories");
  // The missing row is found out by the update itself and told apart from a database error;
  // nothing is inserted in its place.
  EXPECT_EQ(updateRow(db(), categoryTable(), cat, {"new"}), UpdateOutcome::Missing);
  EXPECT_EQ(rows("tblCategories"), 0);
  refuse("UPDATE", "tblCategories");
  // Only updates are refused, so this insert works and the next update finds its row and fails at
  // the write.
  const qint64 other = addCategory("x");
  EXPECT_EQ(updateRow(db(), categoryTable(), other, {"y"}), UpdateOutcome::Failed);
  EXPECT_TRUE(db().errorMessage().contains("UPDATE refused"));
}

TEST_F(StoreTest, AFailedSelectOfTheRowIsToldApartFromAFailedWrite) {
  const qint64 cat = addCategory("x");
  exec("ALTER TABLE tblCategories RENAME TO tblElsewhere");
  // The row is selected before it is written, so with the table gone the update stops at that
  // first step, with the select's error still readable on the connection.
  EXPECT_EQ(updateRow(db(), categoryTable(), cat, {"y"}), UpdateOutcome::SelectFailed);
  EXPECT_EQ(db().errorMessage(), "no such table: tblCategories");
  EXPECT_EQ(text("SELECT cCategory FROM tblElsewhere"), "x");
}

TEST_F(StoreTest, InsertAnswersTheIdOfItsOwnRow) {
  // With a row already present, an identifier belonging to some other row would be noticed.
  addLocation("first");
  const auto id = insertRow(db(), locationTable(), {"NEW LOCATION", "", "", "", "", "", "", "", ""});
  ASSERT_TRUE(id);
  EXPECT_EQ(text("SELECT cName FROM tblLocations WHERE iLocID=?", {*id}), "NEW LOCATION");
  // Columns outside the form are left NULL by an insert, not set to empty text; SQL answers 1 for
  // true.
  EXPECT_EQ(text("SELECT cOrg IS NULL AND cDesc IS NULL AND cImage IS NULL FROM tblLocations WHERE iLocID=?", {*id}),
            "1");
  refuse("INSERT", "tblLocations");
  EXPECT_FALSE(insertRow(db(), locationTable(), {"x"}));
  EXPECT_TRUE(db().errorMessage().contains("INSERT refused"));
}

TEST_F(StoreTest, DeleteSetsEveryReferenceToMinusOne) {
  const qint64 loc = addLocation("loc");
  const qint64 cat = addCategory("cat");
  const qint64 comp = addCompany("comp");
  const qint64 pol = addPolicy("1", "pol", comp);
  // Names an identifier other than the deleted company's, so the delete must leave it alone.
  const qint64 keep = addPolicy("2", "other", comp + 100);
  const qint64 a = addAsset("a", {}, {}, {}, cat, cat, pol, pol, loc);
  // Mixes matching and other identifiers within one asset. A delete that reset both category
  // columns as soon as one matched would turn cat + 100 into -1 as well.
  const qint64 b = addAsset("b", {}, {}, {}, cat + 100, cat, pol + 100, pol, loc + 100);

  const struct {
    const RefTable& table;
    qint64 id;
  } cases[] = {{locationTable(), loc}, {categoryTable(), cat}, {policyTable(), pol}, {companyTable(), comp}};
  // The same delete serves all four tables; the description supplies the table and key names for
  // this check too.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table.table.toStdString());
    ASSERT_TRUE(deleteRow(db(), c.table, c.id)) << db().errorMessage().toStdString();
    EXPECT_EQ(text(QStringLiteral("SELECT count(*) FROM %1 WHERE %2=?").arg(c.table.table, c.table.key), {c.id}), "0");
  }
  EXPECT_EQ(text("SELECT iLocID||','||iCatID||','||iCatID2||','||iPolicyID||','||iPolicyID2 FROM tblAssets WHERE iAssetID=?", {a}),
            "-1,-1,-1,-1,-1");
  // Other identifiers stay.
  EXPECT_EQ(text("SELECT iLocID||','||iCatID||','||iCatID2||','||iPolicyID||','||iPolicyID2 FROM tblAssets WHERE iAssetID=?", {b}),
            QStringLiteral("%1,%2,-1,%3,-1").arg(loc + 100).arg(cat + 100).arg(pol + 100));
  EXPECT_EQ(text("SELECT iInsCompID FROM tblInsPolicies WHERE iPolicyID=?", {keep}), QString::number(comp + 100));
}

TEST_F(StoreTest, AReusedPolicyIdFindsNoOldAssets) {
  const qint64 pol = addPolicy("1", "last");
  addAsset("a", {}, {}, {}, -1, -1, pol, pol);
  ASSERT_TRUE(deleteRow(db(), policyTable(), pol));
  // The policy key has no AUTOINCREMENT, so the next policy takes the same id.
  const auto reused = insertRow(db(), policyTable(), {"", "NEW POLICY", "", "", "", "-1"});
  ASSERT_TRUE(reused);
  EXPECT_EQ(*reused, pol);
  // Had the delete left the asset's references in place, the asset would now belong to the new
  // policy.
  EXPECT_EQ(text("SELECT count(*) FROM tblAssets WHERE iPolicyID=? OR iPolicyID2=?", {pol, pol}), "0");
}

TEST_F(StoreTest, AFailedDeleteChangesNothing) {
  const qint64 cat = addCategory("cat");
  const qint64 a = addAsset("a", {}, {}, {}, cat, cat);
  // Makes the removal of the category itself fail, whatever has been done to the assets by then.
  refuse("DELETE", "tblCategories");
  EXPECT_FALSE(deleteRow(db(), categoryTable(), cat));
  EXPECT_TRUE(db().errorMessage().contains("DELETE refused"));
  // Both references still hold the category, so resetting them and removing the row succeed or
  // fail as one.
  EXPECT_EQ(text("SELECT iCatID||','||iCatID2 FROM tblAssets WHERE iAssetID=?", {a}),
            QStringLiteral("%1,%1").arg(cat));
  EXPECT_EQ(rows("tblCategories"), 1);
}

TEST(EditorDatabase, OpensOnlyAnExistingFileAndNeverCreatesOne) {
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath("stowbook.sqlite");
  // With no folder given there is no full path to compare, so only the start of the message is
  // checked.
  OpenedDatabase none = openEditorDatabase(QString());
  EXPECT_FALSE(none.db);
  EXPECT_TRUE(none.failure.startsWith("Database does not exist at: "));

  // The argument is the folder; the file name is added to it, as the path in the expected message
  // shows.
  OpenedDatabase missing = openEditorDatabase(dir.path());
  EXPECT_FALSE(missing.db);
  EXPECT_EQ(missing.failure, "Database does not exist at: " + QDir::toNativeSeparators(path));
  EXPECT_FALSE(QFileInfo::exists(path));
  // An empty folder name could resolve to the current directory, so that place is checked for a
  // new file as well.
  EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("stowbook.sqlite")));
}

TEST(EditorIds, OnlyStoredKeysParse) {
  // Blanks around the number are accepted, so " 7 " gives 7.
  EXPECT_EQ(parseId("12"), 12);
  EXPECT_EQ(parseId(" 7 "), 7);
  // -1 is refused although it is a number, because it marks a reference to nothing and is no row's
  // key. Digits followed by other text are refused as a whole, not read up to the first stray
  // character.
  for (const char* bad : {"-1", "", "x", "1; DROP TABLE tblAssets"}) EXPECT_FALSE(parseId(bad)) << bad;
}

}  // namespace
