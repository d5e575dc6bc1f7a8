#include "datatools/ProgramFileGuard.h"

#include <QDir>

#include "app/Module1.h"
#include "datatools/BackupPaths.h"
#include "platform/Paths.h"

namespace datatools {

QString replacedProgramFile(const QString& path, const QString& dataFolder, const QString& prefsFile) {
  if (path.isEmpty()) return {};
  if (replacesDatabaseFile(path, dataFolder)) return Module1::gDbFileName;
  const QString target = canonicalPath(path);
  if (!prefsFile.isEmpty() && target == canonicalPath(prefsFile)) return platform::fileName(prefsFile);
  if (!dataFolder.isEmpty() &&
      target == canonicalPath(QDir(QDir::fromNativeSeparators(dataFolder)).filePath(Module1::gCustomizationFileName)))
    return Module1::gCustomizationFileName;
  return {};
}

QString replacedProgramFile(const QString& path) {
  const QString prefs =
      Module1::gPrefsFilePath.isEmpty() ? QString() : platform::child(Module1::gPrefsFilePath, Module1::gPrefsFileName);
  return replacedProgramFile(path, Module1::gDataFolder, prefs);
}

QString replacesProgramFileMessage(const QString& programFile) {
  return QStringLiteral("Sorry...that file is %1, which Stowbook itself uses, and cannot be replaced. Please choose "
                        "another name or place.")
      .arg(programFile);
}

}  // namespace datatools
