#pragma once
// The two-line preferences file and the search for it and for the data folder.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace app {

// What a preferences file says: line 1 the data folder, line 2 "1" when photos live in
// the database.
struct PrefsFileContent {
  QString dataPath;          // line 1, trimmed
  bool imagesInDatabase = false;
};

// Parses the file's text. CR LF, LF and lone CR all end a line; a missing second line
// means photos are stored as files; anything after line 2 is ignored.
PrefsFileContent parsePrefsText(const QString& text);
// The text the writer produces: both lines, each ended by LF.
QString formatPrefsText(const QString& dataPath, bool imagesInDatabase);

// Reads the preferences file at filePath; nullopt when it is not a readable regular file.
std::optional<PrefsFileContent> readPrefsFile(const QString& filePath);
// Writes the file named gPrefsFileName into folder, atomically: a failed write leaves the
// old file as it was. Refuses an empty folder or data path and a data path holding a line
// end. False on any failure.
bool writePrefsFileAt(const QString& folder, const QString& dataPath, bool imagesInDatabase);

// True when folder/gPrefsFileName is a regular file that can be read.
bool folderHoldsPrefsFile(const QString& folder);
// True when folder exists and holds gDbFileName.
bool folderHoldsDatabase(const QString& folder);

// The folder that holds the application, from the executable's full path: the bundle's
// folder when the path lies inside one, else the executable's own folder.
QString applicationFolderFrom(const QString& executablePath);

// The six candidate folders in search order: gPrefsSearchFolder, gDataFolder, the current
// working directory, Documents, the generic application-data folder and the folder that
// holds the application. An entry may be empty (none); the search passes over it.
QStringList prefsCandidateFolders();
// Replaces the candidate list (tests); an empty function restores the six folders.
void setPrefsCandidateProvider(std::function<QStringList()> provider);

// The user's application-data folder (one of the candidates): where a new preferences file
// is written. It may not exist yet.
QString prefsHomeFolder();

// Sets gPrefsSearchFolder to the current working directory.
void setPrefsSearchFolder();

inline const QString kDataPathNotFound = QStringLiteral("DATA PATH NOT FOUND");
inline const QString kPrefsFileNotFound = QStringLiteral("PREFS FILE NOT FOUND");

// Searches the candidates for the preferences file, reads it and checks its data folder.
// Sets gPrefsFileFound, gPrefsFilePath, gImagesInDatabase, gDataFolder and gDataPathFound.
// Returns the data folder's full path, kDataPathNotFound or kPrefsFileNotFound.
QString locatePrefsAndData();
QString locatePrefsAndData(const QStringList& candidates);

// True when the file gPrefsFilePath names is still there (it stays the one in use), or when
// a candidate holds the preferences file; then gPrefsFilePath names that folder.
// Otherwise false and nothing changes.
bool findPrefsFile();
bool findPrefsFile(const QStringList& candidates);

// True when gDataFolder is set and holds the database file.
bool dataFolderHasDatabase();

// Writes the preferences file into gPrefsFilePath: line 1 dataPath, line 2 from
// gImagesInDatabase. False when gPrefsFilePath or dataPath is empty or the write fails.
bool writePrefsFile(const QString& dataPath);

}  // namespace app
