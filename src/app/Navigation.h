#pragma once
// Showing the windows the start-up windows lead to, in one place.
#include "app/Startup.h"

#include <QString>

namespace app {

void showNextWindow(NextWindow next);
void showMainWindow();
// Shows the preferences window with dataLocation in its data-location field.
void showPreferences(const QString& dataLocation);
void showPreferences();

}  // namespace app
