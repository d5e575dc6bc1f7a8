#pragma once
// Showing the windows the start-up windows lead to, in one place.
#include "app/Startup.h"

#include <QString>
#include <functional>

class AssetDef;

namespace app {

void showNextWindow(NextWindow next);
// Shows the main window, made first where there is none: made, it reads its rows before it
// shows, and prepare runs on it. A lock that keeps any of those reads from the database
// (another program's, taken after the start's check) asks Retry or Quit as the start does:
// Retry makes the window anew, Quit quits through quitProgram and false is returned.
bool showMainWindow(const std::function<void(AssetDef*)>& prepare);
void showMainWindow();
// Shows the preferences window with dataLocation in its data-location field.
void showPreferences(const QString& dataLocation);
void showPreferences();

}  // namespace app
