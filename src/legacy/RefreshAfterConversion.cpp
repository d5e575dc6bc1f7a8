// What a completed conversion refreshes: the reference-list editors and the main window's
// filter, popups and asset list, each through its own connection.
#include "legacy/DataConversion.h"
#include "mainwindow/AssetDef.h"
#include "reflists/CategoryDef.h"
#include "reflists/LocationDef.h"
#include "reflists/MainWindowRefresh.h"
#include "reflists/PolicyDef.h"

namespace legacy {

void refreshAfterConversion() {
  // An editor that is open shows the converted lists and is put away; one that does not
  // exist is not made here (it would flash on screen), as it fills itself when it opens.
  if (LocationDef* w = platform::existingInstance<LocationDef>()) {
    w->fillLocationsList();
    w->Hide();
  }
  if (CategoryDef* w = platform::existingInstance<CategoryDef>()) {
    w->fillCategoriesList();
    w->Hide();
  }
  if (PolicyDef* w = platform::existingInstance<PolicyDef>()) {
    w->fillPoliciesList();
    w->fillInsCompaniesList();
    w->Hide();
  }
  // The location and category popups are rebuilt too, so a converted asset opened next
  // shows its location and category.
  reflists::refreshMainWindow({reflists::MainRefresh::ViewFilter, reflists::MainRefresh::LocationsPopup,
                               reflists::MainRefresh::CategoryPopups, reflists::MainRefresh::PolicyPopups});
  AssetDefInstance()->fillAssetList();
}

}  // namespace legacy
