#include "reflists/MainWindowRefresh.h"

#include <QSignalBlocker>
#include <vector>

#include "mainwindow/AssetDef.h"

namespace reflists {

namespace {

std::function<void(MainRefresh)>& hook() {
  static std::function<void(MainRefresh)> h;
  return h;
}

// The view filter's rebuild selects its first row, which refills the asset list. The
// list is refilled with its own change handling held back: the open asset keeps its row
// selected and its form untouched, so nothing is asked and no edit is lost.
void rebuildViewFilter(AssetDef* w) {
  const bool dirty = w->bChangesMade;
  const QString lastChanged = w->fldLastChanged;
  {
    const QSignalBlocker quietList(w->AssetList());
    w->bChangesMade = false;
    w->fldLastChanged.clear();
    w->fillViewFilter();
  }
  w->bChangesMade = dirty;
  w->fldLastChanged = lastChanged;
}

// The asset's form keeps its change state: these fields are the stored identifiers, not edits.
void forgetDeleted(AssetDef* w, std::initializer_list<MainRefresh> what, qint64 id) {
  const bool dirty = w->bChangesMade;
  const QString lastChanged = w->fldLastChanged;
  const QString idText = QString::number(id);
  for (MainRefresh r : what) {
    std::vector<platform::TextField*> hidden;
    switch (r) {
      case MainRefresh::ViewFilter: break;
      case MainRefresh::LocationsPopup: hidden = {w->locID()}; break;
      case MainRefresh::CategoryPopups: hidden = {w->catID1(), w->catID2()}; break;
      case MainRefresh::PolicyPopups: hidden = {w->policyID1(), w->policyID2()}; break;
    }
    for (platform::TextField* f : hidden)
      if (f->text().trimmed() == idText) f->setText(QStringLiteral("-1"));
  }
  w->bChangesMade = dirty;
  w->fldLastChanged = lastChanged;
}

}  // namespace

void setMainRefreshHookForTests(std::function<void(MainRefresh)> h) { hook() = std::move(h); }

void refreshMainWindow(std::initializer_list<MainRefresh> what, std::optional<qint64> deletedId) {
  if (hook()) {
    for (MainRefresh r : what) hook()(r);
    return;
  }
  AssetDef* w = AssetDefInstance();
  if (deletedId) forgetDeleted(w, what, *deletedId);
  for (MainRefresh r : what) {
    // The popup fills keep the form's change state themselves.
    switch (r) {
      case MainRefresh::ViewFilter: rebuildViewFilter(w); break;
      case MainRefresh::LocationsPopup: w->fillLocationsPopup(); break;
      case MainRefresh::CategoryPopups: w->fillCategoryPopups(); break;
      case MainRefresh::PolicyPopups: w->fillPolicyPopups(); break;
    }
  }
}

}  // namespace reflists
