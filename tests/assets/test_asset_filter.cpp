/*
 * Checks how an AssetFilter becomes the tail of an SQL query and how a view tag is split into a
 * kind and an id. The tables compare the whole clause text and the bound values, so a change in
 * spacing or parentheses fails as well. Ids from tags appear in the SQL text itself, while search
 * terms appear only as bound values.
 */
#include <gtest/gtest.h>

#include "QtPrinters.h"

#include "assets/AssetFilter.h"

using namespace assets;

namespace {

// One search term fills three placeholders, one for each column searched.
const QString kTerm = QStringLiteral(
    "(tblAssets.cAsset LIKE ? OR tblAssetDetails.cDescription LIKE ? OR tblAssetDetails.cNotes LIKE ?)");

// The term "lamp" gives "%lamp%" three times, matching the placeholders of kTerm in number and
// order.
QVariantList pats(const QString& t) {
  const QString p = "%" + t + "%";
  return {p, p, p};
}

struct ClauseCase {
  const char* label;
  AssetFilter filter;
  QString sql;
  QVariantList params;
};

AssetFilter view(const QString& tag) {
  AssetFilter f;
  f.viewTag = tag;
  return f;
}

// The tag can be set along with the terms, to show that search mode ignores it.
AssetFilter search(const QString& t1, const QString& t2, const QString& conn, const QString& tag = "-1") {
  AssetFilter f;
  f.viewTag = tag;
  f.searchMode = true;
  f.term1 = t1;
  f.term2 = t2;
  f.connective = conn;
  return f;
}

}  // namespace

TEST(AssetFilterClause, BuildsClauseForEveryTagAndSearchCombination) {
  // A tag counts only if its prefix leads and digits alone follow: "CATEGORY-7 OR 1=1" is dropped
  // whole, not cut down to 7, and the list is then unfiltered. In search mode an empty term is
  // left out but a blank one is kept. With both terms empty there is no WHERE at all, even with
  // CATEGORY-7 set.
  const std::vector<ClauseCase> cases = {
      {"all", view("-1"), "ORDER BY cAsset", {}},
      {"no row selected", view(""), "ORDER BY cAsset", {}},
      {"category", view("CATEGORY-7"), "WHERE tblAssets.iCatID=7 ORDER BY cAsset", {}},
      {"policy", view("POLICY-12"), "WHERE tblAssets.iPolicyID=12 ORDER BY cAsset", {}},
      {"location", view("LOCATION-3"), "WHERE tblAssets.iLocID=3 ORDER BY cAsset", {}},
      {"injection in tag", view("CATEGORY-7 OR 1=1"), "ORDER BY cAsset", {}},
      {"quote in tag", view("LOCATION-1'; DROP TABLE tblAssets;--"), "ORDER BY cAsset", {}},
      {"empty id", view("POLICY-"), "ORDER BY cAsset", {}},
      {"unknown prefix", view("OWNER-4"), "ORDER BY cAsset", {}},
      {"prefix not leading", view("xCATEGORY-4"), "ORDER BY cAsset", {}},
      {"one term OR", search("lamp", "", "OR"), "WHERE " + kTerm + " ORDER BY cAsset", pats("lamp")},
      {"second term only", search("", "oak", "AND"), "WHERE " + kTerm + " ORDER BY cAsset", pats("oak")},
      {"two terms AND", search("lamp", "oak", "AND"),
       "WHERE (" + kTerm + " AND " + kTerm + ") ORDER BY cAsset", pats("lamp") + pats("oak")},
      {"two terms OR", search("lamp", "oak", "OR"),
       "WHERE (" + kTerm + " OR " + kTerm + ") ORDER BY cAsset", pats("lamp") + pats("oak")},
      {"odd connective is OR", search("a", "b", "; DELETE"),
       "WHERE (" + kTerm + " OR " + kTerm + ") ORDER BY cAsset", pats("a") + pats("b")},
      {"search ignores view filter", search("lamp", "", "OR", "CATEGORY-7"),
       "WHERE " + kTerm + " ORDER BY cAsset", pats("lamp")},
      {"blank term is a term", search(" ", "", "OR"), "WHERE " + kTerm + " ORDER BY cAsset", pats(" ")},
      {"quote stays a value", search("Bob's", "", "OR"), "WHERE " + kTerm + " ORDER BY cAsset",
       pats("Bob's")},
      {"search with no terms", search("", "", "AND", "CATEGORY-7"), "ORDER BY cAsset", {}},
  };
  for (const ClauseCase& c : cases) {
    const SqlTail tail = buildAssetFilterClause(c.filter);
    EXPECT_EQ(tail.sql, c.sql) << c.label;
    EXPECT_EQ(tail.params, c.params) << c.label;
    // Placeholders and values must agree in number, or the query can't be bound: "lamp" with "oak"
    // gives six of each.
    EXPECT_EQ(tail.sql.count('?'), tail.params.size()) << c.label;
  }
}

TEST(AssetFilterClause, ParsesViewFilterTags) {
  struct Case {
    QString tag;
    ViewKind kind;
    qint64 id;
  };
  // The id 123456789012 doesn't fit in 32 bits, so it fails if parsing narrows it. Prefixes are
  // case-sensitive, and 0 is a valid id.
  const std::vector<Case> cases = {
      {"-1", ViewKind::All, -1},
      {"", ViewKind::All, -1},
      {"CATEGORY-7", ViewKind::Category, 7},
      {"POLICY-123456789012", ViewKind::Policy, 123456789012},
      {"LOCATION-0", ViewKind::Location, 0},
      {"CATEGORY-x", ViewKind::All, -1},
      {"CATEGORY-7x", ViewKind::All, -1},
      {"category-7", ViewKind::All, -1},
  };
  for (const Case& c : cases) {
    const ViewFilter v = parseViewFilterTag(c.tag);
    EXPECT_EQ(v.kind, c.kind) << c.tag.toStdString();
    // For ViewKind::All the id isn't checked; the -1 in those rows only fills the field.
    if (c.kind != ViewKind::All) {
      EXPECT_EQ(v.id, c.id) << c.tag.toStdString();
    }
  }
}
