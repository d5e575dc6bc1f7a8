#pragma once
// Orders for the asset list's "Cost" and "Date Purch" columns. The cells hold what the user
// typed, so the order comes from keys computed beside the cells; the cells themselves are
// never rewritten.
#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace assets {

// Empty cells first, then cells with a value in value order, then the rest by their text.
struct SortKey {
  enum Rank { Empty = 0, Value = 1, Text = 2 };
  Rank rank = Empty;
  double value = 0;  // Value: the cost, or the date's day number
  QString text;      // Text: the cell as shown

  // Strict weak order; equal keys keep their rows' order in a stable sort.
  bool operator<(const SortKey& other) const;
};

// "$", blanks and every "," removed, the rest read as a number ("$1,234.50" -> 1234.5).
SortKey costSortKey(const QString& cell);
// The purchase date as the date picker and the form read it ("M/D/YYYY", "YYYY-MM-DD").
SortKey dateSortKey(const QString& cell);

enum class SortBy { Cost, Date };

// The rows in ascending key order: position i of the result holds the index of the row that
// goes there. Stable.
std::vector<int> sortedRowOrder(const QStringList& cells, SortBy by);

}  // namespace assets
