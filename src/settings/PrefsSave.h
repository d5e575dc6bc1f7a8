#pragma once
// "Save Changes" of the preferences window as a sequence on the file system, the database
// and the module state, without widgets. A save that does not go through changes no
// module-wide value and writes no preferences file.
#include <QString>
#include <functional>

namespace settings {

inline const QString kPinRefusedMessage =
    QStringLiteral("Please enter a 4 digit PIN if you want to require it.");
inline const QString kPinInvalidMessage = QStringLiteral("The PIN may hold digits only, at most four.");
inline const QString kReadOnlyMessage = QStringLiteral(
    "Sorry...the location you selected is read-only. Please select a different path for your data.");
inline const QString kSorryPrefix = QStringLiteral("Sorry, an error occurred: ");
inline const QString kStorageSwitchWarning = QStringLiteral(
    "Photos stored the other way stay where they are and are not shown until you switch back.");

// What the window holds when "Save Changes" is pressed.
struct PrefsSaveRequest {
  QString origDataPath;   // the folder shown at the last activation
  QString newDataPath;    // the folder to use: the same, or the one chosen with "Change"
  QString pinText;        // pinFld
  bool pinRequired = false;      // pinCheckbox
  bool storeExternally = true;   // imagesCheckbox1
  // The user changed pinCheckbox or pinFld since the window was last filled. Untouched, a
  // switch to a folder whose database already exists keeps that database's PIN.
  bool pinTouched = true;
  // newDataPath is a folder the user asked for that was not there yet (a typed new name, the
  // program's own proposed folder): the save makes it, and removes it again when it fails.
  // Otherwise a folder that is missing is refused.
  bool makeFolder = false;
  // What the window said the storage chosen leaves unshown of the folder's photos
  // (unshownPhotosNote); empty when nothing.
  QString unshownPhotos;
};

// Asked once before a save whose storage leaves photos of the folder unshown.
QString unshownPhotosQuestion(const QString& note);

enum class PrefsSaveOutcome {
  PinRefused,        // window stays open
  NothingToSave,     // window hides; nothing written
  LocationRefused,   // folder missing (or could not be made) or not writable; window stays open
  Cancelled,         // the main window's unsaved edits were not settled; window stays open
  StorageKept,       // the warning about switching the photo storage, or about photos the
                     // storage leaves unshown, was cancelled; window stays open, nothing written
  DatabaseFailed,    // no database could be made or opened in the folder, or it is not
                     // one of ours; window stays open
  PrefsTableFailed,  // tblPrefs could not be read or written; window stays open
  PrefsFileFailed,   // the preferences file could not be written; window stays open
  Saved,             // window hides; the main window reloads and shows
};

struct PrefsSaveResult {
  PrefsSaveOutcome outcome = PrefsSaveOutcome::NothingToSave;
  QString message;             // to show; empty for none
  bool databaseCreated = false;
  QString prefsFileFolder;     // where the preferences file was written
  bool hidesWindow() const {
    return outcome == PrefsSaveOutcome::Saved || outcome == PrefsSaveOutcome::NothingToSave;
  }
};

// The outside world of the save; every member left empty takes the real service.
struct PrefsSaveHooks {
  // Where a preferences file goes when none was found in this run: the user's
  // application-data folder, which every start searches whatever its working directory.
  std::function<QString()> prefsHome;
  // Whether a file can be created in the folder. The real test creates a temporary file of
  // its own there and removes it again.
  std::function<bool(const QString& folder)> folderWritable;
  // Makes a new database file with the full schema in the folder; returns "OK" or the reason.
  std::function<QString(const QString& folder)> createDatabase;
  // Writes the preferences file into folder; false on failure.
  std::function<bool(const QString& folder, const QString& dataPath, bool imagesInDatabase)> writePrefsFile;
  // The preferences search run at the end of a save (sets gPrefsFilePath when it finds).
  std::function<bool()> findPrefsFile;
  // Asked, once, before a save whose storage leaves photos unshown: the request's
  // unshownPhotos when it names any (unshownPhotosQuestion), else kStorageSwitchWarning for a
  // switch of the mode of a set-up data set. False stops the save with nothing changed. The
  // real one shows the question with OK and Cancel.
  std::function<bool(const QString& question)> confirmStorageSwitch;
  // Runs before every save that goes through while a data folder is in use (the main window
  // then reloads), so the main window can settle its unsaved edits against the database
  // they belong to; false stops the save with nothing changed.
  std::function<bool()> settleEdits;
};

// True when a file can be created in folder: a temporary file of its own is made there and
// removed. A folder that does not exist is not writable. Nothing else in it is touched.
bool folderIsWritable(const QString& folder);

// Whether two data paths name the same folder, by the file system's rule for letter case.
bool sameDataPath(const QString& a, const QString& b);

// Runs the save against the module state (Module1). On Saved: gDataFolder, gImagesInDatabase,
// gPinRequired, gPIN, gDataPathFound, gPrefsFilePath, gDbFileExists and gPrefsFileFound hold
// the new values, tblPrefs holds the PIN settings and the preferences file names the folder.
// A switch to a folder whose database existed, with the PIN controls untouched, leaves that
// database's tblPrefs as it was and takes its first row as gPIN and gPinRequired.
// On every other outcome none of these changed.
PrefsSaveResult savePreferences(const PrefsSaveRequest& request, const PrefsSaveHooks& hooks = {});

}  // namespace settings
