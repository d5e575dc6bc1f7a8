// A list box showing rows kept in a source of their own: reads, sorting, editing, and a
// change of one row in place that must leave the list as a fresh fill with the new rows.
#include <QHeaderView>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/Controls.h"
#include "support/ListRows.h"

namespace {

using listrows::rows;
using listrows::shown;

TEST(ListBoxSource, ShowsSortsAndEditsRowsOfASource) {
  platform::ListBox list;
  list.setColumnCount(2);
  list.setSourceRows(rows({{"pear", "3"}, {"Apple", "1"}, {"fig", "2"}}));
  EXPECT_EQ(list.rowCount(), 3);
  EXPECT_EQ(list.cell(1, 0), "Apple");
  EXPECT_EQ(list.cell(5, 0), "");
  EXPECT_EQ(list.rowTag(0), "");

  list.setListIndex(2);  // "fig"
  list.setSortedColumn(0);
  list.sort();  // case-insensitive text order; the selection moves with its row
  EXPECT_EQ(shown(list), (std::vector<QStringList>{{"Apple", "1"}, {"fig", "2"}, {"pear", "3"}}));
  EXPECT_EQ(list.listIndex(), 1);

  // An edit by code turns the rows into the list's own, in the order shown.
  list.setCell(0, 1, "one");
  list.addRow({"kiwi", "4"}, "tag");
  list.setListIndex(3);
  EXPECT_EQ(shown(list), (std::vector<QStringList>{{"Apple", "one"}, {"fig", "2"}, {"pear", "3"}, {"kiwi", "4"}}));
  EXPECT_EQ(list.rowTag(3), "tag");

  list.deleteAllRows();
  EXPECT_EQ(list.rowCount(), 0);
}

// One row taken out and/or one put in, with the rows shown in a sorted order before: the
// list afterwards holds next's rows in next's order, like a fresh fill, the selected row
// follows its row, and the views are told of the change without a reset.
TEST(ListBoxSource, AChangeOfOneRowInPlaceEqualsAFreshFill) {
  const std::vector<QStringList> before = {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}};
  struct Case {
    const char* name;
    int removed, inserted;
    std::vector<QStringList> next;
    int selectedBefore;  // in the sorted order shown before the change
    int selectedAfter;
  };
  const std::vector<Case> cases = {
      {"a row moves down", 1, 3, {{"a", "1"}, {"c", "3"}, {"d", "4"}, {"x", "2"}, {"e", "5"}}, 1 /* d */, 2},
      {"a row moves up", 3, 0, {{"0", "4"}, {"a", "1"}, {"b", "2"}, {"c", "3"}, {"e", "5"}}, 0 /* e */, 4},
      {"a row is only inserted", -1, 5, {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}, {"f", "6"}}, 2,
       2},
      {"a row is only removed", 4, -1, {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}, 4 /* a */, 0},
      {"the selected row is removed", 2, -1, {{"a", "1"}, {"b", "2"}, {"d", "4"}, {"e", "5"}}, 2 /* c */, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ListBox list;
    list.setColumnCount(2);
    list.setSourceRows(rows(before));
    list.setSortedColumn(0);
    list.setColumnSortDirection(0, Qt::DescendingOrder);
    list.sort();  // e d c b a
    list.setListIndex(c.selectedBefore);
    QSignalSpy changes(&list, &platform::ListBox::Change);
    QSignalSpy resets(list.model(), &QAbstractItemModel::modelReset);

    list.replaceSourceRow(rows(c.next), c.removed, c.inserted);

    EXPECT_EQ(shown(list), c.next);
    EXPECT_EQ(list.listIndex(), c.selectedAfter);
    EXPECT_EQ(changes.count(), c.selectedAfter < 0 ? 1 : 0);
    EXPECT_EQ(resets.count(), 0);
    const QModelIndexList selected = list.selectionModel()->selectedRows();
    EXPECT_EQ(selected.isEmpty() ? -1 : selected.first().row(), c.selectedAfter);
  }
}

// Rows that already stand in the column's case-insensitive order (the asset list comes so
// from its query) keep their order without a relayout of the view; rows out of that order,
// or the other direction, are sorted.
TEST(ListBoxSource, RowsAlreadyInOrderAreNotRelaidOut) {
  struct Case {
    const char* name;
    std::vector<QStringList> rows;
    Qt::SortOrder direction;
    std::vector<QStringList> shown;
    bool relaidOut;
  };
  const std::vector<QStringList> inOrder = {{"apple", "1"}, {"Banana", "2"}, {"banana", "3"}, {"cherry", "4"}};
  const std::vector<Case> cases = {
      {"in order, ties kept", inOrder, Qt::AscendingOrder, inOrder, false},
      {"in byte order only", {{"Banana", "2"}, {"apple", "1"}}, Qt::AscendingOrder, {{"apple", "1"}, {"Banana", "2"}}, true},
      {"the other direction", inOrder, Qt::DescendingOrder,
       {{"cherry", "4"}, {"Banana", "2"}, {"banana", "3"}, {"apple", "1"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ListBox list;
    list.setColumnCount(2);
    list.setHasHeading(true);
    list.setSourceRows(rows(c.rows));
    list.setListIndex(1);
    const QString selected = list.cell(1, 1);
    QSignalSpy relayouts(list.listModel(), &QAbstractItemModel::layoutChanged);
    list.setSortedColumn(0);
    list.setColumnSortDirection(0, c.direction);
    list.sort();
    EXPECT_EQ(shown(list), c.shown);
    EXPECT_EQ(relayouts.count(), c.relaidOut ? 1 : 0);
    EXPECT_EQ(list.cell(list.listIndex(), 1), selected);  // the selection stays on its row
    EXPECT_TRUE(list.header()->isSortIndicatorShown());
    EXPECT_EQ(list.header()->sortIndicatorOrder(), c.direction);
  }
}

// Rows that say how their first column runs, and count the cells read from them.
class KnownOrderRows : public listrows::Rows {
 public:
  KnownOrderRows(std::vector<QStringList> rows, std::optional<bool> inOrder)
      : Rows(std::move(rows)), inOrder_(inOrder) {}
  QString cellText(int row, int column) const override {
    ++reads;
    return Rows::cellText(row, column);
  }
  std::optional<bool> inCaseInsensitiveOrder(int column) const override {
    return column == 0 ? inOrder_ : std::nullopt;
  }
  mutable int reads = 0;

 private:
  std::optional<bool> inOrder_;
};

// A source that worked out, as its rows came, that they stand in the sort's order spares the
// sort reading every cell (the start-up's list of many rows); it is asked only while the
// list shows its rows as they stand, and only for the direction it answers for.
TEST(ListBoxSource, ASortTrustsAnOrderTheSourceWorkedOutOnlyWhileItsRowsStandAsTheyCame) {
  const std::vector<QStringList> inOrder = {{"apple", "1"}, {"Banana", "2"}, {"banana", "3"}, {"cherry", "4"}};
  const std::vector<QStringList> outOfOrder = {{"pear", "1"}, {"Apple", "2"}};
  struct Case {
    const char* name;
    std::vector<QStringList> rows;
    std::optional<bool> claim;
    Qt::SortOrder direction;
    bool editFirstName;  // an edit through the view, kept over the source
    std::vector<QStringList> shown;
    bool readsCells;
  };
  const std::vector<Case> cases = {
      {"known in order", inOrder, true, Qt::AscendingOrder, false, inOrder, false},
      {"known out of order", outOfOrder, false, Qt::AscendingOrder, false, {{"Apple", "2"}, {"pear", "1"}}, true},
      {"not known", inOrder, std::nullopt, Qt::AscendingOrder, false, inOrder, true},
      {"the other direction", inOrder, true, Qt::DescendingOrder, false,
       {{"cherry", "4"}, {"Banana", "2"}, {"banana", "3"}, {"apple", "1"}}, true},
      {"a name edited out of order", inOrder, true, Qt::AscendingOrder, true,
       {{"Banana", "2"}, {"banana", "3"}, {"cherry", "4"}, {"zebra", "1"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ListBox list;
    list.setColumnCount(2);
    auto source = std::make_shared<KnownOrderRows>(c.rows, c.claim);
    list.setSourceRows(source);
    if (c.editFirstName) ASSERT_TRUE(list.model()->setData(list.model()->index(0, 0), "zebra", Qt::EditRole));
    list.setSortedColumn(0);
    list.setColumnSortDirection(0, c.direction);
    source->reads = 0;
    list.sort();
    EXPECT_EQ(source->reads > 0, c.readsCells);
    EXPECT_EQ(shown(list), c.shown);
  }
}

}  // namespace
