/*
 * Runs the asset list queries on a fixture database and compares the rows they give with answers
 * worked out by hand. The fixture tests share five assets added in SetUp, filter them through
 * search, view or an empty filter, and mostly compare item names. The one-asset query is held
 * against the whole list under the same filters. The last test needs no database: it fills
 * AssetListRows directly and checks the order they report against std::is_sorted with QString's
 * own compare.
 */
#include "AssetFixture.h"
#include "assets/AssetList.h"

#include <random>

using namespace assets;

namespace {

// A failed query and an empty result both come out as an empty list here, so tests that must tell
// them apart assert on the optional first.
QStringList names(const std::optional<AssetListRows>& rows) {
  QStringList out;
  if (rows)
    for (int i = 0; i < rows->size(); ++i) out << rows->cell(i, kItemColumn);
  return out;
}

AssetFilter search(const QString& t1, const QString& t2, const QString& conn) {
  AssetFilter f;
  f.searchMode = true;
  f.term1 = t1;
  f.term2 = t2;
  f.connective = conn;
  return f;
}

AssetFilter view(const QString& tag) {
  AssetFilter f;
  f.viewTag = tag;
  return f;
}

}  // namespace

class AssetListTest : public AssetDbTest {
 protected:
  void SetUp() override {
    AssetDbTest::SetUp();
    lamp_ = addAsset("lamp", "$20", "brass lamp", "", /*cat*/ 1, /*cat2*/ -1, /*policy*/ 5, -1, /*loc*/ 9);
    table_ = addAsset("Table", "100", "oak table", "in the hall", /*cat*/ 2, /*cat2*/ 1, -1, /*policy2*/ 5);
    shelf_ = addAsset("bookshelf", "", "", "oak, next to lamp", 2);
    chest_ = addAsset("Bob's chest", "7", "pine", "");
    orphan_ = addAsset("orphan", "1", "lamp without details", "", 1, -1, -1, -1, -1, /*details*/ false);
  }
  qint64 lamp_ = 0, table_ = 0, shelf_ = 0, chest_ = 0, orphan_ = 0;
};

TEST_F(AssetListTest, ListsAssetsWithDetailsInByteOrderWithTheirCells) {
  const auto rows = queryAssetList(db(), AssetFilter{});
  ASSERT_TRUE(rows);
  // Upper case sorts first; the asset without a details row is never listed.
  EXPECT_EQ(names(rows), QStringList({"Bob's chest", "Table", "bookshelf", "lamp"}));
  // Bytes decide the order: B (66), T (84), b (98), l (108), which puts Table at index 1 and lamp
  // at index 3.
  const AssetListRow table = rows->row(1);
  EXPECT_EQ(table.name, "Table");
  EXPECT_EQ(table.cost, "100");
  EXPECT_EQ(table.datePurchased, "date of Table");
  EXPECT_EQ(table.id, QString::number(table_));
  EXPECT_EQ(rows->cell(0, kCostColumn), "7");
  EXPECT_EQ(rows->cell(2, kCostColumn), "");
  EXPECT_EQ(rows->cell(3, kDateColumn), "date of lamp");
  EXPECT_EQ(rows->cell(3, kIdColumn), QString::number(lamp_));
  EXPECT_EQ(rows->id(3), lamp_);
  EXPECT_EQ(rows->findId(QString::number(lamp_)), 3);
  // findId wants the id's exact text: with a leading zero it is not found, though the number would
  // be the same. -1 means no such row.
  EXPECT_EQ(rows->findId("0" + QString::number(lamp_)), -1);
  EXPECT_EQ(rows->findId("-1"), -1);
  EXPECT_EQ(rows->findId(QString::number(orphan_)), -1);
  EXPECT_EQ(assetCountText(rows->size()), "Total # of Assets: 4");
}

// Table holds category 1 and policy 5 too, but in its second slots, so both views must list lamp
// alone.
TEST_F(AssetListTest, ViewFilterComparesOnlyFirstCategoryAndPolicy) {
  EXPECT_EQ(names(queryAssetList(db(), view("CATEGORY-1"))), QStringList({"lamp"}));
  EXPECT_EQ(names(queryAssetList(db(), view("CATEGORY-2"))), QStringList({"Table", "bookshelf"}));
  EXPECT_EQ(names(queryAssetList(db(), view("POLICY-5"))), QStringList({"lamp"}));
  EXPECT_EQ(names(queryAssetList(db(), view("LOCATION-9"))), QStringList({"lamp"}));
  EXPECT_TRUE(queryAssetList(db(), view("LOCATION-404"))->empty());
  EXPECT_EQ(assetCountText(0), "Total # of Assets: 0");
}

TEST_F(AssetListTest, SearchMatchesNameDescriptionAndNotes) {
  struct Case {
    AssetFilter filter;
    QStringList expected;
  };
  // A blank term is left out rather than matching everything: an empty first term with oak under
  // OR gives Table and bookshelf, but not lamp. Under AND the terms may be found in different
  // columns: table is in the name, hall only in the notes. Quotes and dashes in a term are plain
  // text to look for.
  const std::vector<Case> cases = {
      {search("lamp", "", "OR"), {"bookshelf", "lamp"}},
      {search("LAMP", "", "OR"), {"bookshelf", "lamp"}},
      {search("", "oak", "OR"), {"Table", "bookshelf"}},
      {search("lamp", "oak", "OR"), {"Table", "bookshelf", "lamp"}},
      // Both terms must match; the lamp alone matches only the first.
      {search("lamp", "oak", "AND"), {"bookshelf"}},
      {search("table", "hall", "AND"), {"Table"}},
      {search("Bob's", "", "OR"), {"Bob's chest"}},
      {search("'", "", "AND"), {"Bob's chest"}},
      {search("', '')--", "", "OR"), {}},
      {search(" ", "", "OR"), {"Bob's chest", "Table", "bookshelf", "lamp"}},
      {search("nothing", "", "OR"), {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(names(queryAssetList(db(), c.filter)), c.expected)
        << c.filter.term1.toStdString() << " " << c.filter.connective.toStdString() << " "
        << c.filter.term2.toStdString();
}

// The query for one asset (a save reads its row back with it) joins the asset's id to the
// filter's condition: it must give that asset's row exactly when the whole list holds it.
TEST_F(AssetListTest, OneAssetsRowIsWhatTheWholeListShowsOfIt) {
  // OR is the telling case: chest_ matches neither lamp nor oak, so its query must give nothing.
  // Were the id joined to only one side of the OR, rows of other assets would slip in.
  const std::vector<AssetFilter> filters = {search("lamp", "oak", "OR"), search("lamp", "oak", "AND"),
                                            search("", "hall", "OR"), view("CATEGORY-2"), AssetFilter{}};
  for (const AssetFilter& filter : filters) {
    const std::optional<AssetListRows> list = queryAssetList(db(), filter);
    ASSERT_TRUE(list);
    for (const qint64 id : {lamp_, table_, shelf_, chest_, orphan_}) {
      SCOPED_TRACE(testing::Message() << filter.term1.toStdString() << " " << filter.connective.toStdString() << " "
                                      << filter.term2.toStdString() << " " << filter.viewTag.toStdString()
                                      << ", asset " << id);
      const std::optional<AssetListRows> one = queryAssetListRow(db(), filter, id);
      ASSERT_TRUE(one);
      const int listed = list->findId(id);
      std::vector<AssetListRow> expected, got;
      if (listed >= 0) expected.push_back(list->row(listed));
      // All returned rows are collected, so a query that gives too many fails on the size before
      // got[0] is looked at.
      for (int r = 0; r < one->size(); ++r) got.push_back(one->row(r));
      ASSERT_EQ(got.size(), expected.size()) << names(one).join(", ").toStdString();
      if (!got.empty()) {
        EXPECT_EQ(got[0].id, expected[0].id);
        EXPECT_EQ(got[0].name, expected[0].name);
        EXPECT_EQ(got[0].cost, expected[0].cost);
        EXPECT_EQ(got[0].datePurchased, expected[0].datePurchased);
      }
    }
  }
}

TEST_F(AssetListTest, CellsKeepStoredTextsWhole) {
  // The name comes to 50008 characters; a cut, a trim or a changed line ending would show in the
  // comparison.
  const QString longName = QString(50000, QChar(u'\u00e9')) + "\r\n  end ";
  exec("UPDATE tblAssets SET cAsset=?, dtPurchased=NULL WHERE iAssetID=?", {longName, lamp_});
  exec("UPDATE tblAssetDetails SET cPrice=NULL WHERE iAssetID=?", {table_});
  const auto rows = queryAssetList(db(), AssetFilter{});
  ASSERT_TRUE(rows);
  const int lamp = rows->findId(QString::number(lamp_));
  EXPECT_EQ(rows->cell(lamp, kItemColumn), longName);
  EXPECT_EQ(rows->cell(lamp, kDateColumn), "");
  EXPECT_EQ(rows->cell(rows->findId(QString::number(table_)), kCostColumn), "");
  // Cells outside the table read as empty text: column 4 lies past columns 0 to 3, and row 99 past
  // the four rows.
  EXPECT_EQ(rows->cell(lamp, 4), "");
  EXPECT_EQ(rows->cell(99, 0), "");
}

TEST_F(AssetListTest, FailedQueryReportsItsError) {
  exec("DROP TABLE tblAssetDetails");
  QString error;
  EXPECT_FALSE(queryAssetList(db(), AssetFilter{}, &error));
  EXPECT_TRUE(error.contains("tblAssetDetails")) << error.toStdString();
  platform::Database closed;
  EXPECT_FALSE(queryAssetList(closed, AssetFilter{}, &error));
}

// The rows work out as they are read whether their names stand in the list's sort order
// (QString's case-insensitive compare), so that the window's first sort need not read them:
// the answer must be the one the sort itself would reach, also past ASCII.
TEST(AssetListRowsOrder, NamesInTheSortsOrderAreKnownAsTheyAreRead) {
  const auto rowsNamed = [](const QStringList& names) {
    AssetListRows rows;
    qint64 id = 0;
    for (const QString& n : names) rows.append({n, QString(), QString(), QString::number(++id)});
    return rows;
  };
  // The comparison is strict, so names that differ only in case count as in order, just as a
  // stable sort would leave them.
  const auto sortWouldKeep = [](const QStringList& names) {
    return std::is_sorted(names.begin(), names.end(), [](const QString& a, const QString& b) {
      return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
  };
  // Two of these by their codes: a_b before aB is in order because _ is 95 and the folded b is 98,
  // while an unfolded B, 66, would say the opposite. Zither before apple is right in bytes (90,
  // 97) but wrong once Z folds to z, 122.
  const std::vector<QStringList> cases = {
      {},
      {"lamp"},
      {"apple", "Banana", "banana", "cherry"},  // ties of case keep their places
      {"Zither", "apple"},                      // byte order, not the sort's
      {"apple", "Zither"},
      {"lamp", "lamp post", "Lamp"},
      {"a_b", "aB"},  // '_' sorts before letters only once they fold to lower case
      {"aB", "a_b"},
      {"[x", "Ax"},
      {"Ax", "[x"},
      {"Éclair", "eclair"},
      {"eclair", "Éclair", "f"},
      {"straße", "STRASSE"},
      {"ǅemal", "džemal", "Džemal"},
      {"\xF0\x9F\x8E\xB8 guitar", "guitar"},
  };
  for (const QStringList& names : cases) {
    SCOPED_TRACE(names.join(" | ").toStdString());
    const AssetListRows rows = rowsNamed(names);
    EXPECT_EQ(rows.inCaseInsensitiveOrder(kItemColumn), sortWouldKeep(names));
    // The order of the cost column is not tracked, so the answer is unknown rather than false.
    EXPECT_EQ(rows.inCaseInsensitiveOrder(kCostColumn), std::nullopt);
  }
  // Every pair of short names over letters of both cases, signs, digits and a few past ASCII.
  const QString letters = QStringLiteral("aAzZ_[`{09 .\u00e9\u00c9\u00df\u0130\u212a\u017f");
  std::mt19937 rng(5);
  const auto name = [&] {
    QString n;
    // The counter starts at 0 to 3 and runs down through 0, which gives one to four letters and
    // never an empty name.
    for (int i = static_cast<int>(rng() % 4); i >= 0; --i) n += letters.at(static_cast<qsizetype>(rng() % letters.size()));
    return n;
  };
  for (int i = 0; i < 20000; ++i) {
    const QStringList pair = {name(), name()};
    ASSERT_EQ(rowsNamed(pair).inCaseInsensitiveOrder(kItemColumn), sortWouldKeep(pair)) << pair.join(" | ").toStdString();
  }
  // Rows taken out of order by a change or emptied are told anew.
  AssetListRows rows = rowsNamed({"apple", "cherry"});
  const AssetListRows added = rowsNamed({"Banana"});
  // At index 2 the rows read apple, cherry, Banana, out of order; at index 1 they read apple,
  // Banana, cherry, in order. Both calls start from the same rows, so changed must return a new
  // set and leave its source as it was.
  EXPECT_EQ(rows.changed(-1, added, 2).inCaseInsensitiveOrder(kItemColumn), false);
  EXPECT_EQ(rows.changed(-1, added, 1).inCaseInsensitiveOrder(kItemColumn), true);
  rows = rowsNamed({"pear", "apple"});
  // pear before apple had settled the answer as false; clear must forget that, or the single fig
  // would inherit it.
  rows.clear();
  rows.append({"fig", QString(), QString(), "1"});
  EXPECT_EQ(rows.inCaseInsensitiveOrder(kItemColumn), true);
}
