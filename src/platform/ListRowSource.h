#pragma once
#include <QString>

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
};

}  // namespace platform
