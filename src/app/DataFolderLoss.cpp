/*
 * Remembers the data folder last given up and turns that into a message, checking the disk when
 * the message is asked for rather than when the folder was lost.
 */
#include "app/DataFolderLoss.h"

#include "app/Module1.h"

#include <QDir>
#include <QFileInfo>

namespace Module1 {

namespace {
QString gLost;
}  // namespace

void forgetDataFolder() {
  // A second call finds gDataFolder empty and must not wipe the remembered folder.
  if (!gDataFolder.isEmpty()) gLost = gDataFolder;
  gDataFolder.clear();
}

QString lostDataFolder() { return gLost; }

void forgetLostDataFolder() { gLost.clear(); }

QString noDataFolderText(const QString& whenNoneSet) {
  if (!gDataFolder.isEmpty() || gLost.isEmpty()) return whenNoneSet;
  const QString folder = QDir::toNativeSeparators(gLost);
  QString why;
  // Tested from the outside in: folder, then database file, then failure to open as what remains.
  if (!QFileInfo(gLost).isDir())
    why = QStringLiteral("The data folder %1 no longer exists.").arg(folder);
  else if (!QFileInfo::exists(QDir(gLost).filePath(gDbFileName)))
    why = QStringLiteral("The data folder %1 no longer holds its database.").arg(folder);
  else
    why = QStringLiteral("The database in the data folder %1 could not be opened.").arg(folder);
  return why + QStringLiteral(" Please choose a data folder under Settings > Preferences.");
}

}  // namespace Module1
