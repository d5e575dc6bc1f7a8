/*
 * Lets the user pick, add, change and delete locations. Picking a row puts its id into the hidden
 * locID_ field, and GetLocationInfo loads the form from that id; save and delete also take their
 * target from locID_, not from the list's selection. Each database operation first calls OpenDB,
 * which replaces mDB. After a save or delete the list is refilled and the main window is told to
 * rebuild what depends on locations.
 */
#include "reflists/LocationDef.h"

#include "app/Module1.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "reflists/EditorCommands.h"
#include "reflists/EditorControls.h"
#include "reflists/MainWindowRefresh.h"
#include "reflists/RefListStore.h"

namespace {

// Id text of a form that shows no location; clearLocationFields writes it into locID_.
const QString kNone = QStringLiteral("-1");
const QString kPlaceholder = QStringLiteral("NEW LOCATION");

// One line of the form: a caption and the field beside it, both placed from the same top.
struct FieldDef {
  const char* label;
  const char* labelCaption;
  int top;
  int fieldWidth;
  const char* field;
};

// The nine fields in the order of the table's columns (cName, cAddress1, ... cEmail).
const FieldDef kFields[9] = {
    {"label1", "Location:", 64, 240, "locName"},     {"Label2", "Address 1:", 98, 240, "locAddress1"},
    {"Label3", "Address 2:", 132, 240, "locAddress2"}, {"Label4", "City:", 169, 240, "locCity"},
    {"Label5", "State:", 205, 240, "locState"},       {"Label6", "Country:", 239, 240, "locCountry"},
    {"Label7", "Zipcode:", 273, 112, "locZipcode"},   {"Label8", "Phone #", 309, 112, "locPhone"},
    {"Label9", "Email:", 345, 240, "locEmail"},
};

}  // namespace

LocationDef::LocationDef() {
  applyDesign(platform::fixedDialogDesign(QStringLiteral("Location Definitions"), 708, 426));
  CreateControls();
}

LocationDef::~LocationDef() = default;

void LocationDef::CreateControls() {
  QWidget* c = content();
  // label1 and locName come first, then the band, the list and the other fields.
  label1_ = platform::makeTextLabel(c, QStringLiteral("label1"), QRect(365, 65, 68, 21), QStringLiteral("Location:"),
                                    reflists::kFormLabel);
  // The name field is built by hand because it must exist before the band and the list; the loop
  // further down adds the other eight.
  fields_[0] = reflists::makeField(c, QStringLiteral("locName"), QRect(439, 64, 240, 24), QStringLiteral("Location:"));
  const platform::HeaderBand band =
      reflists::makeEditorBand(c, QStringLiteral("Location Definitions"), QRect(0, -2, 708, 48),
                               QRect(170, 10, 426, 24), QRect(2, 0, 132, 41));
  rectangle1_ = band.rectangle;
  windowTitle_ = band.title;
  logoCanvas_ = band.logo;
  list_ = reflists::makeList(c, QStringLiteral("LocationList"), QRect(8, 58, 330, 307), 2, QStringLiteral("Locations"));
  list_->setColumnWidths(QStringLiteral("250,80"));
  // Starts at 1, as entry 0 is already on the form. Each label sits one pixel below its field's
  // top: for i = 4, State, the field is at 205 and the label at 206.
  for (int i = 1; i < 9; ++i) {
    const FieldDef& f = kFields[i];
    platform::makeTextLabel(c, QString::fromLatin1(f.label), QRect(365, f.top + 1, 68, 21),
                            QString::fromLatin1(f.labelCaption), reflists::kFormLabel);
    fields_[static_cast<size_t>(i)] = reflists::makeField(c, QString::fromLatin1(f.field),
                                                          QRect(439, f.top, f.fieldWidth, 24),
                                                          QString::fromLatin1(f.labelCaption));
  }
  saveButton_ = platform::makeCreamButton(c, QStringLiteral("SaveButton"), QRect(533, 383, 137, 27),
                                          QStringLiteral("Save Changes"));
  addNewButton_ = platform::makeCreamButton(c, QStringLiteral("AddNewButton"), QRect(186, 383, 137, 27),
                                            QStringLiteral("Add New Location"));
  deleteButton_ = platform::makeCreamButton(c, QStringLiteral("DeleteButton"), QRect(29, 383, 137, 27),
                                            QStringLiteral("Delete Location"));
  deleteButton_->setCaptionColor(reflists::kDeleteCaption);
  deleteButton_->setVisible(false);
  locID_ = reflists::makeIdField(c, QStringLiteral("locID"), QRect(350, 377, 47, 24), QStringLiteral("Location id"));
  doneButton_ =
      platform::makeCreamButton(c, QStringLiteral("doneButton"), QRect(413, 383, 85, 27), QStringLiteral("Done"));

  // Focus order: the name, the list, then the other fields top to bottom.
  QWidget::setTabOrder(fields_[0], list_);
  QWidget::setTabOrder(list_, fields_[1]);
  // The chain runs from the pair 1, 2 to the pair 7, 8; the bound i + 1 keeps the second index
  // inside the array.
  for (size_t i = 1; i + 1 < fields_.size(); ++i) QWidget::setTabOrder(fields_[i], fields_[i + 1]);

  connect(list_, &platform::ListBox::Change, this, [this] { platform::guarded([&] { LocationList_Change(list_); }); });
  list_->sortColumnHook = [this](int column) {
    return platform::guardedValue(false, [&] { return LocationList_SortColumn(list_, column); });
  };
  platform::onPress(saveButton_, this, [this] { SaveButton_MouseDown(saveButton_, 0, 0); });
  platform::onPress(addNewButton_, this, [this] { AddNewButton_MouseDown(addNewButton_, 0, 0); });
  platform::onPress(deleteButton_, this, [this] { DeleteButton_MouseDown(deleteButton_, 0, 0); });
  platform::onPress(doneButton_, this, [this] { doneButton_MouseDown(doneButton_, 0, 0); });
}

// ---- Window ---------------------------------------------------------------------------

void LocationDef::Event_Open() {
  list_->setColumnWidths(QStringLiteral("250,80"));
  list_->setHasHeading(true);
  list_->setHeading(0, QStringLiteral("Location Name"));
  list_->setHeading(1, QStringLiteral("# Assigned"));
  // The fill writes the remembered id back into locID_, so the form is cleared and disabled only
  // after it; the window then opens with an empty form.
  fillLocationsList();
  list_->setFocus();
  list_->setSortedColumn(0);
  list_->setColumnSortDirection(0, Qt::AscendingOrder);
  list_->sort();
  clearLocationFields();
  disableLocationFields();
}

// No notice function is passed, so the reason for a failure appears through platform::dialogs().
bool LocationDef::OpenDB() { return reflists::openInto(mDB, Module1::gDataFolder); }

// Empties and locks the form before anything is loaded, so a load that fails leaves blank,
// disabled fields instead of the previous location's data. Add New is hidden while a row is
// selected and returns when the selection is gone.
void LocationDef::LocationList_Change(platform::ListBox* list) {
  clearLocationFields();
  disableLocationFields();
  addNewButton_->setVisible(false);
  const int row = list->listIndex();
  if (row < 0) {
    addNewButton_->setVisible(true);
    return;
  }
  // Must follow clearLocationFields, which resets locID_, and precede GetLocationInfo, which reads
  // it.
  locID_->setText(list->rowTag(row));
  GetLocationInfo();
}

bool LocationDef::LocationList_SortColumn(platform::ListBox*, int) { return false; }

bool LocationDef::doneButton_MouseDown(platform::BevelButton*, int, int) {
  // Typed changes are not written here; only Save Changes stores them.
  Hide();
  return false;
}

// ---- Records --------------------------------------------------------------------------

void LocationDef::fillLocationsList() {
  const bool connected = OpenDB();
  // Read before the rows are removed, because a change of selection handled by LocationList_Change
  // overwrites locID_.
  const QString remembered = locID_->text().trimmed();
  // The list is emptied even without a connection, so a failed refill shows no rows rather than
  // old ones.
  list_->deleteAllRows();
  std::optional<std::vector<reflists::CountedRow>> rows;
  if (connected) rows = reflists::queryLocationRows(*mDB);
  if (rows) {
    for (const reflists::CountedRow& r : *rows) {
      const int row = reflists::addCountedRow(list_, r.name, r.count, r.id);
      // Selects the location again by id, not by position, since its place may differ after a
      // rename.
      if (r.id == remembered) list_->setListIndex(row);
    }
    list_->setFocus();
  }
  // Puts the id back whether or not its row was found. A caller that wants an empty form has to
  // clear it after this call.
  locID_->setText(remembered);
}

// Expects locID_ to be set and the form to be cleared already. Fields and buttons are enabled only
// once a row has been read, so after a failure there is nothing to save or delete.
void LocationDef::GetLocationInfo() {
  if (!OpenDB()) return;
  const std::optional<QStringList> values = reflists::loadRecord(*mDB, reflists::locationTable(), locID_->text());
  if (!values) return;
  reflists::setFieldTexts(fields_, *values);
  enableLocationFields();
}

bool LocationDef::AddNewButton_MouseDown(platform::BevelButton*, int, int) {
  if (!OpenDB()) return false;  // its reason was shown; nothing more is tried
  QStringList values{kPlaceholder};
  // The insert takes one value per column: the placeholder name followed by eight empty texts.
  for (int i = 1; i < 9; ++i) values << QString();
  const std::optional<qint64> id = reflists::addRecord(*mDB, reflists::locationTable(), values);
  if (!id) return false;  // nothing was stored: no row is added and the form stays as it was
  clearLocationFields();
  locName()->setText(kPlaceholder);
  const QString idText = QString::number(*id);
  // The row is appended with a count of 0 instead of refilling the whole list.
  list_->setListIndex(reflists::addCountedRow(list_, kPlaceholder, QStringLiteral("0"), idText));
  // Set after the row is selected, because LocationList_Change begins by resetting locID_.
  locID_->setText(idText);
  enableLocationFields();
  return false;
}

bool LocationDef::SaveButton_MouseDown(platform::BevelButton*, int, int) {
  if (!OpenDB()) return false;  // its reason was shown; nothing more is tried
  // The texts are taken before the refill below, which can reselect the row and load the form
  // anew.
  const QStringList values = reflists::fieldTexts(fields_);
  const reflists::SaveResult saved =
      reflists::saveRecord(*mDB, reflists::locationTable(), locID_->text(), values, QStringLiteral("location"));
  if (!saved.saved) return false;
  // The new id must be in place before the refill, which selects the row whose tag equals locID_.
  // If row 12 was inserted, locID_ becomes "12" and that row ends up selected.
  if (saved.insertedId) locID_->setText(QString::number(*saved.insertedId));
  fillLocationsList();
  reflists::refreshMainWindow({reflists::MainRefresh::ViewFilter, reflists::MainRefresh::LocationsPopup});
  return false;
}

bool LocationDef::DeleteButton_MouseDown(platform::BevelButton*, int, int) {
  if (!platform::dialogs().askYesNo(QStringLiteral("Are you sure you want to delete this location?"))) return false;
  if (!OpenDB()) return false;  // its reason was shown; nothing more is tried
  const std::optional<qint64> id = reflists::deleteRecord(*mDB, reflists::locationTable(), locID_->text());
  // Covers both an id text that names no row and a failed delete; list and form stay as they were.
  if (!id) return false;
  fillLocationsList();
  // Has to come after the refill, which writes the deleted id back into locID_.
  clearLocationFields();
  disableLocationFields();
  // Passing the id lets the main window reset its own hidden location id to -1 if it names the
  // deleted row, before the popup is refilled.
  reflists::refreshMainWindow({reflists::MainRefresh::ViewFilter, reflists::MainRefresh::LocationsPopup}, *id);
  return false;
}

// ---- Form states ------------------------------------------------------------------------

void LocationDef::clearLocationFields() {
  for (platform::TextField* f : fields_) f->setText(QString());
  locID_->setText(kNone);
}

// Save and Delete are hidden together with the locking of the fields, so they are offered only for
// a loaded or newly added location. Add New is left alone; LocationList_Change decides on it.
void LocationDef::disableLocationFields() {
  for (platform::TextField* f : fields_) f->setEnabled(false);
  deleteButton_->setVisible(false);
  saveButton_->setVisible(false);
}

void LocationDef::enableLocationFields() {
  for (platform::TextField* f : fields_) f->setEnabled(true);
  deleteButton_->setVisible(true);
  saveButton_->setVisible(true);
}

LocationDef* LocationDefInstance() { return platform::instance<LocationDef>(); }
