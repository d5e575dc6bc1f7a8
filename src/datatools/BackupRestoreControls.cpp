/*
 * Builds the header band and the data location line that the tool windows show. Both functions
 * only turn their arguments into a band or a text and keep no state.
 */
#include "datatools/BackupRestoreControls.h"

#include <QFileInfo>
#include <QPixmap>

#include "app/Resources.h"
#include "platform/Controls.h"
#include "platform/HeaderBand.h"
#include "platform/Paths.h"
#include "platform/Window.h"

namespace datatools {

platform::HeaderBand createToolHeader(QWidget* content, const QString& title) {
  platform::HeaderBandDesign band;
  band.title = title;
  // The band starts at the window's top left corner and is 48 high, so a tool's own controls have
  // to start below y 48.
  band.bandRect = QRect(0, 0, 599, 48);
  band.titleRect = QRect(255, 8, 235, 29);
  band.logoRect = QRect(2, 2, 132, 41);
  band.logo = QPixmap::fromImage(Module1::stowbook_logo_small());
  band.titleSize = 20;
  band.titleAlign = 1;
  band.titleName = QStringLiteral("windowTitle1");
  band.logoName = QStringLiteral("logoCanvas1");
  return platform::createHeaderBand(content, band);
}

QString dataLocationText(const QString& dataFolder) {
  // An empty folder is caught first, because it has no absolute path to show.
  const QString where = dataFolder.isEmpty() ? QStringLiteral("(none set)")
                                             : platform::nativePath(QFileInfo(dataFolder).absoluteFilePath());
  return QStringLiteral("Current data location: ") + where;
}

}  // namespace datatools
