#pragma once
// Rows for a list box to show from a source, and every cell as the list's view reads it.
#include <QAbstractItemModel>
#include <QStringList>

#include <memory>
#include <vector>

#include "platform/Controls.h"

namespace listrows {

class Rows : public platform::ListRowSource {
 public:
  explicit Rows(std::vector<QStringList> rows) : rows_(std::move(rows)) {}
  int rowCount() const override { return static_cast<int>(rows_.size()); }
  QString cellText(int row, int column) const override {
    return row >= 0 && row < rowCount() ? rows_[static_cast<size_t>(row)].value(column) : QString();
  }

 private:
  std::vector<QStringList> rows_;
};

inline std::shared_ptr<Rows> rows(std::vector<QStringList> r) { return std::make_shared<Rows>(std::move(r)); }

// Every cell as the view reads it through the model.
inline std::vector<QStringList> shown(const platform::ListBox& list) {
  std::vector<QStringList> out;
  const QAbstractItemModel* m = list.model();
  for (int r = 0; r < m->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < m->columnCount(); ++c) cells << m->index(r, c).data().toString();
    out.push_back(cells);
  }
  return out;
}

}  // namespace listrows
