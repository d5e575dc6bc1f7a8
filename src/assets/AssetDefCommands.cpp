// The main window's commands: add, delete, cancel, view filter, search, sorting, captions,
// the purchase-date button and a change of data folder.
#include <QDir>
#include <QHeaderView>
#include <QSignalBlocker>

#include "app/Module1.h"
#include "assets/AssetList.h"
#include "assets/AssetRecord.h"
#include "assets/LockedReads.h"
#include "assets/NewAssetPreset.h"
#include "assets/ReferenceLists.h"
#include "assets/SortKeys.h"
#include "mainwindow/AssetDef.h"
#include "mainwindow/AssetDefFields.h"
#include "photostore/PhotoFiles.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "reflists/OpenEditors.h"
#include "reporting/BcReportWindow.h"
#include "settings/frmCalendar.h"

using namespace mainwindow;

namespace {

const QString kAllAssetsTag = QStringLiteral("-1");
// The view filter row (text and tag) that the asset list was last filled for.
const char* const kListedViewRow = "stowbookListedViewRow";
const QString kErrorPrefix = QStringLiteral("Sorry, an error occurred: ");

// Puts the rows into the given order without a change of the selected row: the selected
// asset moves with its row and the list's change handler does not run.
void reorderKeepingSelection(platform::ListBox* list, const std::vector<int>& order) {
  const int selected = list->listIndex();
  int movedTo = -1;
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i] == selected) movedTo = static_cast<int>(i);
  const QSignalBlocker quiet(list);
  list->listModel()->reorder(order);
  list->setListIndex(movedTo);
}

}  // namespace

// ---- View filter ----------------------------------------------------------------------

void AssetDef::fillViewFilter() {
  OpenDB();
  platform::PopupMenu* view = ViewBox1();
  view->deleteAllRows();
  std::optional<std::vector<assets::CategoryRef>> categories;
  std::optional<std::vector<assets::PolicyRef>> policies;
  std::optional<std::vector<assets::LocationRef>> locations;
  if (!Module1::gDataFolder.isEmpty() && mDB && mDB->isOpen()) {
    // After a lock the next list would only wait out the busy timeout again.
    categories = assets::queryCategories(*mDB);
    if (categories || !mDB->isBusy()) policies = assets::queryPolicies(*mDB);
    if (policies || !mDB->isBusy()) locations = assets::queryLocations(*mDB);
  }
  // A locked database (the folder is kept): the filters are read again once it answers.
  if (!Module1::gDataFolder.isEmpty() && (!mDB || !mDB->isOpen() || !categories || !policies || !locations) &&
      (!mDB || !mDB->isOpen() || mDB->isBusy()))
    assets::readAgainLater(this, assets::Unread::ViewFilter);
  for (const assets::ChoiceRow& row : assets::viewFilterRows(categories, policies, locations))
    view->addRow(row.text, row.tag);
  // Raises ViewBox1_Change, which refills the list.
  view->setListIndex(0);
}

namespace {

// The filter shows again the row the list still follows; false when there is none.
bool showListedView(platform::PopupMenu* view, const QStringList& listed) {
  if (listed.size() != 2) return false;
  for (int r = 0; r < view->rowCount(); ++r) {
    if (view->rowText(r) != listed.at(0) || view->rowTag(r) != listed.at(1)) continue;
    const QSignalBlocker quiet(view);
    view->setListIndex(r);
    return true;
  }
  return false;
}

}  // namespace

void AssetDef::ViewBox1_Change(platform::PopupMenu* view) {
  const QStringList listed = view->property(kListedViewRow).toStringList();
  if (!checkForChanges()) {
    // The save asked for failed: the filter goes back to the row the list still follows.
    showListedView(view, listed);
    return;
  }
  // Whatever the answer, the edits are settled now: the refill must not ask again.
  bChangesMade = false;
  fldLastChanged.clear();
  view->setProperty(kListedViewRow, QStringList{view->text(), view->selectedTag()});
  bool filled = false;
  bool tells = false;
  {
    const assets::LockToldByCaller tellingHere;
    tells = tellingHere.tells();
    filled = fillAssetList();
  }
  bChangesMade = false;
  if (filled) return;
  // Another program's lock kept the view's assets from being read: the filter goes back to
  // the view the list was filled for, which it is read again for once the database answers,
  // rather than name a view the list does not show.
  QString why = kErrorPrefix + platform::Database::lockedText();
  if (showListedView(view, listed)) {
    view->setProperty(kListedViewRow, listed);
    why += QStringLiteral(" The view goes back to \"%1\", the view the list was filled for.").arg(listed.at(0).trimmed());
  }
  if (tells) platform::dialogs().notice(why);
}

// ---- Captions ---------------------------------------------------------------------------

void AssetDef::setCustomization() {
  const QStringList names = captionControlNames();
  for (int row = 0; row < names.size(); ++row) {
    const QString caption = Module1::gFieldCaptions.at(row, 1);
    QWidget* w = controlByName(names.at(row));
    if (auto* label = qobject_cast<platform::Label*>(w)) label->setText(caption);
    else if (auto* box = qobject_cast<platform::CheckBox*>(w)) box->setCaption(caption);
  }
}

// ---- Change of data folder --------------------------------------------------------------

void AssetDef::handleDataLocChange() {
  // The caller settled unsaved edits against the old folder before it changed the folder;
  // nothing of the asset shown may reach the new folder's database.
  bChangesMade = false;
  fldLastChanged.clear();
  disableAssetFields();
  clearAssetFields();
  hideButtons(2);
  // The reference list editors and the binder card preview hold the old folder's entries
  // and identifiers; the preview's "Print..." would select another asset by its identifier.
  reflists::closeOpenEditors();
  platform::destroyInstance<BcReportWindow>();

  fillAssetList();
  fillCategoryPopups();
  fillLocationsPopup();
  fillPolicyPopups();
  fillViewFilter();
  // A folder whose database failed to open is no longer set: the path is then empty, as
  // on activation.
  setTitle(QStringLiteral("Assets - Current data path: ") + QDir::toNativeSeparators(Module1::gDataFolder));
}

// ---- Search -----------------------------------------------------------------------------

void AssetDef::srchBox1_TextChange(platform::TextField*) { bChangesMade = true; }
void AssetDef::srchBox2_TextChange(platform::TextField*) { bChangesMade = true; }

bool AssetDef::goSearchButton_MouseDown(platform::BevelButton*, int, int) {
  if (srchBox1()->text().isEmpty() && srchBox2()->text().isEmpty()) return false;
  if (bSearchMode) return false;  // one results row at most
  // A term the database cannot take is refused before anything changes.
  assets::AssetFilter search;
  search.searchMode = true;
  search.term1 = srchBox1()->text();
  search.term2 = srchBox2()->text();
  OpenDB();
  const bool connected = mDB && mDB->isOpen();
  if (!Module1::gDataFolder.isEmpty() && !connected) return false;  // locked: said, and nothing changed
  if (connected) {
    const QString problem = assets::searchTermProblem(search, mDB->likePatternLimit());
    if (!problem.isEmpty()) {
      platform::dialogs().notice(problem);
      return false;
    }
  }
  // The edits first: when the save asked for fails, the window stays as it is.
  if (!checkForChanges()) return false;
  bChangesMade = false;
  fldLastChanged.clear();

  bSearchMode = true;
  clearSearchButton()->setVisible(true);
  goSearchButton()->setVisible(false);
  srchBox1()->setEnabled(false);
  srchBox2()->setEnabled(false);
  srchCombo1()->setEnabled(false);
  platform::PopupMenu* view = ViewBox1();
  const int resultsRow = view->rowCount();
  view->addRow(assets::kSearchResultsRowText, kAllAssetsTag);
  // Raises ViewBox1_Change: the question about edits, then the list of results.
  view->setListIndex(resultsRow);
  view->setEnabled(false);
  return false;
}

bool AssetDef::clearSearchButton_MouseDown(platform::BevelButton*, int, int) {
  // As Go: a failed save of the edits leaves the search as it is.
  if (!checkForChanges()) return false;
  bChangesMade = false;
  fldLastChanged.clear();
  platform::PopupMenu* view = ViewBox1();
  // A rebuild of the view filter during the search has already dropped the results row;
  // the rebuilt filter's own rows stay, also a location or category named like the results row.
  const int last = view->rowCount() - 1;
  if (last >= 0 && view->rowText(last) == assets::kSearchResultsRowText && view->rowTag(last) == kAllAssetsTag)
    view->removeRow(last);
  view->setListIndex(0);
  view->setEnabled(true);
  bSearchMode = false;
  fillAssetList();
  clearSearchButton()->setVisible(false);
  goSearchButton()->setVisible(true);
  srchBox1()->setEnabled(true);
  srchBox2()->setEnabled(true);
  srchCombo1()->setEnabled(true);
  return false;
}

// ---- Header sorting ---------------------------------------------------------------------

bool AssetDef::AssetList_SortColumn(platform::ListBox*, int) { return false; }

bool AssetDef::AssetList_HeaderPressed(platform::ListBox* list, int column) {
  if (column != assets::kCostColumn && column != assets::kDateColumn) return false;
  list->setSortedColumn(column);
  list->setColumnSortDirection(assets::kItemColumn, Qt::AscendingOrder);
  list->setColumnSortDirection(column, Qt::AscendingOrder);
  // The list's own sort first, so that it records this column as the one sorted last and a
  // later press on "Item" starts ascending; the value order then replaces the text order.
  list->sort();

  const int rows = list->rowCount();
  QStringList cells;
  cells.reserve(rows);
  for (int r = 0; r < rows; ++r) cells << list->cell(r, column);
  const std::vector<int> order =
      assets::sortedRowOrder(cells, column == assets::kCostColumn ? assets::SortBy::Cost : assets::SortBy::Date);
  reorderKeepingSelection(list, order);
  if (list->hasHeading()) {
    list->header()->setSortIndicatorShown(true);
    list->header()->setSortIndicator(column, Qt::AscendingOrder);
  }
  return true;
}

// ---- Add, delete, cancel ----------------------------------------------------------------

bool AssetDef::AddNewButton_MouseDown(platform::BevelButton*, int, int) {
  // Leaving the asset shown: its edits are offered for saving first; a save that failed
  // keeps them on the form.
  if (!checkForChanges()) return false;
  // The form changes only once the database answers (a lock, a folder gone: said).
  if (!openDatabase()) return false;
  bChangesMade = false;
  fldLastChanged.clear();
  const QString shown = assetID()->text();

  // Disabled while cleared, so that nothing of the clear counts as an edit.
  disableAssetFields();
  clearAssetFields();
  enableAssetFields();
  assetName()->setByCode(QStringLiteral("NEW ITEM"));

  platform::PopupMenu* view = ViewBox1();
  if (view->listIndex() >= 0) {
    if (const auto preset = assets::newAssetPreset(view->selectedTag())) {
      qobject_cast<platform::TextField*>(controlByName(preset->hiddenField))->setText(preset->id);
      if (preset->hiddenField == QLatin1String("catID1")) fillCategoryPopups();
      else if (preset->hiddenField == QLatin1String("policyID1")) fillPolicyPopups();
      else fillLocationsPopup();
    }
  }

  if (!SaveAsset()) {
    // Reported by the save. Nothing was added, so nothing new stays on the form: it shows
    // again what it showed, the asset as stored or the empty form.
    showAgainAfterFailedAdd(shown);
    return false;
  }
  enableAssetFields();
  hideButtons(1);
  bChangesMade = false;
  return false;
}

void AssetDef::showAgainAfterFailedAdd(const QString& shownId) {
  disableAssetFields();
  clearAssetFields();
  hideButtons(2);
  const std::optional<qint64> id = assets::parseAssetId(shownId);
  if (!id || Module1::gDataFolder.isEmpty()) return;
  platform::ListBox* list = AssetList();
  for (int row = 0; row < list->rowCount(); ++row) {
    if (list->cell(row, assets::kIdColumn) != shownId) continue;
    list->setListIndex(row);  // the list's handler loads the asset
    return;
  }
  // Not listed (the filter or the search leaves it out): loaded as the handler would.
  if (!openDatabase()) return;
  assetID()->setText(shownId);
  GetAssetInfo();
  enableAssetFields();
  bChangesMade = false;
  hideButtons(1);
}

bool AssetDef::DeleteButton_MouseDown(platform::BevelButton*, int, int) {
  if (!platform::dialogs().askYesNo(QStringLiteral("Are you sure you want to delete this asset?"))) return false;
  OpenDB();
  // OpenDB has reported a failure and forgotten the data folder.
  if (Module1::gDataFolder.isEmpty() || !mDB || !mDB->isOpen()) return false;
  const std::optional<qint64> id = assets::parseAssetId(assetID()->text());
  if (!id) return false;

  QString error;
  if (!assets::deleteAssetRows(*mDB, *id, &error)) {
    platform::dialogs().notice(kErrorPrefix + error);
    return false;
  }
  // Only once the rows are gone for good; under the whole identifier, as a 32-bit one could
  // name another asset's files.
  const photostore::Result removed = photostore::removePhotoFiles(Module1::gDataFolder, *id);
  const QString photoError = removed ? QString() : removed.error;

  // Nothing of the deleted asset may be saved again.
  bChangesMade = false;
  fldLastChanged.clear();
  disableAssetFields();
  clearAssetFields();
  fillAssetList();
  hideButtons(2);
  if (!photoError.isEmpty()) platform::dialogs().notice(kErrorPrefix + photoError);
  return false;
}

bool AssetDef::cancelButton_MouseDown(platform::BevelButton*, int, int) {
  // A confirmed save that failed keeps the edits on the form.
  if (!checkForChanges()) return false;
  bChangesMade = false;
  fldLastChanged.clear();
  hideButtons(2);
  // Disabled before cleared, so that the clear's changes are not taken for edits.
  disableAssetFields();
  clearAssetFields();
  return false;
}

// ---- Purchase date ----------------------------------------------------------------------

bool AssetDef::BevelButton2_MouseDown(platform::BevelButton*, int, int) {
  const bool picked = openDatePicker();
  bChangesMade = true;
  // A picked day is an edit of the field like a typed one, so leaving the asset asks
  // about it rather than dropping it; a cancelled picker changed nothing worth asking about.
  if (picked) setChangesMade(datePurchased());
  return false;
}
