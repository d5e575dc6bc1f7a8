#pragma once
// How a photo slot is drawn: the picture at the top-left corner, scaled down to the canvas
// width when wider (never enlarged, height not bounded), or the "No Image Assigned" face.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

class QPainter;

namespace photostore { class PhotoSlot; }

namespace photoslots {

inline const QString kEmptyFaceText = QStringLiteral("No Image Assigned");
// %1: why a stored photo is not shown (PhotoSlot::notShownReason).
inline const QString kNotShownText = QStringLiteral("This photo cannot be shown: %1.");
inline const QColor kEmptyFaceColour = QColor(0xCC, 0xCC, 0xC0);

// The size a picture is drawn at on a canvas of that width.
QSize fittedSize(QSize picture, int canvasWidth);
// Left edge and baseline of the face text.
QPoint emptyFaceOrigin(QSize canvas);
QFont emptyFaceFont();

// The face, drawn over whatever the surface shows (no fill).
void drawEmptyFace(QPainter& painter, QSize canvas);
// Fills the surface white, then draws the picture fitted to the canvas width, or the face
// when there is none. fullSize is the size of the picture the drawing stands for, when
// the picture passed is a reduced copy of it.
void drawPicInCanvas(QPainter& painter, QSize canvas, const QImage& picture, QSize fullSize = {});
// A slot's paint: an empty slot draws the face on an enabled canvas and nothing on a
// disabled one, without a fill; a filled slot is drawn as drawPicInCanvas does.
void paintSlot(QPainter& painter, QSize canvas, bool canvasEnabled, const QImage& picture,
               QSize fullSize = {});
// The same for a slot of the photo set, drawn from its reduced copy at its full size; the
// first paint of a stored picture decodes it. A stored photo that gives no picture says why.
void paintSlot(QPainter& painter, QSize canvas, bool canvasEnabled, const photostore::PhotoSlot& slot);
// A stored photo that is not shown: white, and why, wrapped within the canvas.
void drawNotShown(QPainter& painter, QSize canvas, const QString& reason);
// A slot whose picture is still being decoded: the white its picture will be drawn on.
void drawAwaitedPicture(QPainter& painter, QSize canvas);
// A white frame two pixels wide along the inside of the canvas edges.
void drawPicBorder(QPainter& painter, QSize canvas);
// Fills white and draws a picture wider than tall as drawPicInCanvas does; any other
// picture (or none) leaves the surface white.
void drawPicImage(QPainter& painter, QSize canvas, const QImage& picture);

}  // namespace photoslots
