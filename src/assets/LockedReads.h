#pragma once
// What a database locked by another program kept the main window from reading. It is read
// again once the database answers, at the latest at the next command that reaches it, so a
// list left empty by a lock does not stay empty after the lock has gone.
class AssetDef;

namespace assets {

enum class Unread { List = 1, ViewFilter = 2, Popups = 4 };

// Notes what could not be read and starts looking, without waiting for the lock, for the
// moment the database answers.
void readAgainLater(AssetDef* window, Unread what);
// Whether anything waits to be read again.
bool unreadWaiting();

}  // namespace assets
