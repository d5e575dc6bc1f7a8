// A cell editor the list opens is named for screen readers by its column and row, however
// it was opened (by code, or by the edit key on the current cell).
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "platform/Controls.h"
#include "support/ListRows.h"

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

// A read-only row takes no edit by any way the list offers one, whatever its columns and
// the edit triggers allow, over own rows and over a source; the row beside it, asked the
// same way, does (so each way is known to reach the cell at all).
TEST(ListBoxEditor, AReadOnlyRowTakesNoEditByAnyWay) {
  struct Way {
    const char* name;
    // Tries to put "typed" into cell (row, 1); an editor it opens is filled and committed.
    std::function<void(platform::ListBox&, int row)> attempt;
  };
  const auto finishEditor = [](platform::ListBox& list, int row) {
    if (auto* editor = qobject_cast<QLineEdit*>(list.indexWidget(list.listModel()->index(row, 1))))
      editor->setText("typed");
    list.commitOpenEdits(1);
  };
  const auto cellCentre = [](platform::ListBox& list, int row) {
    return list.visualRect(list.listModel()->index(row, 1)).center();
  };
  const std::vector<Way> ways = {
      {"by code", [&](platform::ListBox& list, int row) {
         list.editCell(row, 1);
         finishEditor(list, row);
       }},
      {"double click", [&](platform::ListBox& list, int row) {
         QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cellCentre(list, row));
         finishEditor(list, row);
       }},
      {"edit key", [&](platform::ListBox& list, int row) {
         list.setCurrentIndex(list.listModel()->index(row, 1));
         QTest::keyClick(&list, Qt::Key_F2);
         finishEditor(list, row);
       }},
      {"typing", [&](platform::ListBox& list, int row) {
         list.setCurrentIndex(list.listModel()->index(row, 1));
         QTest::keyClick(&list, Qt::Key_T);
         finishEditor(list, row);
       }},
      {"screen reader", [](platform::ListBox& list, int row) {
         QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&list);
         ASSERT_NE(table, nullptr);
         ASSERT_NE(table->tableInterface(), nullptr);
         QAccessibleInterface* cell = table->tableInterface()->cellAt(row, 1);
         ASSERT_NE(cell, nullptr);
         cell->setText(QAccessible::Value, "typed");
       }},
      {"the editor's store", [](platform::ListBox& list, int row) {
         list.model()->setData(list.listModel()->index(row, 1), "typed", Qt::EditRole);
       }},
  };
  for (const bool fromSource : {false, true}) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(way.name) + (fromSource ? " over a source" : " over own rows"));
      platform::ListBox list;
      list.resize(300, 120);
      list.setColumnCount(2);
      if (fromSource)
        list.setSourceRows(listrows::rows({{"a", "old"}, {"b", "old"}}));
      else
        list.addRows({{"a", "old"}, {"b", "old"}});
      list.setColumnEditable(1, true);
      list.setEditTriggers(QAbstractItemView::AllEditTriggers);
      list.setReadOnlyRows([](int row) { return row == 0; });
      list.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

      way.attempt(list, 0);
      EXPECT_EQ(list.indexWidget(list.listModel()->index(0, 1)), nullptr);
      EXPECT_EQ(list.cell(0, 1), "old");
      way.attempt(list, 1);
      EXPECT_EQ(list.cell(1, 1), "typed");
    }
  }
}

}  // namespace
