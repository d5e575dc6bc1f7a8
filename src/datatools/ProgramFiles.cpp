/*
 * Checks a save path against the database, then the preferences file, then the caption file, and
 * returns the message of the first match.
 */
#include "datatools/ProgramFiles.h"

#include <QDir>

#include "app/Module1.h"
#include "datatools/BackupPaths.h"

namespace datatools {

namespace {

// target must already be canonical; only the path built here is made so.
bool isFileIn(const QString& target, const QString& folder, const QString& name) {
  // QDir reads an empty path as the current directory, so an unset folder would protect a file
  // there.
  if (folder.isEmpty()) return false;
  return target == canonicalPath(QDir(QDir::fromNativeSeparators(folder)).filePath(name));
}

}  // namespace

QString programFileRefusal(const QString& path, const QString& dataFolder, const QString& prefsFolder) {
  if (path.isEmpty()) return {};
  if (replacesDatabaseFile(path, dataFolder)) return QString::fromUtf16(kReplacesDatabaseMessage);
  const QString target = canonicalPath(path);
  if (isFileIn(target, prefsFolder, Module1::gPrefsFileName))
    return QStringLiteral(
        "Sorry...that file holds the program's preferences and cannot be replaced. Please choose another name or "
        "place.");
  if (isFileIn(target, dataFolder, Module1::gCustomizationFileName))
    return QStringLiteral(
        "Sorry...that file holds the field names of your data location and cannot be replaced. Please choose "
        "another name or place.");
  return {};
}

QString programFileRefusal(const QString& path) {
  // gPrefsFilePath serves as a folder here: isFileIn appends the file name.
  return programFileRefusal(path, Module1::gDataFolder, Module1::gPrefsFilePath);
}

}  // namespace datatools
