/*
 * Turns typed cost and date cells into ranked keys and sorts row indexes by them, leaving the
 * cells alone. Cells that cannot be read as a number or date still get a place, after the readable
 * ones.
 */
#include "assets/SortKeys.h"

#include <QChar>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "settings/MonthGrid.h"

namespace assets {

bool SortKey::operator<(const SortKey& other) const {
  if (rank != other.rank) return rank < other.rank;
  switch (rank) {
    case Empty: return false;
    case Value: return value < other.value;
    case Text: return QString::compare(text, other.text, Qt::CaseInsensitive) < 0;
  }
  return false;
}

SortKey costSortKey(const QString& cell) {
  QString cleaned;
  cleaned.reserve(cell.size());
  for (const QChar c : cell)
    if (c != QLatin1Char('$') && c != QLatin1Char(',') && !c.isSpace()) cleaned += c;
  if (cleaned.isEmpty()) return {};
  bool ok = false;
  // The C locale takes the point as decimal sign whatever the user's regional settings are.
  const double value = QLocale::c().toDouble(cleaned, &ok);
  // "nan" and "inf" read as numbers but order nothing.
  if (ok && std::isfinite(value)) return {SortKey::Value, value, {}};
  // Keeps the cell as typed, not the cleaned text, so the order matches what is shown.
  return {SortKey::Text, 0, cell};
}

SortKey dateSortKey(const QString& cell) {
  if (cell.trimmed().isEmpty()) return {};
  if (const std::optional<QDate> date = settings::parsePurchaseDate(cell))
    return {SortKey::Value, static_cast<double>(date->toJulianDay()), {}};
  return {SortKey::Text, 0, cell};
}

std::vector<int> sortedRowOrder(const QStringList& cells, SortBy by) {
  std::vector<SortKey> keys;
  keys.reserve(static_cast<size_t>(cells.size()));
  for (const QString& cell : cells) keys.push_back(by == SortBy::Cost ? costSortKey(cell) : dateSortKey(cell));
  std::vector<int> order(keys.size());
  std::iota(order.begin(), order.end(), 0);
  // Indexes move while keys stay put: costs "$20", "" and "5" give the order 1, 2, 0.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)]; });
  return order;
}

}  // namespace assets
