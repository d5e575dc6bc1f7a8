#include "app/Navigation.h"

#include "app/Home.h"
#include "app/Module1.h"
#include "app/Program.h"
#include "app/Schema.h"
#include "app/Startup.h"
#include "assets/LockedReads.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "settings/Prefs.h"

namespace app {

namespace {

// A data folder that opens for reading only is said so as the main window opens on it,
// once: each save it refuses later says why again.
void tellUnsavableOnce(AssetDef* window) {
  static const char* const kToldFolder = "stowbookToldUnsavableFolder";
  const QString folder = Module1::gDataFolder;
  if (window->property(kToldFolder).toString() == folder) return;
  window->setProperty(kToldFolder, folder);
  if (folder.isEmpty()) return;
  const QString notice = unsavableDatabaseNotice(Module1::dbFilePath());
  if (!notice.isEmpty()) platform::dialogs().notice(notice);
}

}  // namespace

bool showMainWindow(const std::function<void(AssetDef*)>& prepare) {
  if (AssetDef* made = platform::existingInstance<AssetDef>()) {
    if (prepare) prepare(made);
    made->Show();
    tellUnsavableOnce(made);
    return true;
  }
  for (;;) {
    bool locked = false;
    LockedAt at = LockedAt::Reading;
    {
      assets::FirstReading reading;
      AssetDef* w = AssetDefInstance();  // reads its rows as it is made, before it shows
      if (prepare && !reading.locked()) prepare(w);
      locked = reading.locked();
      if (reading.lockedWriting()) at = LockedAt::Writing;
    }
    if (!locked) break;
    // The lock may have come after the start's own check. The window it kept from reading
    // would show the inventory empty: it goes, and the user is asked as at the start.
    platform::destroyInstance<AssetDef>();
    if (!platform::dialogs().askRetryQuit(databaseInUseMessage(Module1::dbFilePath(), at))) {
      quitProgram();
      return false;
    }
  }
  AssetDefInstance()->Show();
  tellUnsavableOnce(AssetDefInstance());
  return true;
}

void showMainWindow() { showMainWindow({}); }

void showPreferences() { PrefsInstance()->Show(); }

void showPreferences(const QString& dataLocation) {
  Prefs* prefs = PrefsInstance();
  prefs->dataLocFld()->setText(dataLocation);
  prefs->Show();
}

void showNextWindow(NextWindow next) {
  switch (next) {
    case NextWindow::Prefs: showPreferences(); break;
    case NextWindow::Home: HomeInstance()->Show(); break;
    case NextWindow::AssetDef: showMainWindow(); break;
    case NextWindow::None: break;
  }
}

}  // namespace app
