#include "app/Navigation.h"

#include "app/Home.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "settings/Prefs.h"

namespace app {

void showMainWindow() { AssetDefInstance()->Show(); }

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
