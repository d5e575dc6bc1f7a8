#include "app/Navigation.h"

#include "app/Home.h"
#include "app/Module1.h"
#include "app/Program.h"
#include "assets/LockedReads.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "settings/Prefs.h"

namespace app {

bool showMainWindow(const std::function<void(AssetDef*)>& prepare) {
  if (AssetDef* made = platform::existingInstance<AssetDef>()) {
    if (prepare) prepare(made);
    made->Show();
    return true;
  }
  for (;;) {
    bool locked = false;
    {
      assets::FirstReading reading;
      AssetDef* w = AssetDefInstance();  // reads its rows as it is made, before it shows
      if (prepare && !reading.locked()) prepare(w);
      locked = reading.locked();
    }
    if (!locked) break;
    // The lock may have come after the start's own check. The window it kept from reading
    // would show the inventory empty: it goes, and the user is asked as at the start.
    platform::destroyInstance<AssetDef>();
    if (!platform::dialogs().askRetryQuit(databaseInUseMessage(Module1::dbFilePath()))) {
      quitProgram();
      return false;
    }
  }
  AssetDefInstance()->Show();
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
