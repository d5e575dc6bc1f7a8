/*
 * Decides whether a path chosen for saving would overwrite one of the program's own files, and
 * words the refusal. programFileRefusal joins the two halves: a bare file name comes out of the
 * lookup and selects the message.
 */
#include "datatools/ProgramFileGuard.h"

#include <QDir>

#include "app/Module1.h"
#include "datatools/BackupPaths.h"
#include "platform/Paths.h"

namespace datatools {

QString replacedProgramFile(const QString& path, const QString& dataFolder, const QString& prefsFile) {
  if (path.isEmpty()) return {};
  // Every path this test accepts is reported as gDbFileName, so the message lookup needs just one
  // name for the database case.
  if (replacesDatabaseFile(path, dataFolder)) return Module1::gDbFileName;
  const QString target = canonicalPath(path);
  if (!prefsFile.isEmpty() && target == canonicalPath(prefsFile)) return platform::fileName(prefsFile);
  if (!dataFolder.isEmpty() &&
      target == canonicalPath(QDir(QDir::fromNativeSeparators(dataFolder)).filePath(Module1::gCustomizationFileName)))
    return Module1::gCustomizationFileName;
  return {};
}

QString replacedProgramFile(const QString& path) {
  // An empty folder gives an empty path, not a bare file name, so the preferences comparison is
  // skipped.
  const QString prefs =
      Module1::gPrefsFilePath.isEmpty() ? QString() : platform::child(Module1::gPrefsFilePath, Module1::gPrefsFileName);
  return replacedProgramFile(path, Module1::gDataFolder, prefs);
}

QString replacesProgramFileMessage(const QString& programFile) {
  if (programFile == Module1::gDbFileName) return QString::fromUtf16(kReplacesDatabaseMessage);
  if (programFile == Module1::gCustomizationFileName)
    return QStringLiteral(
        "Sorry...that file holds the field names of your data location and cannot be replaced. Please choose "
        "another name or place.");
  // Any other name ends here, even an empty one, so programFileRefusal tests for empty first.
  return QStringLiteral(
      "Sorry...that file holds the program's preferences and cannot be replaced. Please choose another name or "
      "place.");
}

QString programFileRefusal(const QString& path) {
  const QString own = replacedProgramFile(path);
  return own.isEmpty() ? QString() : replacesProgramFileMessage(own);
}

}  // namespace datatools
