#pragma once
// The start-up decision: from what the search and the database say to the next window.
#include <QString>
#include <QStringList>

namespace platform { class Database; }

namespace app {

// None: the program is quitting and shows no window.
enum class NextWindow { Prefs, Home, AssetDef, None };

// NotOurs: the file opens as a database but lacks the program's tables. Busy: another
// program holds it locked; the file is there and says nothing about being ours or not.
enum class DbOpenResult { Opened, Missing, ConnectFailed, NotOurs, Busy };
// NoTable and NoRow are the only outcomes that let the program in without a PIN. Busy: a
// lock taken after the open kept the PIN settings from being read.
enum class PinQueryResult { NoTable, NoRow, Row, Failed, Busy };

struct StartupFacts {
  bool dataFolderKnown = false;
  DbOpenResult db = DbOpenResult::Opened;
  QString dbFilePath;      // for the missing-file message
  QString dbError;         // connection error message; for NotOurs the whole message
  // The file held no schema at all (0 bytes, or a header alone, however it came to be): the
  // schema was made in it, and the database is new and empty.
  bool dbMadeFromBlank = false;
  PinQueryResult pinQuery = PinQueryResult::NoTable;
  QString pin;             // cPIN of the first row
  QString pinRequired;     // iPinReq of the first row, as text
  QString pinError;        // error message of the failed query
};

struct StartupOutcome {
  NextWindow next = NextWindow::Prefs;
  QString message;               // shown before the next window; empty for none
  bool clearDataFolder = false;  // the data folder cannot be used
  // Another program holds the database: message asks to try again or quit; nothing of the
  // data folder or the preferences changes.
  bool askRetry = false;
  QString pin;
  bool pinRequired = false;
};

// Pure: no file, database or window is touched.
StartupOutcome decideStartup(const StartupFacts& facts);

// What the user is told when another program holds the database file, asked to try again
// or quit. Writing: the database could be read, and only a write (the one-time upgrade) was
// kept from it.
enum class LockedAt { Reading, Writing };
QString databaseInUseMessage(const QString& dbFilePath, LockedAt at = LockedAt::Reading);

// Opens the database of gDataFolder on db, never creating a file. Sets gDbFileExists. A file
// that holds no schema at all has nothing to lose and is taken as new: the schema is made
// in it (madeFromBlank tells). Any other file is only read. A database that lacks the
// program's tables is closed again (NotOurs); one another program holds locked past the
// busy timeout is Busy, told apart by the error code. On failure message receives
// "Connection error: ...", "Database does not exist at: ...", the message naming the file
// that is not the program's, or why the schema could not be made in a blank one.
DbOpenResult openDataDatabase(platform::Database& db, QString* message = nullptr, bool* madeFromBlank = nullptr);

// What the user is told once a blank database file was made the program's.
QString blankDatabaseTakenMessage(const QString& dbFilePath);

// Reads the PIN settings of the first tblPrefs row on an open connection.
PinQueryResult queryPinSettings(platform::Database& db, QString* pin, QString* pinRequired,
                                QString* error);

// The whole decision with its side effects on the module state: search, reset of the PIN
// state, open db, read the PIN, messages through platform::dialogs(). Returns the window to
// show next; the caller hides the splash and shows it. While another program holds the
// database it asks Retry or Quit: Retry decides again from the search on, Quit quits the
// program (NextWindow::None) having written nothing.
NextWindow runStartupDecision(platform::Database& db);
// While the splash's second runs: finds the data folder as the decision will, without
// changing any state or showing anything, and has the main window's first rows read.
void prepareStartupAhead();
NextWindow runStartupDecision(platform::Database& db, const QStringList& candidates);

}  // namespace app
