// The category editor on a fixture database: its controls, counts over both category
// columns, form states, the record commands and their failures, and its activation reset.
#include <QApplication>

#include "RefListFixture.h"
#include "app/App.h"

namespace {

using reflists::MainRefresh;

// Works the category editor through its own buttons and list, then compares three places: the
// window, the rows in the database, and the dialogs and main window refreshes recorded by the
// fixture. Selecting a row loads its id into catID and opens the form, Save and Delete then act on
// that row, and idle and editing describe the two form states between commands. The tests add
// their rows before the window is created and read the list without refilling it.
class CategoryWindowTest : public RefListTest {
 protected:
  // isHidden reads each button's own hidden flag, so the answer does not depend on the window
  // being on screen. catID is left out on purpose: it can still hold the last id while the form is
  // idle.
  static bool idle(CategoryDef* w) {
    return w->category()->text().isEmpty() && !w->category()->isEnabled() && w->SaveButton()->isHidden() &&
           w->DeleteButton()->isHidden() && !w->AddNewButton()->isHidden();
  }
  // Not the negation of idle: a half-switched form fails both, so tests assert the state they
  // expect instead of negating the other one.
  static bool editing(CategoryDef* w) {
    return w->category()->isEnabled() && !w->SaveButton()->isHidden() && !w->DeleteButton()->isHidden() &&
           w->AddNewButton()->isHidden();
  }
  // sendEvent delivers synchronously, so the window has handled the activation by the time this
  // returns, whether or not the platform really activates it.
  static void activate(QWidget* w) {
    QEvent e(QEvent::WindowActivate);
    QApplication::sendEvent(w, &e);
  }
};

TEST_F(CategoryWindowTest, ControlsStandWhereTheDesignPutsThem) {
  App app;
  // Opens through the menu action, so the test also shows that the action and CategoryDefInstance
  // lead to the same visible window.
  EXPECT_TRUE(app._SettingsCategories_Action());
  CategoryDef* w = CategoryDefInstance();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->title(), "Category Definitions");
  EXPECT_EQ(w->contentWidth(), 514);
  EXPECT_EQ(w->contentHeight(), 478);
  EXPECT_FALSE(w->design().resizable);
  expectControls(w, {{"label1", {8, 404, 68, 21}, "Category:"},
                     {"category", {85, 403, 422, 24}, "Category:"},
                     {"Rectangle1", {0, -2, 514, 48}, nullptr},
                     {"windowTitle", {170, 5, 326, 30}, "Category Definitions"},
                     {"logoCanvas", {4, 3, 132, 41}, nullptr},
                     {"catID", {455, 14, 39, 24}, nullptr},
                     {"CategoriesList", {7, 58, 500, 334}, nullptr},
                     {"SaveButton", {387, 441, 120, 27}, "Save Changes"},
                     {"AddNewButton", {240, 441, 137, 27}, "Add New Category"},
                     {"DeleteButton", {93, 441, 137, 27}, "Delete Category"},
                     {"doneButton", {9, 441, 70, 27}, "Done"}});
  EXPECT_TRUE(w->catID()->isHidden());
  EXPECT_EQ(w->DeleteButton()->captionColor(), QColor(0x80, 0x00, 0x00));
}

TEST_F(CategoryWindowTest, CountsCoverBothCategoryColumns) {
  const qint64 tools = addCategory("tools");
  const qint64 art = addCategory("Art");
  addCategory("empty");
  // The two category ids go to iCatID and iCatID2. Tools is counted for a and b, giving 2. Art is
  // counted for b and c, also 2: asset c names it in both columns but counts once, where adding up
  // the columns would give 3.
  addAsset("a", {}, {}, {}, tools, -1);
  addAsset("b", {}, {}, {}, art, tools);
  addAsset("c", {}, {}, {}, art, art);
  CategoryDef* w = CategoryDefInstance();
  platform::ListBox* list = w->CategoriesList();
  EXPECT_EQ(list->heading(0), "Category");
  EXPECT_EQ(list->heading(1), "# Assets");
  EXPECT_EQ(list->columnWidths(), "420,80");
  // The rows were inserted as tools, Art, empty, so this order comes from the names and not from
  // the ids.
  EXPECT_EQ(listColumn(list), QStringList({"Art", "empty", "tools"}));
  EXPECT_EQ(listColumn(list, 1), QStringList({"2", "0", "2"}));
  EXPECT_TRUE(idle(w));
}

TEST_F(CategoryWindowTest, SelectionEditsAndAClickBelowTheRowsDeselects) {
  const qint64 id = addCategory("books");
  CategoryDef* w = CategoryDefInstance();
  clickRow(w->CategoriesList(), 0);
  EXPECT_EQ(w->catID()->text(), QString::number(id));
  EXPECT_EQ(w->category()->text(), "books");
  EXPECT_TRUE(editing(w));
  clickBelowRows(w->CategoriesList());
  EXPECT_EQ(w->CategoriesList()->listIndex(), -1);
  EXPECT_TRUE(idle(w));
}

TEST_F(CategoryWindowTest, AddNewThenSaveRenamesThePlaceholder) {
  addCategory("zz");
  CategoryDef* w = CategoryDefInstance();
  w->AddNewButton()->press();
  platform::ListBox* list = w->CategoriesList();
  ASSERT_EQ(list->rowCount(), 2);
  // The placeholder is appended after "zz" although its name sorts before it; only the refill
  // after a save puts it in order.
  EXPECT_EQ(list->cell(1, 0), "NEW CATEGORY");
  EXPECT_EQ(list->listIndex(), 1);
  const QString id = text("SELECT iCategoryID FROM tblCategories WHERE cCategory='NEW CATEGORY'");
  EXPECT_EQ(w->catID()->text(), id);
  EXPECT_TRUE(editing(w));
  EXPECT_TRUE(refreshes.empty());

  // The apostrophes would end an SQL string literal early if the text were pasted into the
  // statement.
  w->category()->setText("a 'quoted' name");
  w->SaveButton()->press();
  EXPECT_TRUE(dialogs.shown().empty());
  // Still two rows: Save updated the placeholder that Add New had already stored, instead of
  // inserting another.
  EXPECT_EQ(rows("tblCategories"), 2);
  EXPECT_EQ(text("SELECT cCategory FROM tblCategories WHERE iCategoryID=?", {id}), "a 'quoted' name");
  // In name order, the saved row selected while the form is idle.
  EXPECT_EQ(listColumn(list), QStringList({"a 'quoted' name", "zz"}));
  EXPECT_EQ(list->listIndex(), 0);
  EXPECT_TRUE(idle(w));
  EXPECT_EQ(refreshes, std::vector<MainRefresh>({MainRefresh::ViewFilter, MainRefresh::CategoryPopups}));
}

TEST_F(CategoryWindowTest, DeleteAsksThenClearsBothCategoryColumns) {
  const qint64 gone = addCategory("gone");
  const qint64 kept = addCategory("kept");
  const qint64 a = addAsset("a", {}, {}, {}, gone, kept);
  const qint64 b = addAsset("b", {}, {}, {}, kept, gone);
  CategoryDef* w = CategoryDefInstance();
  // Row tags hold the record id as text, so the row is found without relying on the sort order.
  w->CategoriesList()->setListIndex(rowOfTag(w->CategoriesList(), QString::number(gone)));

  w->DeleteButton()->press();  // unanswered: No
  EXPECT_EQ(dialogs.questions(), QStringList({"Are you sure you want to delete this category"}));
  EXPECT_EQ(rows("tblCategories"), 2);

  // The answer has to be queued first, because the question is asked and answered inside press.
  dialogs.queueAnswer(true);
  w->DeleteButton()->press();
  EXPECT_EQ(listColumn(w->CategoriesList()), QStringList({"kept"}));
  // The count stays 2, since each asset still names the kept category in one of its columns.
  EXPECT_EQ(listColumn(w->CategoriesList(), 1), QStringList({"2"}));
  // Only the column that named the deleted category becomes -1, the value for no category; the
  // other column keeps its id.
  EXPECT_EQ(text("SELECT iCatID||','||iCatID2 FROM tblAssets WHERE iAssetID=?", {a}), QStringLiteral("-1,%1").arg(kept));
  EXPECT_EQ(text("SELECT iCatID||','||iCatID2 FROM tblAssets WHERE iAssetID=?", {b}), QStringLiteral("%1,-1").arg(kept));
  EXPECT_TRUE(idle(w));
  EXPECT_EQ(refreshes, std::vector<MainRefresh>({MainRefresh::ViewFilter, MainRefresh::CategoryPopups}));
}

TEST_F(CategoryWindowTest, FailuresAreReportedAndChangeNothingOnScreen) {
  const qint64 id = addCategory("cat");
  CategoryDef* w = CategoryDefInstance();
  w->CategoriesList()->setListIndex(0);
  w->category()->setText("typed");

  // The refusal is a trigger that stays in force until it is dropped, so refusals add up through
  // this test.
  refuse("UPDATE", "tblCategories");
  w->SaveButton()->press();
  EXPECT_EQ(dialogs.lastNotice(), "Sorry, an error occurred: UPDATE refused");
  EXPECT_EQ(w->category()->text(), "typed");
  EXPECT_TRUE(editing(w));

  refuse("DELETE", "tblCategories");
  dialogs.queueAnswer(true);
  w->DeleteButton()->press();
  EXPECT_EQ(dialogs.lastNotice(), "Sorry, an error occurred: DELETE refused");
  EXPECT_EQ(w->CategoriesList()->rowCount(), 1);

  // Add New is hidden while a row is being edited, so the selection is dropped first.
  w->CategoriesList()->setListIndex(-1);
  refuse("INSERT", "tblCategories");
  w->AddNewButton()->press();
  EXPECT_EQ(dialogs.lastNotice(), "Sorry, an error occurred: INSERT refused");
  EXPECT_EQ(w->CategoriesList()->rowCount(), 1);
  EXPECT_TRUE(idle(w));
  EXPECT_EQ(w->catID()->text(), QString::number(id));
  EXPECT_TRUE(refreshes.empty());

  // The INSERT refusal stays, so a save that fell back to inserting would show a different notice
  // from the one expected below.
  exec("DROP TRIGGER refuse_UPDATE_tblCategories");
  exec("DROP TRIGGER refuse_DELETE_tblCategories");
  w->CategoriesList()->setListIndex(0);
  // The row goes behind the window's back, leaving the form with an id that no longer matches
  // anything.
  exec("DELETE FROM tblCategories WHERE 1");
  w->SaveButton()->press();
  EXPECT_EQ(dialogs.lastNotice(), "This category is no longer in the database; nothing was saved.");
  EXPECT_EQ(rows("tblCategories"), 0);
}

// A message box that takes the activation away from the window while it is up, as the
// real ones do.
class ActivationStealingDialogs : public platform::FakeDialogs {
 public:
  // Not owned. While it is null, notices are recorded without any deactivation being sent.
  QWidget* window = nullptr;
  void notice(const QString& text) override {
    // Only the deactivation is sent here; the test sends the matching activation itself once the
    // box is gone.
    QEvent e(QEvent::WindowDeactivate);
    if (window) QApplication::sendEvent(window, &e);
    FakeDialogs::notice(text);
  }
};

TEST_F(CategoryWindowTest, ActivationResetsTheFormExceptAfterItsOwnMessageBoxes) {
  addCategory("cat");
  CategoryDef* w = CategoryDefInstance();
  w->CategoriesList()->setListIndex(0);
  ASSERT_TRUE(editing(w));
  activate(w);
  EXPECT_TRUE(idle(w));
  EXPECT_EQ(w->CategoriesList()->listIndex(), 0);  // the rows and the selection stay

  // Row 0 is still selected although the form is idle, so it is deselected and selected again to
  // load it.
  w->CategoriesList()->setListIndex(-1);
  w->CategoriesList()->setListIndex(0);
  w->category()->setText("typed");
  refuse("UPDATE", "tblCategories");
  // Must exist before Save is pressed: the notice is expected in this object, not in the fixture's
  // dialogs.
  ActivationStealingDialogs stealing;
  stealing.window = w;
  w->SaveButton()->press();
  activate(w);  // back from the error box
  EXPECT_EQ(stealing.notices(), QStringList({"Sorry, an error occurred: UPDATE refused"}));
  EXPECT_EQ(w->category()->text(), "typed");
  EXPECT_TRUE(editing(w));
  activate(w);  // a later activation resets as usual
  EXPECT_TRUE(idle(w));
}

}  // namespace
