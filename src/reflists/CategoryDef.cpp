/*
 * Runs a dialog that lists categories with their asset counts and adds, renames and deletes them.
 * The form is either idle, with the name field empty and disabled, or editing, with the name
 * enabled and Save shown. Selecting a row copies its id into catID_, and saving and deleting act
 * on that id, not on the list's selection. Each change opens the database, writes the record
 * through the shared record helpers, refills the list, returns the form to idle and then refreshes
 * the main window.
 */
#include "reflists/CategoryDef.h"

#include <QEvent>

#include "app/Module1.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "reflists/EditorCommands.h"
#include "reflists/EditorControls.h"
#include "reflists/MainWindowRefresh.h"
#include "reflists/RefListStore.h"

namespace {
// Stored as a real record's name as soon as Add is pressed, not merely shown as a hint in the
// field.
const QString kPlaceholder = QStringLiteral("NEW CATEGORY");
}

CategoryDef::CategoryDef() {
  applyDesign(platform::fixedDialogDesign(QStringLiteral("Category Definitions"), 514, 478));
  CreateControls();
}

CategoryDef::~CategoryDef() = default;

void CategoryDef::CreateControls() {
  QWidget* c = content();
  // Positions are fixed within the 514 x 478 window. The name field (85 + 422), the list (7 + 500)
  // and the Save button (387 + 120) all end at x = 507, so a change to one width breaks that edge.
  label1_ = platform::makeTextLabel(c, QStringLiteral("label1"), QRect(8, 404, 68, 21), QStringLiteral("Category:"),
                                    reflists::kFormLabel);
  category_ = reflists::makeField(c, QStringLiteral("category"), QRect(85, 403, 422, 24), QStringLiteral("Category:"));
  const platform::HeaderBand band =
      reflists::makeEditorBand(c, QStringLiteral("Category Definitions"), QRect(0, -2, 514, 48),
                               QRect(170, 5, 326, 30), QRect(4, 3, 132, 41));
  rectangle1_ = band.rectangle;
  windowTitle_ = band.title;
  logoCanvas_ = band.logo;
  catID_ = reflists::makeIdField(c, QStringLiteral("catID"), QRect(455, 14, 39, 24), QStringLiteral("Category id"));
  list_ = reflists::makeList(c, QStringLiteral("CategoriesList"), QRect(7, 58, 500, 334), 2, QStringLiteral("Categories"));
  // The two widths add up to the list's own 500 pixels.
  list_->setColumnWidths(QStringLiteral("420,80"));
  saveButton_ = platform::makeCreamButton(c, QStringLiteral("SaveButton"), QRect(387, 441, 120, 27),
                                          QStringLiteral("Save Changes"));
  addNewButton_ = platform::makeCreamButton(c, QStringLiteral("AddNewButton"), QRect(240, 441, 137, 27),
                                            QStringLiteral("Add New Category"));
  deleteButton_ = platform::makeCreamButton(c, QStringLiteral("DeleteButton"), QRect(93, 441, 137, 27),
                                            QStringLiteral("Delete Category"));
  deleteButton_->setCaptionColor(reflists::kDeleteCaption);
  // Hidden until a row is selected, as the form starts with nothing to delete.
  deleteButton_->setVisible(false);
  doneButton_ =
      platform::makeCreamButton(c, QStringLiteral("doneButton"), QRect(9, 441, 70, 27), QStringLiteral("Done"));
  QWidget::setTabOrder(category_, list_);

  connect(list_, &platform::ListBox::Change, this, [this] { platform::guarded([&] { CategoriesList_Change(list_); }); });
  list_->sortColumnHook = [this](int column) {
    return platform::guardedValue(false, [&] { return CategoriesList_SortColumn(list_, column); });
  };
  platform::onPress(saveButton_, this, [this] { SaveButton_MouseDown(saveButton_, 0, 0); });
  platform::onPress(addNewButton_, this, [this] { AddNewButton_MouseDown(addNewButton_, 0, 0); });
  platform::onPress(deleteButton_, this, [this] { DeleteButton_MouseDown(deleteButton_, 0, 0); });
  platform::onPress(doneButton_, this, [this] { doneButton_MouseDown(doneButton_, 0, 0); });
}

// ---- Window ---------------------------------------------------------------------------

void CategoryDef::Event_Open() {
  list_->setColumnWidths(QStringLiteral("420,80"));
  list_->setHasHeading(true);
  list_->setHeading(0, QStringLiteral("Category"));
  list_->setHeading(1, QStringLiteral("# Assets"));
  fillCategoriesList();
  list_->setFocus();
  list_->setSortedColumn(0);
  list_->setColumnSortDirection(0, Qt::AscendingOrder);
  // Sorted only after the rows are in and the column and direction are set, since the sort works
  // from all three.
  list_->sort();
  // Idle from the start, also where the platform sends no activation.
  disableCategoryFields();
}

bool CategoryDef::event(QEvent* e) {
  // Notes that the window lost activation to one of its own boxes, so that the activation which
  // follows can be told from a return from elsewhere. The event still goes on to the base class.
  if (e->type() == QEvent::WindowDeactivate && ownDialogDepth_ > 0) skipNextActivate_ = true;
  return platform::Window::event(e);
}

// Coming back from another window resets the form to idle, which drops a name typed but not saved.
// After an own message box that must not happen: notice() raises the depth to 1, the deactivation
// sets the flag, and the activation after the box closes finds depth 0, clears the flag and leaves
// the text alone.
void CategoryDef::Event_Activate() {
  if (ownDialogDepth_ > 0) return;
  if (skipNextActivate_) {
    // Back from one of this window's own message boxes: the form stays as it was.
    skipNextActivate_ = false;
    return;
  }
  disableCategoryFields();
}

void CategoryDef::notice(const QString& text) {
  // A counter, not a flag, so a box opened while another is up does not end the outer one's guard
  // when it closes.
  ++ownDialogDepth_;
  platform::dialogs().notice(text);
  --ownDialogDepth_;
}

bool CategoryDef::askYesNo(const QString& text) {
  ++ownDialogDepth_;
  const bool yes = platform::dialogs().askYesNo(text);
  --ownDialogDepth_;
  return yes;
}

// Lets the record helpers show their messages through notice(), so those boxes count as the
// window's own. The function holds this and must not outlive the window.
std::function<void(const QString&)> CategoryDef::ownNotice() {
  return [this](const QString& text) { notice(text); };
}

// Called before each use of mDB, which is dereferenced only after this has returned true.
bool CategoryDef::OpenDB() { return reflists::openInto(mDB, Module1::gDataFolder, ownNotice()); }

void CategoryDef::CategoriesList_Change(platform::ListBox* list) {
  const int row = list->listIndex();
  if (row >= 0) {
    catID_->setText(list->rowTag(row));
    category_->setText(list->cell(row, 0));
    deleteButton_->setVisible(true);
    addNewButton_->setVisible(false);
    enableCategoryFields();
  } else {
    // Without a selection Add takes Delete's place; catID_ is not cleared here.
    deleteButton_->setVisible(false);
    addNewButton_->setVisible(true);
    disableCategoryFields();
  }
}

bool CategoryDef::CategoriesList_SortColumn(platform::ListBox*, int) { return false; }

bool CategoryDef::doneButton_MouseDown(platform::BevelButton*, int, int) {
  Hide();
  return false;
}

// ---- Records --------------------------------------------------------------------------

void CategoryDef::fillCategoriesList() {
  const bool connected = OpenDB();
  // The old rows go even when the connection or the query fails, so a failure leaves an empty
  // list, not a stale one.
  list_->deleteAllRows();
  std::optional<std::vector<reflists::CountedRow>> rows;
  if (connected) rows = reflists::queryCategoryRows(*mDB);
  if (!rows) return;
  // The idle state leaves catID_ filled, so the record last worked on is selected again if it is
  // still among the rows.
  const QString current = catID_->text();
  for (const reflists::CountedRow& r : *rows) {
    const int row = reflists::addCountedRow(list_, r.name, r.count, r.id);
    if (r.id == current) list_->setListIndex(row);
  }
}

bool CategoryDef::AddNewButton_MouseDown(platform::BevelButton*, int, int) {
  if (!OpenDB()) return false;  // its reason was shown; nothing more is tried
  const std::optional<qint64> id = reflists::addRecord(*mDB, reflists::categoryTable(), {kPlaceholder}, ownNotice());
  if (!id) return false;  // nothing was stored: no row is added and the form stays as it was
  category_->setText(kPlaceholder);
  const QString idText = QString::number(*id);
  catID_->setText(idText);
  // The new record counts no assets yet. The row carries the same name and id as the fields, so
  // selecting it agrees with what the form already shows.
  list_->setListIndex(reflists::addCountedRow(list_, kPlaceholder, QStringLiteral("0"), idText));
  enableCategoryFields();
  category_->setFocus();
  return false;
}

bool CategoryDef::SaveButton_MouseDown(platform::BevelButton*, int, int) {
  saveCategory();
  return false;
}

void CategoryDef::saveCategory() {
  if (!OpenDB()) return;  // its reason was shown; nothing more is tried
  const QStringList values{category_->text()};
  const reflists::SaveResult saved = reflists::saveRecord(*mDB, reflists::categoryTable(), catID_->text(), values,
                                                          QStringLiteral("category"), ownNotice());
  if (!saved.saved) return;
  // Set before the refill, which looks for this id to select the new record's row.
  if (saved.insertedId) catID_->setText(QString::number(*saved.insertedId));
  fillCategoriesList();
  // Comes after the refill, so the form ends idle whichever row the refill selected.
  disableCategoryFields();
  // The popups of the asset form follow too, so a renamed category shows at once.
  reflists::refreshMainWindow({reflists::MainRefresh::ViewFilter, reflists::MainRefresh::CategoryPopups});
}

bool CategoryDef::DeleteButton_MouseDown(platform::BevelButton*, int, int) {
  // Only a selected category is asked about; with no connection nothing more is tried.
  const QString idText = catID_->text();
  if (!reflists::parseId(idText)) return false;
  if (!askYesNo(QStringLiteral("Are you sure you want to delete this category"))) return false;
  // Opened only after the question, so answering No leaves the database untouched.
  if (!OpenDB()) return false;
  const std::optional<qint64> id = reflists::deleteRecord(*mDB, reflists::categoryTable(), idText, ownNotice());
  if (!id) return false;
  fillCategoriesList();
  disableCategoryFields();
  reflists::refreshMainWindow({reflists::MainRefresh::ViewFilter, reflists::MainRefresh::CategoryPopups}, *id);
  return false;
}

// ---- Form states ------------------------------------------------------------------------

void CategoryDef::enableCategoryFields() {
  category_->setEnabled(true);
  saveButton_->setVisible(true);
}

void CategoryDef::disableCategoryFields() {
  category_->setEnabled(false);
  category_->update();
  deleteButton_->setVisible(false);
  saveButton_->setVisible(false);
  addNewButton_->setVisible(true);
  // Empties the name, so a caller that still needs the typed text must read it first, as
  // saveCategory does.
  category_->setText(QString());
}

CategoryDef* CategoryDefInstance() { return platform::instance<CategoryDef>(); }
