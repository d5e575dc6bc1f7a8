// Orders of the cost and date columns, and the new asset's preset from the view filter.
#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "assets/NewAssetPreset.h"
#include "assets/SortKeys.h"

using assets::SortBy;

namespace {

// The cells in the order the sort puts them.
QStringList sorted(const QStringList& cells, SortBy by) {
  QStringList out;
  for (int i : assets::sortedRowOrder(cells, by)) out << cells.at(i);
  return out;
}

TEST(ListSortOrder, CostsSortByValueWithEmptyFirstAndTextLast) {
  const QStringList cells = {"$1,200.50", "45", "", "100", "12.5", "abc", "$1,234,567.00", " 7 ",
                             "0.75", "-3", "nan", "Abc2", "$", "20"};
  // A text sort would put "100" before "12.5" and "20"; "$" alone is as empty as "".
  EXPECT_EQ(sorted(cells, SortBy::Cost),
            QStringList({"", "$", "-3", "0.75", " 7 ", "12.5", "20", "45", "100", "$1,200.50", "$1,234,567.00",
                         "abc", "Abc2", "nan"}));
}

TEST(ListSortOrder, DatesSortByDayWithEmptyFirstAndUnreadableLast) {
  const QStringList cells = {"3/15/2015", "", "2014-12-31", "12/1/2015", "soon", "1/2/2015", "  ",
                             "13/1/2015", "Autumn"};
  // "13/1/2015" has no month 13: it is text, after every date.
  EXPECT_EQ(sorted(cells, SortBy::Date),
            QStringList({"", "  ", "2014-12-31", "1/2/2015", "3/15/2015", "12/1/2015", "13/1/2015", "Autumn",
                         "soon"}));
}

TEST(ListSortOrder, EqualKeysKeepTheirRowsInOrder) {
  EXPECT_EQ(assets::sortedRowOrder({"$5", "5.00", "1", "5"}, SortBy::Cost), (std::vector<int>{2, 0, 1, 3}));
  EXPECT_EQ(assets::sortedRowOrder({"1/2/2015", "2015-01-02", "1.2.2015"}, SortBy::Date),
            (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(assets::sortedRowOrder({}, SortBy::Date).empty());
}

TEST(NewAssetPreset, TakesTheFilteredReferenceOnly) {
  struct Case {
    const char* tag;
    const char* field;  // nullptr: nothing preset
    const char* id;
  };
  const Case cases[] = {
      {"-1", nullptr, nullptr},           // all assets, a heading, the search results row
      {"", nullptr, nullptr},             // no row selected
      {"CATEGORY-7", "catID1", "7"},
      {"POLICY-12", "policyID1", "12"},
      {"LOCATION-3", "locID", "3"},
      {"CATEGORY-", nullptr, nullptr},
      {"LOCATION-3 OR 1=1", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const auto preset = assets::newAssetPreset(QString::fromUtf8(c.tag));
    if (!c.field) {
      EXPECT_FALSE(preset.has_value());
      continue;
    }
    ASSERT_TRUE(preset.has_value());
    EXPECT_EQ(preset->hiddenField, c.field);
    EXPECT_EQ(preset->id, c.id);
  }
}

}  // namespace
