#pragma once
// What the reference list editors have the main window rebuild after they changed a
// table. The rebuild keeps the open asset as the user left it: its unsaved edits stay,
// nothing is asked, and it is not marked changed by the rebuild itself.
#include <functional>
#include <initializer_list>
#include <optional>

#include <QtGlobal>

namespace reflists {

enum class MainRefresh { ViewFilter, LocationsPopup, CategoryPopups, PolicyPopups };

// Runs the rebuilds on the main window, in the order given. After a delete, deletedId is
// the deleted row's: the open asset's hidden identifiers behind the rebuilt popups that
// name it are set to -1 first, so a new row given the same identifier later (policies
// reuse theirs) is never taken for that asset's.
void refreshMainWindow(std::initializer_list<MainRefresh> what, std::optional<qint64> deletedId = std::nullopt);

// Test hook: when set, each rebuild is handed to it instead of the main window.
void setMainRefreshHookForTests(std::function<void(MainRefresh)> hook);

}  // namespace reflists
