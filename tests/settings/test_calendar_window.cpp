/*
 * Drives the date picker as a user would and checks the month it lays out and the date it writes
 * into the purchase date field of the main window. openDatePicker starts from the text in that
 * field, then hands the window to the runner set by setDatePickerModalRunner, which plays the
 * user's part in place of a modal loop. It returns true after a day click and false after Cancel.
 * The runner must therefore be set before each opening. Both windows are shared instances, so they
 * are destroyed after each test.
 */
#include <QCoreApplication>
#include <QDate>
#include <QTest>
#include <gtest/gtest.h>

#include "app/Module1.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "settings/frmCalendar.h"

namespace {

class CalendarTest : public ::testing::Test {
 protected:
  void SetUp() override { Module1::initModule(); }
  // The runner is reset and both windows are dropped, so no month, field text or callback reaches
  // the next test.
  void TearDown() override {
    setDatePickerModalRunner({});
    platform::destroyInstance<frmCalendar>();
    platform::destroyInstance<AssetDef>();
    // Deferred deletions normally wait for an event loop, and none runs between tests, so they are
    // carried out here before the module state is reset.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Module1::initModule();
  }

  static QString field() { return AssetDefInstance()->datePurchased()->text(); }
  static void setField(const QString& text) { AssetDefInstance()->datePurchased()->setText(text); }
  // The cell that shows day, or -1.
  static int cellOf(frmCalendar* w, int day) {
    // The grid has 37 cells: a month starts at cell 6 at the latest and has at most 31 days. Whole
    // texts are compared, so day 1 does not match 10.
    for (int i = 0; i < 37; ++i)
      if (w->StaticText1(i)->text() == QString::number(day)) return i;
    return -1;
  }
  static void clickDay(frmCalendar* w, int day) {
    const int cell = cellOf(w, day);
    // A failed ASSERT leaves only clickDay, not the runner that called it, and it needs a function
    // returning void.
    ASSERT_GE(cell, 0) << "day " << day;
    QTest::mouseClick(w->StaticText1(cell), Qt::LeftButton);
  }

  // As a member it is built before SetUp and destroyed after TearDown, so it covers the whole
  // test.
  platform::FakeDialogs dialogs_;
};

// The bar counts months from January 1980: December 1999 is 19 * 12 + 11 = 239. Weeks start on
// Sunday, so that month, whose first is a Wednesday, begins at cell 3 and ends at 3 + 30 = 33.
TEST_F(CalendarTest, MonthsAreLaidFromTheWeekdayOfTheFirst) {
  struct Case {
    const char* field;
    int value;
    const char* caption;
    int firstCell, lastCell, lastDay;
  } cases[] = {
      {"12/31/1999", 239, "December 1999", 3, 33, 31},
      {"2/14/2015", 421, "February 2015", 0, 27, 28},
      {"2/1/2004", 289, "February 2004", 0, 28, 29},
      {"1/9/2022", 504, "January 2022", 6, 36, 31},
      {"1/1/1980", 0, "January 1980", 2, 32, 31},
      {"1/31/2030", 600, "January 2030", 2, 32, 31},
      {"7/4/1975", 0, "January 1980", 2, 32, 31},    // before the range: its first month
      {"5/5/2044", 600, "January 2030", 2, 32, 31},  // after it: the last
  };
  frmCalendar* w = frmCalendarInstance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // One window serves all cases, so numbers left from the month before would show. January 2022
    // reaches cell 36, and January 1980 after it must empty cells 33 to 36.
    w->prepare(c.field);
    EXPECT_EQ(w->ScrollBar1()->value(), c.value);
    EXPECT_EQ(w->GroupBox1()->caption(), c.caption);
    EXPECT_EQ(w->StaticText1(c.firstCell)->text(), "1");
    EXPECT_EQ(w->StaticText1(c.lastCell)->text(), QString::number(c.lastDay));
    if (c.firstCell > 0) {
      EXPECT_EQ(w->StaticText1(c.firstCell - 1)->text(), "");
    }
    if (c.lastCell < 36) {
      EXPECT_EQ(w->StaticText1(c.lastCell + 1)->text(), "");
    }
    // The checks above look only at the cells next to the month; this count finds stray numbers
    // anywhere.
    int numbered = 0;
    for (int i = 0; i < 37; ++i) numbered += w->StaticText1(i)->text().isEmpty() ? 0 : 1;
    EXPECT_EQ(numbered, c.lastDay);
  }
}

TEST_F(CalendarTest, WindowFollowsTheDesign) {
  frmCalendar* w = frmCalendarInstance();
  EXPECT_EQ(w->title(), "Select Date");
  EXPECT_EQ(w->contentWidth(), 203);
  EXPECT_EQ(w->contentHeight(), 257);
  EXPECT_FALSE(w->isVisible());
  // Entry 0 is empty so that a month number from 1 to 12 can be the index.
  EXPECT_EQ(w->months[0], "");
  EXPECT_EQ(w->months[12], "December");
  EXPECT_EQ(platform::windowGeometry(w->StaticText1(0)), QRect(31, 64, 20, 20));
  // Cell 36 is in column 1 of row 5, with seven cells of 20 pixels to a row: 31 + 20 = 51 and 64 +
  // 100 = 164.
  EXPECT_EQ(platform::windowGeometry(w->StaticText1(36)), QRect(51, 164, 20, 20));
  EXPECT_EQ(platform::windowGeometry(w->StaticText2(6)), QRect(151, 44, 20, 20));
  EXPECT_EQ(w->StaticText1(36)->index(), 36);
  EXPECT_EQ(w->StaticText1(37), nullptr);
  EXPECT_TRUE(w->StaticText2(0)->bold());
  EXPECT_FALSE(w->StaticText1(0)->bold());
  // The window is not shown, so isVisible would be false for any child; isVisibleTo tells whether
  // the label itself is hidden.
  EXPECT_FALSE(w->currDateLbl()->isVisibleTo(w));
  EXPECT_EQ(w->ScrollBar1()->minimum(), 0);
  EXPECT_EQ(w->ScrollBar1()->maximum(), 600);
  EXPECT_EQ(w->ScrollBar1()->pageStep(), 20);

  // Open shows the current month.
  const QDate today = QDate::currentDate();
  EXPECT_EQ(w->ScrollBar1()->value(), (today.year() - 1980) * 12 + today.month() - 1);

  // One step right from December 1999 is January 2000.
  w->prepare("12/31/1999");
  w->ScrollBar1()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(w->ScrollBar1()->value(), 240);
  EXPECT_EQ(w->GroupBox1()->caption(), "January 2000");
}

TEST_F(CalendarTest, DayClickWritesMonthDayYearAndCancelWritesNothing) {
  setField("12/31/1999");
  setDatePickerModalRunner([](frmCalendar* w) {
    w->Show();
    clickDay(w, 31);
  });
  EXPECT_TRUE(openDatePicker());
  EXPECT_EQ(field(), "12/31/1999");
  EXPECT_FALSE(frmCalendarInstance()->isVisible());

  // Scroll to March 2015 and pick the 5th: no leading zeros.
  setDatePickerModalRunner([](frmCalendar* w) {
    // 422 is 35 * 12 + 2, March 2015. The date written must follow the month on show, not the
    // December 1999 still in the field.
    w->ScrollBar1()->setValue(422);
    clickDay(w, 5);
  });
  EXPECT_TRUE(openDatePicker());
  EXPECT_EQ(field(), "3/5/2015");
  EXPECT_EQ(frmCalendarInstance()->currDateLbl()->text(), "3/5/2015");

  // A blank cell does nothing; Cancel leaves the field as it was.
  setDatePickerModalRunner([](frmCalendar* w) {
    w->Show();
    // March 2015 fills cells 0 to 30.
    EXPECT_EQ(w->StaticText1(31)->text(), "");
    QTest::mouseClick(w->StaticText1(31), Qt::LeftButton);
    QTest::mouseClick(w->StaticText1(36), Qt::LeftButton);
    QTest::mouseClick(w->StaticText2(0), Qt::LeftButton);
    // None of the three clicks, on two blank cells and a weekday heading, may close the window.
    EXPECT_TRUE(w->isVisible());
    w->PushButton2()->click();
  });
  EXPECT_FALSE(openDatePicker());
  EXPECT_EQ(field(), "3/5/2015");

  // The cancel key presses Cancel.
  setDatePickerModalRunner([](frmCalendar* w) {
    w->Show();
    QTest::keyClick(w, Qt::Key_Escape);
  });
  EXPECT_FALSE(openDatePicker());
  EXPECT_FALSE(frmCalendarInstance()->isVisible());
  EXPECT_EQ(field(), "3/5/2015");
}

TEST_F(CalendarTest, OpensOnTodayWithoutADateAndOnTheShownMonthWhenClamped) {
  const QDate today = QDate::currentDate();
  setField("");
  // Day 15 exists in every month, so the test works on any date.
  setDatePickerModalRunner([](frmCalendar* w) { clickDay(w, 15); });
  openDatePicker();
  EXPECT_EQ(field(), QStringLiteral("%1/15/%2").arg(today.month()).arg(today.year()));

  // The picker already shows January 1980; a date before it still writes a day of that month.
  frmCalendarInstance()->ScrollBar1()->setValue(0);
  setField("6/30/1975");
  setDatePickerModalRunner([](frmCalendar* w) { clickDay(w, 2); });
  openDatePicker();
  EXPECT_EQ(field(), "1/2/1980");
}

TEST_F(CalendarTest, DayClickMarksNothingAsChanged) {
  AssetDef* main = AssetDefInstance();
  // Both marks are cleared first, so whatever is found afterwards came from the picker writing the
  // field.
  main->bChangesMade = false;
  main->fldLastChanged.clear();
  setDatePickerModalRunner([](frmCalendar* w) { clickDay(w, 1); });
  openDatePicker();
  EXPECT_FALSE(main->bChangesMade);
  EXPECT_TRUE(main->fldLastChanged.isEmpty());
}

}  // namespace
