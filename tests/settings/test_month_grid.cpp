/*
 * Checks the arithmetic of the month picker without opening a window. A month is a single index
 * counted from January 1980, monthGrid turns the index into a caption and numbered day cells, and
 * dayClickText turns a cell of that grid into the date text for the field. The way back runs
 * through parsePurchaseDate and openingMonthIndex, which choose the month to show from the field's
 * text or from today. Indexes and dates outside the range are drawn to its nearest end.
 */
#include <gtest/gtest.h>

#include "settings/MonthGrid.h"

namespace {

using settings::monthGrid;

// The first cell is the weekday of the first, with Sunday as 0, and the last is first + days - 1.
// January 1980 began on a Tuesday: cell 2, and 2 + 31 - 1 = 32. A 31-day month starting on a
// Saturday needs the most cells, 6 + 31 - 1 = 36.
TEST(MonthGrid, LaysEachMonthFromTheWeekdayOfItsFirst) {
  struct Case { int year, month; const char* caption; int first, last; };
  const Case cases[] = {
      {1980, 1, "January 1980", 2, 32},     // the first month the picker shows
      {2030, 1, "January 2030", 2, 32},     // the last
      {1999, 12, "December 1999", 3, 33},
      {2000, 1, "January 2000", 6, 36},
      {2022, 1, "January 2022", 6, 36},     // every cell used
      {2015, 2, "February 2015", 0, 27},    // four full rows
      {2004, 2, "February 2004", 0, 28},    // leap year
      {2000, 2, "February 2000", 2, 30},
      {2015, 3, "March 2015", 0, 30},
      {2021, 4, "April 2021", 4, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const int index = settings::monthIndexOf(c.year, c.month);
    const auto grid = monthGrid(index);
    EXPECT_EQ(grid.monthIndex, index);
    EXPECT_EQ(grid.year, c.year);
    EXPECT_EQ(grid.month, c.month);
    EXPECT_EQ(grid.caption, QString::fromLatin1(c.caption));
    EXPECT_EQ(grid.firstCell, c.first);
    EXPECT_EQ(grid.lastCell, c.last);
    for (int cell = 0; cell < settings::kDayCellCount; ++cell) {
      const bool numbered = cell >= c.first && cell <= c.last;
      // A 0 marks a blank cell, whose text is empty.
      EXPECT_EQ(grid.days[cell], numbered ? cell - c.first + 1 : 0) << "cell " << cell;
      EXPECT_EQ(grid.cellText(cell), numbered ? QString::number(cell - c.first + 1) : QString()) << "cell " << cell;
    }
  }
}

// The index is (year - 1980) * 12 + month - 1, so December 1999 gives 19 * 12 + 11 = 239.
TEST(MonthGrid, MonthIndexRunsFromJanuary1980ToJanuary2030) {
  EXPECT_EQ(settings::monthIndexOf(1980, 1), 0);
  EXPECT_EQ(settings::monthIndexOf(1999, 12), 239);
  EXPECT_EQ(settings::monthIndexOf(2000, 1), 240);
  EXPECT_EQ(settings::monthIndexOf(2030, 1), 600);

  EXPECT_EQ(monthGrid(-1).monthIndex, 0);
  EXPECT_EQ(monthGrid(-1).caption, "January 1980");
  EXPECT_EQ(monthGrid(601).monthIndex, 600);
  EXPECT_EQ(monthGrid(100000).caption, "January 2030");

  EXPECT_EQ(settings::clampedMonthIndex(QDate(1975, 6, 1)), 0);
  EXPECT_EQ(settings::clampedMonthIndex(QDate(2030, 12, 31)), 600);
  EXPECT_EQ(settings::clampedMonthIndex(QDate(2015, 3, 5)), 422);
}

TEST(MonthGrid, CellsTouchInSixRowsUnderTheHeadings) {
  using namespace settings;
  // Cells are 20 units apart both ways: left is 31 + 20 * (cell % 7) and top is 64 + 20 * (cell /
  // 7). Cell 36 falls in column 1 of row 5, at 51 and 164.
  EXPECT_EQ(dayCellLeft(0), 31);   EXPECT_EQ(dayCellTop(0), 64);
  EXPECT_EQ(dayCellLeft(6), 151);  EXPECT_EQ(dayCellTop(6), 64);
  EXPECT_EQ(dayCellLeft(7), 31);   EXPECT_EQ(dayCellTop(7), 84);
  EXPECT_EQ(dayCellLeft(35), 31);  EXPECT_EQ(dayCellTop(35), 164);
  EXPECT_EQ(dayCellLeft(36), 51);  EXPECT_EQ(dayCellTop(36), 164);
  for (int j = 0; j < 7; ++j) EXPECT_EQ(headingLeft(j), dayCellLeft(j));
}

TEST(MonthGrid, DayClickWritesMonthDayYearWithoutLeadingZeros) {
  const auto march2015 = monthGrid(settings::monthIndexOf(2015, 3));
  // The first stands in firstCell, so four cells further on is the fifth.
  EXPECT_EQ(settings::dayClickText(march2015, march2015.firstCell + 4), QStringLiteral("3/5/2015"));

  const auto dec1999 = monthGrid(239);
  EXPECT_EQ(settings::dayClickText(dec1999, 33), QStringLiteral("12/31/1999"));
  EXPECT_EQ(settings::dayClickText(dec1999, 3), QStringLiteral("12/1/1999"));

  // Blank cells before the first and after the last day, and cells that do not exist.
  EXPECT_FALSE(settings::dayClickText(dec1999, 2).has_value());
  EXPECT_FALSE(settings::dayClickText(dec1999, 34).has_value());
  EXPECT_FALSE(settings::dayClickText(dec1999, -1).has_value());
  EXPECT_FALSE(settings::dayClickText(dec1999, 37).has_value());
}

// Slashes or dashes are accepted with the month first, dashes also with the year first, and blanks
// around the text are ignored. Mixed separators, a missing year and days that do not exist give no
// date; 2/29/2015 does not roll over into March.
TEST(MonthGrid, ReadsTheDateTextsOfThePurchaseDateField) {
  struct Case { const char* text; QDate date; };
  const Case cases[] = {
      {"12/31/1999", QDate(1999, 12, 31)},
      {"3/5/2015", QDate(2015, 3, 5)},
      {" 03/05/2015 ", QDate(2015, 3, 5)},
      {"3-5-2015", QDate(2015, 3, 5)},
      {"2015-03-05", QDate(2015, 3, 5)},
      {"2/29/2004", QDate(2004, 2, 29)},
      {"", QDate()},
      {"soon", QDate()},
      {"2/29/2015", QDate()},
      {"13/1/2015", QDate()},
      {"3/5", QDate()},
      {"3/5-2015", QDate()},
  };
  for (const Case& c : cases) {
    const auto parsed = settings::parsePurchaseDate(QString::fromLatin1(c.text));
    if (c.date.isValid()) {
      // Must stop the test here, because the next line dereferences the optional.
      ASSERT_TRUE(parsed.has_value()) << c.text;
      EXPECT_EQ(*parsed, c.date) << c.text;
    } else {
      EXPECT_FALSE(parsed.has_value()) << c.text;
    }
  }
}

TEST(MonthGrid, OpensOnTheFieldsMonthOrTodayWithinRange) {
  // Today is passed in, so the results do not depend on the clock.
  const QDate today(2026, 12, 12);
  EXPECT_EQ(settings::openingMonthIndex("12/31/1999", today), 239);
  EXPECT_EQ(settings::openingMonthIndex("", today), settings::monthIndexOf(2026, 12));
  EXPECT_EQ(settings::openingMonthIndex("not a date", today), settings::monthIndexOf(2026, 12));
  EXPECT_EQ(settings::openingMonthIndex("1/1/1975", today), 0);
  EXPECT_EQ(settings::openingMonthIndex("6/1/2031", today), 600);
  // Today's date is held to the range as well.
  EXPECT_EQ(settings::openingMonthIndex("", QDate(2040, 1, 1)), 600);

  // A date out of range opens on the nearest month, and a click writes that month's day.
  const auto grid = monthGrid(settings::openingMonthIndex("6/1/2031", today));
  EXPECT_EQ(settings::dayClickText(grid, grid.firstCell + 14), QStringLiteral("1/15/2030"));

  // What the picker writes opens the picker on the same month again.
  const auto dec = monthGrid(239);
  // Cell 20 is day 20 - 3 + 1 = 18, written as 12/18/1999.
  EXPECT_EQ(settings::openingMonthIndex(*settings::dayClickText(dec, 20), today), 239);
}

}  // namespace
