#pragma once
// The date picker for the purchase date: one month as a grid of day numbers under seven
// weekday initials, a scroll bar through the months from January 1980 to January 2030, a
// press on a day writes "M/D/YYYY" into the main window's datePurchased; Cancel writes
// nothing. The grid itself comes from MonthGrid.
#include <QDate>
#include <QString>
#include <array>
#include <functional>

#include "platform/Controls.h"
#include "platform/Window.h"
#include "settings/MonthGrid.h"

class QKeyEvent;

class frmCalendar : public platform::Window {
  Q_OBJECT
 public:
  // A member of the day-cell array, made with its index 0..36.
  class DayCell : public platform::Label {
   public:
    DayCell(int index, QWidget* parent);
  };
  // A member of the weekday-heading array, made with its index 0..6 (Sunday first).
  class WeekdayHeading : public platform::Label {
   public:
    WeekdayHeading(int index, QWidget* parent);
  };

  frmCalendar();

  // ---- Properties ---------------------------------------------------------------------
  std::array<QString, 13> months;  // month names by number; 0 is empty
  QDate now;                       // the date the picker works on

  // ---- Controls -----------------------------------------------------------------------
  platform::PushButton* PushButton2() const { return pushButton2_; }
  platform::GroupBox* GroupBox1() const { return groupBox1_; }
  // Day cell 0..36 and weekday heading 0..6; nullptr outside those.
  platform::Label* StaticText1(int index) const;
  platform::Label* StaticText2(int index) const;
  platform::ScrollBar* ScrollBar1() const { return scrollBar1_; }
  platform::Label* currDateLbl() const { return currDateLbl_; }

  // ---- Handlers -----------------------------------------------------------------------
  void PushButton2_Action();
  bool StaticText1_MouseDown(platform::Label* cell, int x, int y);
  void ScrollBar1_ValueChanged();
  void Event_Open() override;
  // Lays the month of the scroll bar's value into the cells and the group box caption.
  void ShowMonth();

  // Sets the picker to the date of the purchase-date field's text, or to today when the
  // text holds no date, and shows that month (brought into January 1980 .. January 2030).
  void prepare(const QString& fieldText, const QDate& today = QDate::currentDate());
  // Whether a day was picked since the last prepare().
  bool dayPicked() const { return dayPicked_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void CreateControls();
  platform::PushButton* pushButton2_ = nullptr;
  platform::GroupBox* groupBox1_ = nullptr;
  std::array<DayCell*, settings::kDayCellCount> dayCells_{};
  std::array<WeekdayHeading*, 7> headings_{};
  platform::ScrollBar* scrollBar1_ = nullptr;
  platform::Label* currDateLbl_ = nullptr;
  bool dayPicked_ = false;
};

// The one picker, created on first use.
frmCalendar* frmCalendarInstance();

// The calendar button's command: opens the picker modally on the date in the main window's
// datePurchased (today when it holds none) and returns when the user picked a day, which is
// then in datePurchased, or cancelled. True when a day was picked. Marking the asset as
// changed is left to the caller.
bool openDatePicker();

// Replaces the blocking modal show of openDatePicker (tests drive the picker from the
// runner); an empty function restores it.
void setDatePickerModalRunner(std::function<void(frmCalendar*)> runner);
