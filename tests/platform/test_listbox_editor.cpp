// A cell editor the list opens is named for screen readers by its column and row, however
// it was opened (by code, or by the edit key on the current cell).
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "platform/Controls.h"

namespace {

TEST(ListBoxEditor, AnOpenCellEditorIsNamedByItsColumnAndRow) {
  platform::ListBox list;
  list.resize(300, 120);
  list.setColumnCount(2);
  list.setHeadings({"Name", ""});
  list.addRows({{"a", "1"}, {"b", "2"}});
  list.setColumnEditable(0, true);
  list.setColumnEditable(1, true);
  list.show();

  list.editCell(1, 0);
  QWidget* byCode = list.indexWidget(list.listModel()->index(1, 0));
  ASSERT_NE(byCode, nullptr);
  EXPECT_EQ(byCode->accessibleName().toStdString(), "Name of row 2");

  list.commitOpenEdits(0);
  list.setCurrentIndex(list.listModel()->index(0, 1));
  QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
  QApplication::sendEvent(&list, &f2);
  QWidget* byKey = list.indexWidget(list.listModel()->index(0, 1));
  ASSERT_NE(byKey, nullptr);
  EXPECT_EQ(byKey->accessibleName().toStdString(), "Column 2 of row 1");  // no heading text
}

TEST(ListBoxEditor, OpeningALongCellLeavesItsTextWhole) {
  // A line editor's default length limit would cut the cell the moment it opens, and the
  // cut text would be kept although nothing was typed.
  platform::ListBox list;
  list.resize(300, 120);
  list.setColumnCount(1);
  const QString longText = QString("long text ").repeated(4000);  // 40,000 characters
  list.addRows({{longText}});
  list.setColumnEditable(0, true);
  list.show();
  list.editCell(0, 0);
  auto* editor = qobject_cast<QLineEdit*>(list.indexWidget(list.listModel()->index(0, 0)));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text().size(), longText.size());
  list.commitOpenEdits(0);
  EXPECT_EQ(list.cell(0, 0), longText);
}

}  // namespace
