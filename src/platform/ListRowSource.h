#pragma once
#include <QString>

#include <optional>

namespace platform {

// Rows kept outside the list in a compact form of their own. The list reads a cell's text
// only when the view draws it or code asks for it, so a fill of many rows costs no text
// object per cell.
class ListRowSource {
 public:
  virtual ~ListRowSource() = default;
  virtual int rowCount() const = 0;
  // "" out of range.
  virtual QString cellText(int row, int column) const = 0;
  // Whether column's texts already run in the order a case-insensitive ascending sort gives
  // them (QString::compare, ties where they stand), when the source worked it out as its rows
  // came in; nullopt when it did not. A sort that is told so reads no cell.
  virtual std::optional<bool> inCaseInsensitiveOrder(int column) const {
    (void)column;
    return std::nullopt;
  }
};

}  // namespace platform
