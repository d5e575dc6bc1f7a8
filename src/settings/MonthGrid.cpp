/*
 * Turns a month index into a calendar page and a clicked cell into date text. openingMonthIndex
 * reads the field's text, or takes today's date, and yields an index between 0 and kMaxMonthIndex;
 * monthGrid lays that month out, and dayClickText reads a cell of the result. The text a click
 * produces has a form that parsePurchaseDate reads back, so the picker can reopen on the month it
 * wrote. Nothing here keeps state beyond constant tables and patterns.
 */
#include "settings/MonthGrid.h"

#include <QRegularExpression>
#include <algorithm>

namespace settings {

const std::array<QString, 13>& pickerMonthNames() {
  static const std::array<QString, 13> names = {
      QString(),
      QStringLiteral("January"),
      QStringLiteral("February"),
      QStringLiteral("March"),
      QStringLiteral("April"),
      QStringLiteral("May"),
      QStringLiteral("June"),
      QStringLiteral("July"),
      QStringLiteral("August"),
      QStringLiteral("September"),
      QStringLiteral("October"),
      QStringLiteral("November"),
      QStringLiteral("December"),
  };
  return names;
}

// March 2015 gives 35 * 12 + 2 = 422; monthGrid reverses this with 422 / 12 = 35 and 422 % 12 + 1
// = 3.
int monthIndexOf(int year, int month) { return (year - kFirstPickerYear) * 12 + (month - 1); }

int clampMonthIndex(int index) { return std::clamp(index, 0, kMaxMonthIndex); }

int clampedMonthIndex(const QDate& date) {
  if (!date.isValid()) return 0;
  return clampMonthIndex(monthIndexOf(date.year(), date.month()));
}

int dayCellLeft(int cell) { return 31 + kCellPitch * (cell % 7); }
int dayCellTop(int cell) { return 64 + kCellPitch * (cell / 7); }
int headingLeft(int heading) { return 31 + kCellPitch * heading; }

QString MonthGrid::cellText(int cell) const {
  // The range test must come first, because the array is indexed without a check of its own.
  if (cell < 0 || cell >= kDayCellCount || days[static_cast<size_t>(cell)] == 0) return {};
  return QString::number(days[static_cast<size_t>(cell)]);
}

MonthGrid monthGrid(int monthIndex) {
  MonthGrid grid;
  grid.monthIndex = clampMonthIndex(monthIndex);
  grid.year = kFirstPickerYear + grid.monthIndex / 12;
  grid.month = grid.monthIndex % 12 + 1;
  grid.caption = pickerMonthNames()[static_cast<size_t>(grid.month)] + QLatin1Char(' ') + QString::number(grid.year);
  const QDate first(grid.year, grid.month, 1);
  // The remainder turns Sunday's 7 into 0 and leaves the other weekdays alone. A 31-day month
  // starting on Saturday fills cells 6 to 36, exactly the last of the 37.
  grid.firstCell = first.dayOfWeek() % 7;  // Qt counts Monday 1 .. Sunday 7
  const int length = first.daysInMonth();
  for (int day = 1; day <= length; ++day) grid.days[static_cast<size_t>(grid.firstCell + day - 1)] = day;
  grid.lastCell = grid.firstCell + length - 1;
  return grid;
}

QString pickedDateText(const QDate& date) {
  return QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year());
}

std::optional<QString> dayClickText(const MonthGrid& grid, int cell) {
  if (cell < 0 || cell >= kDayCellCount) return std::nullopt;
  const int day = grid.days[static_cast<size_t>(cell)];
  if (day == 0) return std::nullopt;
  return pickedDateText(QDate(grid.year, grid.month, day));
}

std::optional<QDate> parsePurchaseDate(const QString& text) {
  // The back reference \2 demands the same separator twice: "3/5/2015" matches, "3/5-2015" does
  // not.
  static const QRegularExpression mdy(QStringLiteral(R"(^(\d{1,2})([/.\-])(\d{1,2})\2(\d{4})$)"));
  static const QRegularExpression iso(QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2})$)"));
  const QString t = text.trimmed();
  QDate date;
  if (const auto m = mdy.match(t); m.hasMatch()) {
    date = QDate(m.captured(4).toInt(), m.captured(1).toInt(), m.captured(3).toInt());
  } else if (const auto m2 = iso.match(t); m2.hasMatch()) {
    date = QDate(m2.captured(1).toInt(), m2.captured(2).toInt(), m2.captured(3).toInt());
  }
  // QDate is invalid both when neither pattern matched and when the numbers name no real day, such
  // as 2/30/2015.
  if (!date.isValid()) return std::nullopt;
  return date;
}

int openingMonthIndex(const QString& fieldText, const QDate& today) {
  const std::optional<QDate> parsed = parsePurchaseDate(fieldText);
  return clampedMonthIndex(parsed ? *parsed : today);
}

}  // namespace settings
