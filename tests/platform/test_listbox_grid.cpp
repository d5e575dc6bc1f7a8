// The list box's vertical grid lines: drawn between the columns of each row when asked.
#include <QImage>
#include <gtest/gtest.h>

#include "platform/Controls.h"

namespace {

QImage renderList(bool grid) {
  platform::ListBox list;
  list.resize(200, 100);
  list.setColumnCount(2);
  list.setColumnWidths("120,80");
  list.setVerticalGridLines(grid);
  list.addRows({{"a", "1"}, {"b", "2"}});
  QImage image(list.viewport()->size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  list.viewport()->render(&image);
  return image;
}

TEST(ListBoxGrid, LinesStandBetweenTheColumnsOfTheRowsOnly) {
  const QImage plain = renderList(false);
  const QImage grid = renderList(true);
  const int x = 119;
  EXPECT_EQ(plain.pixelColor(x, 5), QColor(Qt::white));
  EXPECT_NE(grid.pixelColor(x, 5), QColor(Qt::white));
  EXPECT_NE(grid.pixelColor(x, 25), QColor(Qt::white));
  EXPECT_EQ(grid.pixelColor(x, 90), QColor(Qt::white));  // below the last row
  EXPECT_EQ(grid.pixelColor(60, 5), plain.pixelColor(60, 5));
}

}  // namespace
