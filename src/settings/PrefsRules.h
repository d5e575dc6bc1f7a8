#pragma once
// What the preferences window shows at each activation, the PIN field's rule, the choice of
// a data folder and the search report; no widgets.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace settings {

enum class PrefsState { FirstRun, Partial, Complete };

PrefsState prefsState(bool dataPathFound, bool prefsFileFound);

inline const QString kWelcomeMessage = QStringLiteral(
    "Welcome to Stowbook. It appears the program is being run for the first time. If so, please "
    "select the location for your data and your preference for your PIN. If not, please close "
    "this window and check your installation.");
inline const QString kNoDatabaseMessage = QStringLiteral(
    "A valid database was not found in the current data location. Please change the path to the "
    "new location or click Save Changes to create a new one.");
inline const QString kSelectMessage =
    QStringLiteral("Please select your preferences then click Save to continue.");
inline const QString kPrefsNotFound = QStringLiteral("Not found");
inline const QString kFoundDatabaseMessage = QStringLiteral(
    "Welcome to Stowbook. The folder below already holds a Stowbook database: it keeps its own PIN "
    "unless you set another here. Click Save Changes to use it, or Change to choose another folder.");
// Follows why the database file of the folder shown cannot be used: the file stays untouched.
inline const QString kChooseAnotherFolder =
    QStringLiteral("It is left as it is: please click Change and choose another folder for your data.");

// What the database file of a folder holds, read without changing it.
struct FolderDatabase {
  // Blank: a database holding no schema at all, which a save takes as new. Unusable: damaged
  // or another program's. Busy: another program holds it locked; nothing is known.
  enum class State { None, Usable, Blank, Unusable, Busy };
  State state = State::None;
  QString reason;               // Unusable: why, naming the file
  bool pinRequired = false;     // Usable: its first tblPrefs row asks for a PIN
  // Usable: the photos of its assets, by where they are kept. A slot with a photo both in
  // its row and as a file shows either way; the others show with one storage alone.
  int photosInRowsAlone = 0;    // in the rows, no file: shown only with photos in the database
  int photoFilesAlone = 0;      // a file, no photo in the row: shown only with photos as files
};
// Looks at gDbFileName in folder; only reads, and never waits for another program's lock.
FolderDatabase lookAtFolderDatabase(const QString& folder);

// The storage that shows more of the database's photos: true for files, false for the
// database; nullopt when both show as many (none at all, or every one kept both ways).
std::optional<bool> storageShowingMore(const FolderDatabase& db);
// Says which of the database's photos the storage chosen will not show, and how many;
// empty when it shows them all.
QString unshownPhotosNote(const FolderDatabase& db, bool storeExternally);

// The window's message after Change took folder, whose database is db: a first set-up says
// whether the folder holds a database that keeps its own PIN; elsewhere a message about the
// folder left behind gives way to the plain request. state and shown are as the window was.
QString messageAfterChange(PrefsState state, const QString& shown, const FolderDatabase& db);

// The module-wide facts an activation decides on.
struct PrefsFacts {
  bool dataPathFound = false;
  bool prefsFileFound = false;   // as just found by the search
  bool dbFileExists = false;     // as just tested
  QString dataFolder;
  QString prefsSearchFolder;
  // Shown in place of prefsSearchFolder as the data location when set (proposedDataFolder).
  QString proposedFolder;
  // The data folder line 1 of the preferences file found names; empty when none was found.
  // While no data folder is in use it is the one shown: the user's data are there, whatever
  // kept them from being opened.
  QString prefsDataFolder;
  QString prefsFilePath;
  bool imagesInDatabase = false;
  bool pinRequired = false;
  QString pin;
  // The database of the folder shown. While no data folder is in use the window proposes
  // to keep its own PIN and photos; with one in use it only says which photos the storage
  // chosen leaves unshown.
  FolderDatabase shownDatabase;
  // Asked only in the partial state, where it decides between "Quit" and "Cancel Changes".
  std::function<bool()> mainWindowVisible;
};

// What the window shows after an activation.
struct PrefsView {
  PrefsState state = PrefsState::FirstRun;
  QString dataLocation;     // dataLocFld, and both origDataPath and newDataPath
  QString message;          // prefLabel
  bool cancelVisible = false;
  bool quitVisible = true;
  bool storeExternally = true;   // imagesCheckbox1
  bool pinRequired = false;      // pinCheckbox
  QString pin;                   // pinFld
  QString prefsLocation;         // lblPrefPath
  bool imagesInDatabase = false; // gImagesInDatabase afterwards: the first-run state clears it
  bool makeFolder = false;       // the location shown is a folder the save may make
  FolderDatabase shownDatabase;  // what the folder shown holds, as the facts had it
};

// The name of the program's own data folder, made in the user's documents folder.
inline const QString kOwnDataFolderName = QStringLiteral("Stowbook");

// Whether folder is, or lies inside, a source tree: a folder holding a ".git", or a
// "CMakeLists.txt" beside a "src" folder.
bool isInsideSourceTree(const QString& folder);

// The data folder a set-up without one proposes: the working folder the program started
// from, unless the data would land among files not the program's own there (the home
// folder, the root, the documents folder itself, a source tree); then "Stowbook" in the
// documents folder (the home folder when there is none). Empty when workingFolder is.
QString proposedDataFolder(const QString& workingFolder, const QString& homeFolder, const QString& documentsFolder);

// Pure: the view for the given facts.
PrefsView prefsView(const PrefsFacts& facts);

// An activation with its effects on the module state: renews gDbFileExists and
// gPrefsFileFound (and gPrefsFilePath through the search), clears gImagesInDatabase in the
// first-run state, and returns what the window is to show.
PrefsView activatePrefs(const std::function<bool()>& mainWindowVisible);
// The same with an explicit list of candidate folders for the preferences search.
PrefsView activatePrefs(const std::function<bool()>& mainWindowVisible, const QStringList& candidates);

// The PIN field holds digits only, at most four, and nothing is padded.
inline constexpr int kPinLength = 4;
bool isPinText(const QString& text);
// What the field keeps of typed or pasted text: its digits, the first four.
QString filterPinInput(const QString& text);

// "Change": the folder dialog and, for a folder without a database, the question.
struct FolderChoice {
  bool accepted = false;
  QString folder;          // native path of the chosen folder
  bool createDb = false;   // the user agreed to a new database there
  bool newFolder = false;  // nothing was there yet: a typed new name, made by the save
  FolderDatabase database; // what the folder's database holds
};
inline const QString kNoDatabaseQuestion = QStringLiteral(
    "No database exists in that location...ok to continue? If yes, a new database will be "
    "created when you save.");
// Asks through platform::dialogs(); starts in dataFolder, or in the current working directory
// when none is set. A folder whose database is damaged or another program's is not taken:
// the user is told why and that their file stays as it is.
FolderChoice chooseDataFolder(const QString& dataFolder);

// The header caption's diagnostic: one message per candidate folder that is set, in order.
QStringList prefsSearchReport(const QStringList& candidates);

}  // namespace settings
