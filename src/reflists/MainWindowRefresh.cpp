#include "reflists/MainWindowRefresh.h"

#include <QSignalBlocker>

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

}  // namespace

void setMainRefreshHookForTests(std::function<void(MainRefresh)> h) { hook() = std::move(h); }

void refreshMainWindow(std::initializer_list<MainRefresh> what) {
  if (hook()) {
    for (MainRefresh r : what) hook()(r);
    return;
  }
  AssetDef* w = AssetDefInstance();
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
