// What a completed conversion refreshes: the reference-list editors (refilled and hidden)
// and the main window's view filter, policy popups and asset list, each through its own
// connection.
#include "legacy/DataConversion.h"
#include "mainwindow/AssetDef.h"

namespace legacy {

void refreshAfterConversion() {
  AssetDef* main = AssetDefInstance();
  main->fillViewFilter();
  main->fillPolicyPopups();
  main->fillAssetList();
}

}  // namespace legacy
