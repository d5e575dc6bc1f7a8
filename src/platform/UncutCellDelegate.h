#pragma once
// A list's cell delegate whose text editor takes a cell's text whole. QLineEdit's default
// limit of 32,767 characters would cut a longer cell the moment it is opened, and the
// cut text would be stored although the user typed nothing.
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <limits>

namespace platform {

class UncutCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setMaxLength(std::numeric_limits<int>::max());
    return editor;
  }
};

}  // namespace platform
