/*
 * Turns pictures from the program's resources into mouse cursors with a shared hot spot; a picture
 * that fails to load gives the cross cursor instead of an empty one.
 */
#include "platform/Cursors.h"

#include <QPixmap>

namespace platform {

namespace {
// The lens's centre in the 32 x 32 pictures.
constexpr int kHotX = 13, kHotY = 13;

QCursor pictureCursor(const QString& resource) {
  const QPixmap picture(resource);
  if (picture.isNull()) return QCursor(Qt::CrossCursor);
  return QCursor(picture, kHotX, kHotY);
}
}  // namespace

QCursor zoomInCursor() { return pictureCursor(QStringLiteral(":/images/zoom_in.png")); }
QCursor zoomOutCursor() { return pictureCursor(QStringLiteral(":/images/zoom_out.png")); }

}  // namespace platform
