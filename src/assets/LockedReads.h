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

// The main window's first reads, made before it shows, while one lives. A lock that keeps
// any of them from the database is told to no one and makes the later ones fail at once
// (one busy timeout in all); whoever made the window asks the user about the lock and
// makes it anew or not at all, since a window shown now would show the inventory empty.
// What the lock left unread is forgotten at the end.
class FirstReading {
 public:
  FirstReading();
  ~FirstReading();
  FirstReading(const FirstReading&) = delete;
  FirstReading& operator=(const FirstReading&) = delete;
  // Whether a lock kept any of the reads from the database.
  bool locked() const;
  // Whether what the lock kept back was a write (the one-time upgrade of an earlier
  // version's database), the database itself answering reads.
  bool lockedWriting() const;
};

// While one lives, a lock the main window's reads run into is told by the one who made it,
// who says what the lock kept back, rather than by the reads themselves.
class LockToldByCaller {
 public:
  LockToldByCaller();
  ~LockToldByCaller();
  LockToldByCaller(const LockToldByCaller&) = delete;
  LockToldByCaller& operator=(const LockToldByCaller&) = delete;
  // False while the lock is someone else's to tell (the window's first reads, a read made
  // again on the program's own, an outer caller) or was told already in this command.
  bool tells() const { return tells_; }

 private:
  bool tells_;
};

}  // namespace assets
