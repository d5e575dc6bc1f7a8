// A list box showing rows of a source: a user's cell edit and rows added at the end must
// keep the rows in the source (a large list is not copied into text objects), and the list
// must show what it would show had the rows been its own.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/Controls.h"
#include "support/ListRows.h"

namespace {

using listrows::rows;
using listrows::shown;

// As the cell editor stores its text.
void editAsUser(platform::ListBox& list, int row, int column, const QString& text) {
  ASSERT_TRUE(list.model()->setData(list.model()->index(row, column), text, Qt::EditRole));
}

}  // namespace

TEST(ListBoxSourceEdits, AUserEditStaysBesideTheSourceAndFollowsItsRow) {
  platform::ListBox list;
  list.setColumnCount(2);
  auto source = rows({{"pear", "3"}, {"Apple", "1"}, {"fig", "2"}});
  list.setSourceRows(source);
  list.setSortedColumn(0);
  list.sort();  // Apple fig pear
  QSignalSpy actions(&list, &platform::ListBox::cellAction);

  editAsUser(list, 2, 1, "three");  // pear
  EXPECT_EQ(list.listModel()->source(), source.get());
  EXPECT_EQ(actions.count(), 1);
  EXPECT_EQ(shown(list), (std::vector<QStringList>{{"Apple", "1"}, {"fig", "2"}, {"pear", "three"}}));
  ASSERT_NE(list.listModel()->editedCell(2, 1), nullptr);
  EXPECT_EQ(*list.listModel()->editedCell(2, 1), "three");
  EXPECT_EQ(list.listModel()->editedCell(2, 0), nullptr);

  // A sort reads the edited text, and the edit moves with its row.
  list.setSortedColumn(1);
  list.sort();  // 1 2 three
  editAsUser(list, 0, 0, "apple");
  EXPECT_EQ(shown(list), (std::vector<QStringList>{{"apple", "1"}, {"fig", "2"}, {"pear", "three"}}));
  list.setSortedColumn(0);
  list.setColumnSortDirection(0, Qt::DescendingOrder);
  list.sort();
  EXPECT_EQ(shown(list), (std::vector<QStringList>{{"pear", "three"}, {"fig", "2"}, {"apple", "1"}}));

  // An edit by code turns the rows into own rows, with the user's edits.
  list.setCell(1, 1, "two");
  EXPECT_EQ(list.listModel()->source(), nullptr);
  EXPECT_EQ(shown(list), (std::vector<QStringList>{{"pear", "three"}, {"fig", "two"}, {"apple", "1"}}));

  // A new source shows its own rows, none of the old edits.
  list.setSourceRows(source);
  editAsUser(list, 0, 0, "x");
  list.setSourceRows(rows({{"pear", "3"}}));
  EXPECT_EQ(shown(list), (std::vector<QStringList>{{"pear", "3"}}));
  EXPECT_EQ(list.listModel()->editedCell(0, 0), nullptr);
}

TEST(ListBoxSourceEdits, AppendedSourceRowsGoBelowTheRowsShownAndKeepTheirEditsAndSelection) {
  const std::vector<QStringList> first = {{"b", "2"}, {"c", "1"}, {"a", "3"}};
  const std::vector<QStringList> more = {{"b", "2"}, {"c", "1"}, {"a", "3"}, {"z", "0"}, {"y", "9"}};
  platform::ListBox list;
  list.setColumnCount(2);

  list.appendSourceRows(rows(first));  // an empty list shows the source
  EXPECT_NE(list.listModel()->source(), nullptr);
  list.setSortedColumn(1);
  list.sort();  // c b a
  editAsUser(list, 1, 0, "B");
  list.setListIndex(2);
  QSignalSpy changes(&list, &platform::ListBox::Change);
  QSignalSpy resets(list.model(), &QAbstractItemModel::modelReset);
  QSignalSpy inserts(list.model(), &QAbstractItemModel::rowsInserted);

  auto next = rows(more);
  list.appendSourceRows(next);
  EXPECT_EQ(list.listModel()->source(), next.get());
  EXPECT_EQ(shown(list),
            (std::vector<QStringList>{{"c", "1"}, {"B", "2"}, {"a", "3"}, {"z", "0"}, {"y", "9"}}));
  EXPECT_EQ(list.listIndex(), 2);
  EXPECT_EQ(list.lastIndex(), 4);
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(inserts.count(), 1);

  // Over own rows, every row of the source is added below them.
  platform::ListBox own;
  own.setColumnCount(2);
  own.addRows({{"own", "1"}});
  own.appendSourceRows(rows({{"x", "7"}, {"w", "8"}}));
  EXPECT_EQ(shown(own), (std::vector<QStringList>{{"own", "1"}, {"x", "7"}, {"w", "8"}}));
}
