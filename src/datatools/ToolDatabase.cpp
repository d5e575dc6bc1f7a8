#include "datatools/ToolDatabase.h"

#include "app/DataFolderLoss.h"
#include "app/Module1.h"
#include "assets/AssetConnection.h"
#include "platform/Dialogs.h"

namespace datatools {

std::unique_ptr<platform::Database> openToolDatabase() {
  if (Module1::gDataFolder.isEmpty()) {
    platform::dialogs().notice(Module1::noDataFolderText(
        QStringLiteral("Sorry, no data location is set...please choose one through the Settings menu first.")));
    return nullptr;
  }
  assets::OpenedDatabase opened = assets::openAssetDatabase(Module1::gDataFolder);
  if (!opened.db) {
    // A database another program holds locked is a passing state: the folder stays.
    if (!opened.busy) Module1::forgetDataFolder();
    platform::dialogs().notice(opened.failure);
    return nullptr;
  }
  return std::move(opened.db);
}

}  // namespace datatools
