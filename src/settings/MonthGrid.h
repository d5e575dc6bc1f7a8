#pragma once
// The date picker's month grid without its window: the month index of the scroll bar,
// which day stands in which of the 37 cells, and the date texts read and written.
#include <QDate>
#include <QString>
#include <array>
#include <optional>

namespace settings {

inline constexpr int kFirstPickerYear = 1980;
inline constexpr int kMaxMonthIndex = 600;  // January 2030
inline constexpr int kDayCellCount = 37;    // six rows; the last row has two cells
inline constexpr int kCellPitch = 20;       // a cell is 20 x 20 and cells touch

// Month names by month number; index 0 is empty.
const std::array<QString, 13>& pickerMonthNames();

// (year - 1980) * 12 + month - 1, not clamped.
int monthIndexOf(int year, int month);
// The month index of a date, brought into 0 .. 600 (January 1980 .. January 2030).
int clampedMonthIndex(const QDate& date);
int clampMonthIndex(int index);

// Left and top of day cell i (0..36) and of weekday heading j (0..6), in window units.
int dayCellLeft(int cell);
int dayCellTop(int cell);
int headingLeft(int heading);
inline constexpr int kHeadingTop = 44;

struct MonthGrid {
  int monthIndex = 0;  // after clamping
  int year = kFirstPickerYear;
  int month = 1;
  QString caption;             // "March 2015"
  int firstCell = 0;           // the cell of day 1: the weekday of the 1st, Sunday 0
  int lastCell = 0;            // the cell of the month's last day
  std::array<int, kDayCellCount> days{};  // the day in each cell, 0 for a blank cell

  QString cellText(int cell) const;  // "" for a blank cell or an index out of range
};

// Lays out the month of the given index (clamped to 0 .. 600).
MonthGrid monthGrid(int monthIndex);

// The text written into the purchase-date field for a click on a cell of the grid:
// "M/D/YYYY" without leading zeros, or nothing for a blank cell.
std::optional<QString> dayClickText(const MonthGrid& grid, int cell);
QString pickedDateText(const QDate& date);

// Reads the purchase-date field: "M/D/YYYY" (the form the picker writes, one or two
// digits for month and day, also with "-" or "."), or "YYYY-MM-DD". Surrounding blanks
// are ignored. Nothing for an empty, partial or impossible date.
std::optional<QDate> parsePurchaseDate(const QString& text);

// The month the picker opens on for the field's text: the field's date when it parses,
// otherwise today; clamped to the picker's range.
int openingMonthIndex(const QString& fieldText, const QDate& today);

}  // namespace settings
