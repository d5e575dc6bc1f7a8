// The main window's asset records: connection, list, popups, load, form state, saving.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <limits>
#include <sys/stat.h>
#include <utility>

#include "app/DataFolderLoss.h"
#include "app/Module1.h"
#include "assets/AssetConnection.h"
#include "assets/AssetList.h"
#include "assets/AssetRecord.h"
#include "assets/LockedReads.h"
#include "assets/ReferenceLists.h"
#include "mainwindow/AssetDef.h"
#include "mainwindow/AssetDefFields.h"
#include "photostore/PhotoFiles.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"

using namespace mainwindow;

namespace {

const QString kNoAsset = QStringLiteral("-1");
const QString kSaveQuestion = QStringLiteral("Changes were made to the current item...do you want to save it?");
const QString kCopyQuestion =
    QStringLiteral("This action will save the current details as a new asset...ok to continue?");
const QString kErrorPrefix = QStringLiteral("Sorry, an error occurred: ");
const QString kInsertErrorPrefix = QStringLiteral("DB Error: ");
constexpr int kSavedNoteMs = 2000;

// Depth of clearAssetFields calls under way. While the form is half cleared its own
// change events must neither ask about nor save what is left of the asset.
int gClearDepth = 0;
// Counts list refills, so that a refill that a nested save already redid stops.
int gFillGeneration = 0;
// The rows the asset list was last filled with, the filter they were selected by and the
// state of the database they were read from: a refill while nothing was written shows
// them again without reading them, and a save changes the one row it touched.
std::weak_ptr<assets::AssetListRows> gListedRows;
assets::SqlTail gListedClause;
// Rows read ahead while the splash shows, for the window's first fill.
std::shared_ptr<assets::AssetListRows> gRowsReadAhead;

bool sameClause(const assets::SqlTail& a, const assets::SqlTail& b) { return a.sql == b.sql && a.params == b.params; }

// A database file's state: which file it is and what was committed to it. Equal states
// mean the same rows. The watching connection only reads, so every commit it counts
// (data_version) was made by another connection, this program's own included.
struct DatabaseState {
  QString path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  qint64 modifiedNs = -1;
  qint64 version = -1;
  bool operator==(const DatabaseState&) const = default;
};
std::unique_ptr<platform::Database> gWatch;
dev_t gWatchDevice = 0;
ino_t gWatchInode = 0;
DatabaseState gListedState;  // path empty: nothing known

std::optional<DatabaseState> databaseState(const QString& dataFolder) {
  if (dataFolder.isEmpty()) return std::nullopt;
  DatabaseState state;
  state.path = QDir(dataFolder).filePath(Module1::gDbFileName);
  struct stat st {};
  if (::stat(QFile::encodeName(state.path).constData(), &st) != 0) return std::nullopt;
  state.device = st.st_dev;
  state.inode = st.st_ino;
  state.size = st.st_size;
  state.modifiedNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // A file put in place of the one watched (a restore, say) is watched anew: the old
  // connection would go on counting the commits of the file it opened.
  if (!gWatch || gWatch->filePath() != state.path || !gWatch->isOpen() || gWatchDevice != st.st_dev ||
      gWatchInode != st.st_ino) {
    gWatch = std::make_unique<platform::Database>(state.path);
    if (!gWatch->open()) {
      gWatch.reset();
      return std::nullopt;
    }
    gWatchDevice = st.st_dev;
    gWatchInode = st.st_ino;
  }
  qint64 version = -1;
  if (!gWatch->forEachRow(QStringLiteral("PRAGMA data_version"), {},
                          [&](const platform::RowView& row) { version = row.int64(0); }) ||
      version < 0) {
    gWatch.reset();
    return std::nullopt;
  }
  state.version = version;
  return state;
}

// Whether the rows listed are still what the list query returns for filter.
bool listedRowsCurrent(const assets::AssetFilter& filter) {
  if (gListedState.path.isEmpty() || !sameClause(gListedClause, assets::buildAssetFilterClause(filter))) return false;
  const std::optional<DatabaseState> now = databaseState(Module1::gDataFolder);
  return now && *now == gListedState;
}

struct Depth {
  explicit Depth(int& d) : depth(d) { ++depth; }
  ~Depth() { --depth; }
  int& depth;
};

// The hidden id of an asset that is not stored ("-1"; empty before the form was first used).
bool isUnstored(const QString& idText) { return idText == kNoAsset || idText.isEmpty(); }

// A control's own enabled flag, not that of the panel it lies on.
bool ownEnabled(const QWidget* w) { return !w->testAttribute(Qt::WA_ForceDisabled); }

// The text areas convert CR and CRLF line ends on display. What was stored is kept beside
// the control so that an untouched area is written back byte for byte.
const char* const kStoredText = "stowbookStoredText";
const char* const kShownText = "stowbookShownText";

void setAreaByCode(Module1::customTextArea* area, const QString& stored) {
  area->setByCode(stored);
  area->setProperty(kStoredText, stored);
  area->setProperty(kShownText, area->text());
}

QString areaTextToSave(const Module1::customTextArea* area) {
  const QString shown = area->text();
  const QVariant loaded = area->property(kShownText);
  if (loaded.isValid() && loaded.toString() == shown) return area->property(kStoredText).toString();
  return shown;
}

// Set on a reference popup whose list could not be read: the asset's stored choice is kept
// in its hidden field, and no row shown means "as stored", not "none".
const char* const kListUnread = "stowbookListUnread";
const QString kListUnreadText = QStringLiteral("(could not be read)");

// The identifier a popup gives a reference column: its selected row's tag; with no row
// selected "-1", or, while its list could not be read, the stored one its hidden field holds.
QString popupId(const platform::PopupMenu* popup, const platform::TextField* hidden) {
  if (popup->listIndex() >= 0) return popup->selectedTag();
  if (popup->property(kListUnread).toBool() && !hidden->text().isEmpty()) return hidden->text();
  return kNoAsset;
}

}  // namespace

// ---- Connection ---------------------------------------------------------------------

namespace {
// Set once a locked database has been reported, until the event loop next turns: the
// command that ran into it fails at once in its later steps, without waiting out the busy
// timeout and saying the same again at every one.
bool gBusyReported = false;

// What a lock kept the window from reading (Unread bits), and the window it concerns: a
// window made anew owes nothing of an earlier one.
int gUnread = 0;
QPointer<AssetDef> gUnreadWindow;
bool gLookScheduled = false;
// Set while the program reads again on its own: a lock it runs into is not told again.
bool gReadingAgain = false;
// Set while the window's first reads run (assets::FirstReading): their caller tells of a lock.
bool gFirstReading = false;
bool gFirstReadingLocked = false;
bool gFirstReadingWriteLocked = false;
// Set while a command tells of a lock itself (assets::LockToldByCaller).
int gCallerTellsLocks = 0;
bool locksUntold() { return gReadingAgain || gFirstReading || gCallerTellsLocks > 0; }
constexpr int kLookAgainMs = 1000;

bool unreadFor(const AssetDef* w) { return gUnread != 0 && gUnreadWindow == w; }

// Whether the database lets itself be read now; a lock fails at once rather than being
// waited for, so looking never holds up the window.
bool databaseAnswers(const QString& dataFolder) {
  platform::Database probe(QDir(dataFolder).filePath(Module1::gDbFileName));
  return probe.openWithoutWaiting();
}

void readAgainNow(AssetDef* w);

void lookAgainLater(AssetDef* w) {
  if (gLookScheduled) return;
  gLookScheduled = true;
  QTimer::singleShot(kLookAgainMs, w, [w] {
    gLookScheduled = false;
    platform::guarded([w] { readAgainNow(w); });
  });
}

void readAgainNow(AssetDef* w) {
  if (!unreadFor(w) || Module1::gDataFolder.isEmpty()) return;
  // Not under a message box or a command's own loop, and not over edits: the refill would
  // ask about them. The save of the edits refills the list itself.
  if (QApplication::activeModalWidget() != nullptr || w->hasUnsavedEdits() ||
      !databaseAnswers(Module1::gDataFolder)) {
    lookAgainLater(w);
    return;
  }
  const int what = std::exchange(gUnread, 0);
  struct Quiet {
    Quiet() { gReadingAgain = true; }
    ~Quiet() { gReadingAgain = false; }
  } quiet;
  if (what & static_cast<int>(assets::Unread::ViewFilter)) w->fillViewFilter();  // refills the list
  else if (what & static_cast<int>(assets::Unread::List)) w->fillAssetList();
  if (what & static_cast<int>(assets::Unread::Popups)) {
    w->fillCategoryPopups();
    w->fillPolicyPopups();
    w->fillLocationsPopup();
  }
}

}  // namespace

namespace assets {

void readAgainLater(AssetDef* window, Unread what) {
  if (gFirstReading) {
    gFirstReadingLocked = true;
    gBusyReported = true;  // the window is made anew: its other reads need not wait
  }
  if (gUnreadWindow != window) {
    // A look scheduled for a window that is gone went with it.
    gUnread = 0;
    gLookScheduled = false;
  }
  gUnreadWindow = window;
  gUnread |= static_cast<int>(what);
  lookAgainLater(window);
}

bool unreadWaiting() { return gUnread != 0 && !gUnreadWindow.isNull(); }

FirstReading::FirstReading() {
  gFirstReading = true;
  gFirstReadingLocked = false;
  gFirstReadingWriteLocked = false;
  // A lock met before (the one asked about) is no reason for these reads not to try.
  gBusyReported = false;
}

FirstReading::~FirstReading() {
  gFirstReading = false;
  if (!std::exchange(gFirstReadingLocked, false)) return;
  gBusyReported = false;
  gUnread = 0;
  gUnreadWindow = nullptr;
}

bool FirstReading::locked() const { return gFirstReadingLocked; }

// A lock told already since the event loop last turned is not told again.
LockToldByCaller::LockToldByCaller() : tells_(!locksUntold() && !gBusyReported) { ++gCallerTellsLocks; }

LockToldByCaller::~LockToldByCaller() { --gCallerTellsLocks; }

bool FirstReading::lockedWriting() const { return gFirstReadingLocked && gFirstReadingWriteLocked; }

}  // namespace assets

void AssetDef::OpenDB() {
  if (Module1::gDataFolder.isEmpty()) return;
  if (gBusyReported) {
    mDB = std::make_unique<platform::Database>();  // unconnected
    return;
  }
  assets::OpenedDatabase opened = assets::openAssetDatabase(Module1::gDataFolder);
  if (!opened.failure.isEmpty()) {
    mDB = std::make_unique<platform::Database>();  // unconnected
    if (opened.busy) {
      // Another program holds the database for now: the folder, the list and the edits
      // stay, and the next command tries again.
      gBusyReported = true;
      if (gFirstReading) gFirstReadingWriteLocked = opened.busyWriting;
      if (!locksUntold()) platform::dialogs().notice(opened.failure);
      QTimer::singleShot(0, QCoreApplication::instance(), [] { gBusyReported = false; });
      return;
    }
    Module1::forgetDataFolder();
    platform::dialogs().notice(opened.failure);
    return;
  }
  mDB = std::move(opened.db);
  // The database answers a command: what a lock kept from being read is read now.
  if (unreadFor(this) && !gReadingAgain)
    QTimer::singleShot(0, this, [this] { platform::guarded([this] { readAgainNow(this); }); });
}

namespace {
bool databaseReady(const AssetDef* w) {
  return !Module1::gDataFolder.isEmpty() && w->mDB && w->mDB->isOpen();
}
// After OpenDB: the connection failed but the folder stays, as only a lock does.
bool databaseBusy(const AssetDef* w) { return !Module1::gDataFolder.isEmpty() && !databaseReady(w); }
}  // namespace

bool AssetDef::openDatabase() {
  OpenDB();
  return databaseReady(this);
}

QString AssetDef::stripLeadingZeros(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text.at(i) == QLatin1Char('0')) ++i;
  return text.mid(i);
}

// ---- Asset list ---------------------------------------------------------------------

assets::AssetFilter AssetDef::currentAssetFilter() const {
  assets::AssetFilter filter;
  filter.viewTag = ViewBox1()->listIndex() >= 0 ? ViewBox1()->selectedTag() : kNoAsset;
  filter.searchMode = bSearchMode;
  filter.term1 = srchBox1()->text();
  filter.term2 = srchBox2()->text();
  filter.connective = srchCombo1()->text();
  return filter;
}

bool AssetDef::fillAssetList() {
  if (Module1::gDataFolder.isEmpty()) return true;
  OpenDB();
  // A locked database (the folder is kept): the list goes on showing what it showed, and
  // is read again once the database answers.
  if (databaseBusy(this)) {
    assets::readAgainLater(this, assets::Unread::List);
    return false;
  }

  const assets::AssetFilter filter = currentAssetFilter();
  // Read before the rows go: losing the selection clears the form and its id.
  const QString current = assetID()->text();

  const int generation = ++gFillGeneration;
  platform::ListBox* list = AssetList();
  std::shared_ptr<assets::AssetListRows> rows = gListedRows.lock();
  if (!rows) rows = gRowsReadAhead;
  gRowsReadAhead.reset();
  list->deleteAllRows();
  if (generation != gFillGeneration) return true;  // a save made while the rows went refilled it

  bool ok = false;
  bool busy = false;
  QString error;
  if (databaseReady(this)) {
    // Read before the query: a commit made meanwhile makes the next refill read again.
    const std::optional<DatabaseState> state = databaseState(Module1::gDataFolder);
    if (rows && state && *state == gListedState && sameClause(gListedClause, assets::buildAssetFilterClause(filter))) {
      ok = true;  // nothing was written since these rows were read: the query returns them
    } else {
      gListedState = {};
      // The rows the list showed are read into again when nothing else holds them: a
      // refill of many rows then asks the system for no new memory.
      if (!rows || rows.use_count() > 1) rows = std::make_shared<assets::AssetListRows>();
      ok = assets::queryAssetListInto(*mDB, filter, *rows, &error);
      // An empty list would pass for "nothing found". One a lock taken meanwhile kept
      // empty is read again once the database answers.
      busy = !ok && mDB->isBusy();
      if (busy) assets::readAgainLater(this, assets::Unread::List);
      if (!ok && !(busy && locksUntold())) platform::dialogs().notice(kErrorPrefix + error);
      if (ok && state) gListedState = *state;
    }
  }
  gListedRows.reset();
  if (!ok) {
    gListedState = {};
    totalNumAssetsLabel()->setText(assets::assetCountText(0));
    return !busy;
  }
  // The list reads the rows where the query left them: no text per cell until it is drawn.
  const int count = rows->size();
  const int selected = isUnstored(current) ? -1 : rows->findId(current);
  gListedRows = rows;
  gListedClause = assets::buildAssetFilterClause(filter);
  list->setSourceRows(std::move(rows));

  // Selected only once every row is in, so the handlers that run now see the whole list.
  if (selected >= 0) {
    list->setListIndex(selected);
    if (generation != gFillGeneration) return true;
    list->scrollToRow(selected);
  }
  totalNumAssetsLabel()->setText(assets::assetCountText(count));
  return true;
}

void prepareAssetListAhead(const QString& dataFolder) {
  gRowsReadAhead.reset();
  gListedState = {};
  // Reading ahead is only a head start: under another program's lock it would hold up the
  // splash for the busy timeout before the decision waits it out again.
  if (dataFolder.isEmpty() || !databaseAnswers(dataFolder)) return;
  const std::optional<DatabaseState> state = databaseState(dataFolder);
  if (!state) return;
  // The rows the window's first fill asks for: no view filter yet, no search.
  const assets::AssetFilter filter;
  auto rows = std::make_shared<assets::AssetListRows>();
  if (!assets::queryAssetListInto(*gWatch, filter, *rows)) return;
  gRowsReadAhead = std::move(rows);
  gListedClause = assets::buildAssetFilterClause(filter);
  gListedState = *state;
}

bool AssetDef::updateAssetListAfterSave(qint64 id) {
  if (Module1::gDataFolder.isEmpty() || !databaseReady(this)) return false;
  platform::ListBox* list = AssetList();
  const std::shared_ptr<const assets::AssetListRows> shown = gListedRows.lock();
  const assets::AssetFilter filter = currentAssetFilter();
  // Only rows this list was filled with by the same filter, still in the query's order of
  // names, can be changed into what a refill would read.
  if (!shown || list->listModel()->source() != shown.get() || !shown->namesInByteOrder() ||
      !sameClause(gListedClause, assets::buildAssetFilterClause(filter)))
    return false;
  const std::optional<assets::AssetListRows> saved = assets::queryAssetListRow(*mDB, filter, id);
  // Left out by the filter now, or an error: the refill clears the form or reports.
  if (!saved || saved->size() != 1) return false;
  const int removed = shown->findId(id);
  const QByteArray name = saved->cell(0, assets::kItemColumn).toUtf8();
  const std::optional<int> place = shown->placeInNameOrder(name, removed);
  if (!place) return false;  // a tie of names: only the database knows their order
  auto next = std::make_shared<assets::AssetListRows>(shown->changed(removed, *saved, *place));

  // The same steps, in the same order, as fillAssetList: the selection goes (the handler
  // clears the form), the rows change, the saved asset's row is selected again (the
  // handler loads it) and comes to the top.
  const int generation = ++gFillGeneration;
  list->setListIndex(-1);
  if (generation != gFillGeneration) return true;  // a save made meanwhile refilled it
  if (list->listModel()->source() != shown.get()) return false;
  gListedRows = next;
  const std::optional<DatabaseState> state = databaseState(Module1::gDataFolder);
  gListedState = state ? *state : DatabaseState{};
  list->replaceSourceRow(next, removed, *place);
  list->setListIndex(*place);
  if (generation != gFillGeneration) return true;
  list->scrollToRow(*place);
  totalNumAssetsLabel()->setText(assets::assetCountText(next->size()));
  return true;
}

// ---- Reference popups ---------------------------------------------------------------

namespace {

// Rebuilds the popups from rows and selects in each the row its hidden field names. A
// choice the user made and has not saved yet is kept over the hidden field, except while
// an asset loads. The refill itself is no edit: the form's change state is kept.
void fillPopups(AssetDef* w, const std::vector<std::pair<platform::PopupMenu*, platform::TextField*>>& popups,
                const std::vector<assets::ChoiceRow>& rows) {
  const bool dirty = w->bChangesMade;
  const QString lastChanged = w->fldLastChanged;
  for (const auto& [popup, hidden] : popups) {
    const bool keepChoice = !w->bLoadingAssetInfo && popup->listIndex() >= 0;
    const QString wanted = keepChoice ? popup->selectedTag() : hidden->text();
    popup->deleteAllRows();
    for (const assets::ChoiceRow& row : rows) popup->addRow(row.text, row.tag);
    popup->setListIndex(assets::popupRowForId(rows, wanted));
    popup->setProperty(kListUnread, false);
    popup->setPlaceholderText(QString());
  }
  w->bChangesMade = dirty;
  w->fldLastChanged = lastChanged;
}

// The popups' lists could not be read (a lock, a query that failed): their rows stay as last
// read, each shows its hidden field's stored choice where those rows hold it, and says that
// its list could not be read where nothing is shown. A save then keeps what is stored.
void keepStoredChoices(AssetDef* w, const std::vector<std::pair<platform::PopupMenu*, platform::TextField*>>& popups) {
  const bool dirty = w->bChangesMade;
  const QString lastChanged = w->fldLastChanged;
  for (const auto& [popup, hidden] : popups) {
    popup->setProperty(kListUnread, true);
    popup->setPlaceholderText(kListUnreadText);
    if (!w->bLoadingAssetInfo && popup->listIndex() >= 0) continue;  // the user's choice
    int row = -1;
    for (int i = 1; i < popup->rowCount() && row < 0; ++i)
      if (popup->rowTag(i) == hidden->text()) row = i;
    popup->setListIndex(row);
  }
  w->bChangesMade = dirty;
  w->fldLastChanged = lastChanged;
}

}  // namespace

namespace {

using PopupFields = std::vector<std::pair<platform::PopupMenu*, platform::TextField*>>;

// Fills popups, after OpenDB, from a reference list read by query (no list when the query
// failed), whose rows rowsOf makes; a list that could not be read keeps the stored choices.
// A folder given up by OpenDB leaves the empty row alone.
template <typename Query, typename Rows>
void fillReferencePopups(AssetDef* w, platform::Database* db, const PopupFields& popups, Query query, Rows rowsOf) {
  if (databaseBusy(w)) {  // the choices stay as they are, and are read again later
    keepStoredChoices(w, popups);
    assets::readAgainLater(w, assets::Unread::Popups);
    return;
  }
  decltype(query(*db)) found;
  if (databaseReady(w)) {
    found = query(*db);
    if (!found) {
      keepStoredChoices(w, popups);
      if (db->isBusy()) assets::readAgainLater(w, assets::Unread::Popups);
      return;
    }
  }
  fillPopups(w, popups, rowsOf(found.value_or(typename decltype(found)::value_type{})));
}

}  // namespace

void AssetDef::fillCategoryPopups() {
  if (Module1::gDataFolder.isEmpty()) return;
  OpenDB();
  fillReferencePopups(this, mDB.get(), {{categoryCombo1(), catID1()}, {categoryCombo2(), catID2()}},
                      assets::queryCategories, assets::categoryPopupRows);
}

void AssetDef::fillPolicyPopups() {
  if (Module1::gDataFolder.isEmpty()) return;
  OpenDB();
  fillReferencePopups(this, mDB.get(), {{policyCombo1(), policyID1()}, {policyCombo2(), policyID2()}},
                      assets::queryPolicies, assets::policyPopupRows);
}

void AssetDef::fillLocationsPopup() {
  if (Module1::gDataFolder.isEmpty()) return;
  OpenDB();
  fillReferencePopups(this, mDB.get(), {{locationCombo(), locID()}}, assets::queryLocations,
                      assets::locationPopupRows);
}

// ---- The form's controls ------------------------------------------------------------

namespace {

Module1::customTextField* customField(const AssetDef* w, int n) {
  return qobject_cast<Module1::customTextField*>(w->controlByName(QStringLiteral("customFldData%1").arg(n)));
}

}  // namespace

// ---- Loading ------------------------------------------------------------------------

void AssetDef::GetAssetInfo() {
  if (Module1::gDataFolder.isEmpty()) return;
  struct Loading {
    explicit Loading(AssetDef* w) : w(w) { w->bLoadingAssetInfo = true; }
    ~Loading() { w->bLoadingAssetInfo = false; }
    AssetDef* w;
  } loading(this);

  OpenDB();
  // Nothing is read; the callers have checked, so this is a lock taken in between.
  if (databaseBusy(this)) return;
  const std::optional<qint64> id = assets::parseAssetId(assetID()->text());
  if (databaseReady(this) && id) {
    const assets::LoadedAsset a = assets::loadAsset(*mDB, *id);
    if (a.main) {
      const assets::AssetMainFields& m = *a.main;
      assetName()->setByCode(m.assetName);
      datePurchased()->setByCode(m.datePurchased);
      catID1()->setText(m.catID1);
      catID2()->setText(m.catID2);
      policyID1()->setText(m.policyID1);
      policyID2()->setText(m.policyID2);
      locID()->setText(m.locID);
      Module1::gSelectedAssetID = static_cast<int>(a.rowId);
    }
    if (a.details) {
      const assets::AssetDetailFields& d = *a.details;
      replacementCost()->setByCode(d.replacementCost);
      price()->setByCode(d.price);
      setAreaByCode(description(), d.description);
      serialNum()->setByCode(d.serialNum);
      modelNum()->setByCode(d.modelNum);
      chkAppraisalDone()->setValue(d.appraisalDone);
      chkReceiptCaptured()->setValue(d.receiptCaptured);
      purchasedFrom()->setByCode(d.purchasedFrom);
      willedTo()->setByCode(d.willedTo);
      roomArea()->setByCode(d.roomArea);
      setAreaByCode(notes(), d.notes);
    }
    if (a.custom)
      for (int n = 1; n <= assets::kCustomFieldCount; ++n)
        customField(this, n)->setByCode((*a.custom)[static_cast<size_t>(n - 1)]);
  }

  loadAssetPhotos();
  fillCategoryPopups();
  fillLocationsPopup();
  fillPolicyPopups();
  loadAssetDocs();
  bChangesMade = false;
  fldLastChanged.clear();
}

// ---- Clearing, enabling, disabling, buttons -------------------------------------------

void AssetDef::clearAssetFields() {
  {
    Depth clearing(gClearDepth);
    assetName()->setByCode(QString());
    replacementCost()->setByCode(QString());
    price()->setByCode(QString());
    setAreaByCode(description(), QString());
    serialNum()->setByCode(QString());
    modelNum()->setByCode(QString());
    chkAppraisalDone()->setValue(false);
    purchasedFrom()->setByCode(QString());
    willedTo()->setByCode(QString());
    roomArea()->setByCode(QString());
    for (const char* name : {"policyID1", "policyID2", "locID", "catID1", "catID2"})
      qobject_cast<platform::TextField*>(controlByName(QLatin1String(name)))->setText(kNoAsset);
    datePurchased()->setByCode(QString());
    AssetList()->setListIndex(-1);
    assetID()->setText(kNoAsset);
    clearAssetPhotos();
    for (const QString& name : kPopups) qobject_cast<platform::PopupMenu*>(controlByName(name))->setListIndex(-1);
    // Nothing of the asset shown before may stay behind for the next one. These controls
    // are not switched off with the form (notes never is), so their emptying must not
    // name itself as the last edit of a closed form.
    const QString lastChanged = fldLastChanged;
    chkReceiptCaptured()->setValue(false);
    setAreaByCode(notes(), QString());
    for (int n = 1; n <= assets::kCustomFieldCount; ++n) customField(this, n)->setByCode(QString());
    fldLastChanged = lastChanged;
    documentList()->deleteAllRows();
    currentDoc.clear();
    viewDocumentButton()->setVisible(false);
    deleteDocumentButton()->setVisible(false);
  }
  bChangesMade = false;
}

void AssetDef::disableAssetFields() {
  // The hidden id is empty at design; an empty form shows no asset.
  if (assetID()->text().isEmpty()) assetID()->setText(kNoAsset);
  const QStringList fields = {"assetName", "replacementCost", "price", "description", "serialNum", "modelNum",
                              "chkAppraisalDone", "chkReceiptCaptured", "purchasedFrom", "willedTo", "roomArea",
                              "datePurchased"};
  for (const QString& name : fields) controlByName(name)->setEnabled(false);
  AssetList()->setListIndex(-1);
  for (const QString& name : kPopups) qobject_cast<platform::PopupMenu*>(controlByName(name))->setListIndex(-1);
  for (int n = 1; n <= assets::kCustomFieldCount; ++n) customField(this, n)->setEnabled(false);
  for (const QString& name : kPopups) controlByName(name)->setEnabled(false);
  for (int slot = 1; slot <= 17; ++slot) photoCanvas(slot)->setEnabled(false);
  for (const char* name : {"policyID1", "policyID2", "locID", "catID1", "catID2"})
    qobject_cast<platform::TextField*>(controlByName(QLatin1String(name)))->setText(kNoAsset);
  TabPanel1()->setEnabled(false);
  bChangesMade = false;
  fldLastChanged.clear();
}

void AssetDef::enableAssetFields() {
  const QStringList fields = {"assetName", "replacementCost", "price", "description", "serialNum", "modelNum",
                              "chkAppraisalDone", "chkReceiptCaptured", "purchasedFrom", "willedTo", "roomArea",
                              "datePurchased"};
  for (const QString& name : fields) controlByName(name)->setEnabled(true);
  for (const QString& name : kPopups) controlByName(name)->setEnabled(true);
  for (int n = 1; n <= assets::kCustomFieldCount; ++n) customField(this, n)->setEnabled(true);
  for (int slot = 1; slot <= 17; ++slot) photoCanvas(slot)->setEnabled(true);
  for (int slot = 1; slot <= 17; ++slot) photoCanvas(slot)->setFileDrops(platform::FileDrops::Jpeg);
  TabPanel1()->setEnabled(true);
  documentList()->setFileDrops(platform::FileDrops::AnyFile);
  bChangesMade = false;
  fldLastChanged.clear();
}

void AssetDef::setSaveMsg(const QVariant& value) {
  saveMsgText()->setText(value.toString());
  bJustSaved = false;
}

void AssetDef::hideButtons(int mode) {
  if (mode >= 0 && mode <= 2) {
    const QList<QWidget*> row = {prevAssetButton(), nextAssetButton(), SaveButton(), SaveAsCopyButton(),
                                 DeleteButton(), AddNewButton(), cancelButton()};
    for (QWidget* b : row) b->setVisible(mode == 1 ? b != AddNewButton() : mode == 2 && b == AddNewButton());
  }
  // At the ends of the list: with an empty list "no row" is also the last row.
  const int selected = AssetList()->listIndex();
  if (selected == AssetList()->rowCount() - 1) nextAssetButton()->setVisible(false);
  if (selected == 0) prevAssetButton()->setVisible(false);
}

// ---- Change tracking ----------------------------------------------------------------

namespace {

void scheduleSaveMsgClear(AssetDef* w) {
  // Each save empties the note on its own timer; an earlier one is not replaced.
  QTimer::singleShot(kSavedNoteMs, w, [w] { platform::guarded([w] { w->setSaveMsg(QString()); }); });
}

// After a save that failed: the list shows the asset still in the form again, without
// running the selection handling a second time.
void reselectShownAsset(AssetDef* w) {
  platform::ListBox* list = w->AssetList();
  const QString id = w->assetID()->text();
  int row = -1;
  for (int i = 0; i < list->rowCount() && row < 0; ++i)
    if (list->cell(i, assets::kIdColumn) == id) row = i;
  const QSignalBlocker quiet(list);
  list->setListIndex(row);
}

}  // namespace

bool AssetDef::hasUnsavedEdits() const {
  return gClearDepth == 0 && bChangesMade && !fldLastChanged.isEmpty();
}

bool AssetDef::checkForChanges() {
  if (!hasUnsavedEdits()) return true;
  // Enter keeps the edits.
  if (!platform::dialogs().askYesNo(kSaveQuestion, platform::Answer::Yes)) return true;
  return saveAskedEdits();
}

bool AssetDef::settleEditsBeforeQuit() {
  if (!hasUnsavedEdits()) return true;
  switch (platform::dialogs().askSaveDiscardCancel(kSaveQuestion)) {
    case platform::SaveChoice::Save:
      return saveAskedEdits();
    case platform::SaveChoice::Discard:
      // Given up for good: nothing later on the way out asks about them again.
      bChangesMade = false;
      fldLastChanged.clear();
      return true;
    case platform::SaveChoice::Cancel:
      break;
  }
  return false;
}

bool AssetDef::saveAskedEdits() {
  bJustSaved = true;
  if (!SaveAsset()) {
    // Reported by the save; the edits stay and the caller stays where it is.
    setSaveMsg(QString());
    return false;
  }
  setSaveMsg(QStringLiteral("Saved!"));
  scheduleSaveMsgClear(this);
  bChangesMade = false;
  fldLastChanged.clear();
  return true;
}

void AssetDef::setChangesMade(QWidget* control) {
  if (control != nullptr && ownEnabled(control) &&
      (qobject_cast<platform::TextField*>(control) || qobject_cast<platform::TextArea*>(control) ||
       qobject_cast<platform::CheckBox*>(control) || qobject_cast<platform::Canvas*>(control) ||
       qobject_cast<platform::PopupMenu*>(control)))
    fldLastChanged = control->objectName();
  if (!bLoadingAssetInfo) bChangesMade = true;
}

void AssetDef::assetName_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::description_TextChange(Module1::customTextArea* control) { setChangesMade(control); }
void AssetDef::serialNum_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::modelNum_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::categoryCombo1_Change(platform::PopupMenu* control) { setChangesMade(control); }
void AssetDef::price_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::purchasedFrom_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::replacementCost_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::policyCombo1_Change(platform::PopupMenu* control) { setChangesMade(control); }
void AssetDef::willedTo_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::roomArea_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::locationCombo_Change(platform::PopupMenu* control) { setChangesMade(control); }
void AssetDef::chkReceiptCaptured_Action(platform::CheckBox* control) { setChangesMade(control); }
void AssetDef::chkAppraisalDone_Action(platform::CheckBox* control) { setChangesMade(control); }
void AssetDef::policyCombo2_Change(platform::PopupMenu* control) { setChangesMade(control); }
void AssetDef::customFldData1_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData2_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData3_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData4_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData5_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData6_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData7_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData8_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData9_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData10_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData11_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData12_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData13_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData14_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::customFldData15_TextChange(Module1::customTextField* control) { setChangesMade(control); }
void AssetDef::notes_TextChange(Module1::customTextArea* control) { setChangesMade(control); }
void AssetDef::categoryCombo2_Change(platform::PopupMenu* control) { setChangesMade(control); }
void AssetDef::datePurchased_TextChange(Module1::customTextField* control) { setChangesMade(control); }

// ---- Saving -------------------------------------------------------------------------

namespace {

assets::AssetRecord formRecord(const AssetDef* w) {
  assets::AssetRecord r;
  r.main.assetName = w->assetName()->text();
  r.main.datePurchased = w->datePurchased()->text();
  r.main.catID1 = popupId(w->categoryCombo1(), w->catID1());
  r.main.catID2 = popupId(w->categoryCombo2(), w->catID2());
  r.main.policyID1 = popupId(w->policyCombo1(), w->policyID1());
  r.main.policyID2 = popupId(w->policyCombo2(), w->policyID2());
  r.main.locID = popupId(w->locationCombo(), w->locID());
  assets::AssetDetailFields& d = r.details;
  d.replacementCost = w->replacementCost()->text();
  d.price = w->price()->text();
  d.description = areaTextToSave(w->description());
  d.serialNum = w->serialNum()->text();
  d.modelNum = w->modelNum()->text();
  d.appraisalDone = w->chkAppraisalDone()->value();
  d.receiptCaptured = w->chkReceiptCaptured()->value();
  d.purchasedFrom = w->purchasedFrom()->text();
  d.willedTo = w->willedTo()->text();
  d.roomArea = w->roomArea()->text();
  d.notes = areaTextToSave(w->notes());
  for (int n = 1; n <= assets::kCustomFieldCount; ++n) r.custom[static_cast<size_t>(n - 1)] = customField(w, n)->text();
  return r;
}

// The button row after a save: the editing row while the form still holds an asset,
// otherwise only "Add New Asset", so Save can never store an empty form.
int buttonModeAfterSave(const AssetDef* w) { return w->TabPanel1()->isEnabled() ? 1 : 2; }

}  // namespace

bool AssetDef::SaveAsset() {
  if (Module1::gDataFolder.isEmpty()) {
    // Nothing to write to; said aloud, as the edits stay unsaved.
    platform::dialogs().notice(kErrorPrefix + Module1::noDataFolderText(QStringLiteral("No data folder is set.")));
    return false;
  }
  OpenDB();
  if (!databaseReady(this)) return false;  // OpenDB has said why

  const QString shownId = assetID()->text();
  const bool insert = isUnstored(shownId);
  qint64 id = -1;
  if (!insert) {
    const std::optional<qint64> parsed = assets::parseAssetId(shownId);
    if (!parsed) {
      platform::dialogs().notice(kErrorPrefix + QStringLiteral("\"%1\" is no asset identifier.").arg(shownId));
      return false;
    }
    id = *parsed;
  }

  // A photo save cut short before (a kill) left its journal: what it set aside from the
  // photo names this save may take comes back first.
  if (!Module1::gImagesInDatabase)
    photostore::settleCutShortPhotoSaves(Module1::gDataFolder, *mDB,
                                         [](const QString& note) { platform::dialogs().notice(note); });

  // Only rows that nothing but this save has changed since they were read can be changed
  // in place afterwards.
  const bool listCurrent = listedRowsCurrent(currentAssetFilter());

  // The photos go in the rows' transaction, under the id that the rows got.
  bool photosTried = false;
  bool photosStored = false;
  QString photosNote;
  photostore::PhotoFilesWritten photoFiles;
  const assets::SaveResult result =
      assets::saveAsset(*mDB, id, formRecord(this), [&](qint64 assetId, QString& error) {
        photosTried = true;
        assetID()->setText(QString::number(assetId));
        photosStored = storeAssetPhotos(error, &photosNote, &photoFiles);
        return photosStored;
      });

  if (!result.ok) {
    assetID()->setText(shownId);
    if (photosTried) {
      photos.forgetSource();
      // The new id was rolled back and will be given out again: the files the photo save
      // wrote under it go, and what stood at their names comes back. Nothing else at those
      // names is touched: it was never this asset's. A failed photo save took itself back.
      if (insert && photosStored && !Module1::gImagesInDatabase) photosNote = photostore::takeBackPhotoFiles(photoFiles);
    }
    // Files that stood in the way of the photos and are still kept under new names. Only once
    // that is said does the journal go: a kill before then leaves the next start to say it.
    // The rows of an asset that was stored already stand as they were, its photos as written;
    // a journal the take-back let go (a photo would not go) is the next start's to settle.
    if (!photosNote.isEmpty()) platform::dialogs().notice(photosNote);
    photostore::finishPhotoFiles(photoFiles);
    const QString prefix = insert && !result.beforeCommitFailed ? kInsertErrorPrefix : kErrorPrefix;
    platform::dialogs().notice(prefix + result.error);
    return false;
  }

  // Files that stood in the way of the photos were kept under new names; once that is said,
  // the journal goes.
  if (!photosNote.isEmpty()) platform::dialogs().notice(photosNote);
  photostore::finishPhotoFiles(photoFiles);
  assetID()->setText(QString::number(result.assetId));
  bChangesMade = false;
  fldLastChanged.clear();
  if (!listCurrent || !updateAssetListAfterSave(result.assetId)) fillAssetList();
  return true;
}

bool AssetDef::SaveButton_MouseDown(platform::BevelButton*, int, int) {
  bJustSaved = true;
  const bool saved = SaveAsset();
  hideButtons(buttonModeAfterSave(this));
  if (saved) {
    setSaveMsg(QStringLiteral("Saved!"));
    scheduleSaveMsgClear(this);
  } else {
    setSaveMsg(QString());
  }
  return false;
}

bool AssetDef::SaveAsCopyButton_MouseDown(platform::BevelButton*, int, int) {
  if (!platform::dialogs().askYesNo(kCopyQuestion)) return false;
  bJustSaved = true;
  const QString original = assetID()->text();
  assetID()->setText(kNoAsset);
  const bool saved = SaveAsset();
  // No copy was made: the form goes on showing the asset it was copied from.
  if (!saved) assetID()->setText(original);
  hideButtons(buttonModeAfterSave(this));
  if (saved) {
    setSaveMsg(QStringLiteral("Saved!"));
    scheduleSaveMsgClear(this);
  } else {
    setSaveMsg(QString());
  }
  return false;
}

// ---- Selection and navigation -------------------------------------------------------

void AssetDef::AssetList_Change(platform::ListBox* control) {
  if (!checkForChanges()) {
    reselectShownAsset(this);
    return;
  }
  const int row = control->listIndex();  // read after a save may have rebuilt the list
  if (row < 0) {
    clearAssetFields();
    disableAssetFields();
    if (!bJustSaved) hideButtons(2);
    return;
  }
  const QString id = control->cell(row, assets::kIdColumn);
  if (id == assetID()->text()) return;
  if (!openDatabase()) {  // the form keeps the asset it shows
    reselectShownAsset(this);
    return;
  }
  assetID()->setText(id);
  GetAssetInfo();
  enableAssetFields();
  bChangesMade = false;
  hideButtons(1);
}

namespace {

// Moves the list's selection to row; the list's handler loads that asset. Edits the user
// declined to save are dropped first, so the handler asks nothing more.
void stepTo(AssetDef* w, int row) {
  if (!w->openDatabase()) return;
  w->bChangesMade = false;
  w->fldLastChanged.clear();
  platform::ListBox* list = w->AssetList();
  list->setListIndex(row);
  const QString id = list->cell(row, assets::kIdColumn);
  if (id != w->assetID()->text()) {
    w->assetID()->setText(id);
    w->GetAssetInfo();
    w->enableAssetFields();
  }
  w->bChangesMade = false;
  w->hideButtons(1);
}

}  // namespace

bool AssetDef::nextAssetButton_MouseDown(platform::BevelButton*, int, int) {
  if (!checkForChanges()) return false;
  bChangesMade = false;
  fldLastChanged.clear();
  const int i = AssetList()->listIndex();
  if (i >= AssetList()->rowCount() - 1) return false;
  stepTo(this, i + 1);
  AssetList()->setFocus();
  return false;
}

bool AssetDef::prevAssetButton_MouseDown(platform::BevelButton*, int, int) {
  if (!checkForChanges()) return false;
  bChangesMade = false;
  fldLastChanged.clear();
  const int i = AssetList()->listIndex();
  if (i <= 0) return false;
  stepTo(this, i - 1);
  return false;
}
