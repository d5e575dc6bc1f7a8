/*
 * Paints photo slots, choosing between the picture, the empty face and a message. The overload
 * taking a PhotoSlot fetches the reduced copy and passes it with the slot's full size to the plain
 * overload, which hands a picture to drawPicInCanvas; there fittedSize sets the drawn size and the
 * copy is scaled to it. Nothing is stored between calls, but the font, pen and render hint set on
 * the painter are not restored.
 */
#include "photoslots/SlotDrawing.h"

#include "photostore/PhotoSet.h"

#include <QPainter>

namespace photoslots {

QSize fittedSize(QSize picture, int canvasWidth) {
  if (picture.width() <= 0 || picture.height() <= 0) return {};
  // Only the width is compared, so on a canvas 200 wide a 150 x 900 picture keeps its size and may
  // run past the bottom, while 400 x 300 becomes 200 x 150.
  if (canvasWidth >= picture.width()) return picture;
  const double ratio = double(canvasWidth) / picture.width();
  return {qMax(1, qRound(picture.width() * ratio)), qMax(1, qRound(picture.height() * ratio))};
}

// The text starts 50 pixels left of the middle whatever its real width: a 200 x 150 canvas gives
// (50, 75), and one narrower than 100 gives a negative x.
QPoint emptyFaceOrigin(QSize canvas) {
  return {static_cast<int>(canvas.width() / 2.0 - 50), static_cast<int>(canvas.height() / 2.0)};
}

QFont emptyFaceFont() {
  QFont font(QStringLiteral("Helvetica"));
  // Laid out for 72-dpi points: eleven pixels keep the text centred on the slots.
  font.setPixelSize(11);
  font.setItalic(true);
  font.setBold(false);
  return font;
}

void drawEmptyFace(QPainter& painter, QSize canvas) {
  painter.setFont(emptyFaceFont());
  painter.setPen(kEmptyFaceColour);
  painter.drawText(emptyFaceOrigin(canvas), kEmptyFaceText);
}

void drawPicInCanvas(QPainter& painter, QSize canvas, const QImage& picture, QSize fullSize) {
  const QRect surface(QPoint(0, 0), painter.device() ? QSize(painter.device()->width(), painter.device()->height())
                                                     : canvas);
  painter.fillRect(surface, Qt::white);
  if (picture.isNull()) {
    drawEmptyFace(painter, canvas);
    return;
  }
  // A default QSize is invalid, so without fullSize the picture's own size counts. With it, a 100
  // x 75 copy of a 400 x 300 photo fills a canvas 200 wide at 200 x 150 instead of staying small.
  const QSize full = fullSize.isValid() ? fullSize : picture.size();
  const QSize drawn = fittedSize(full, canvas.width());
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(QRect(QPoint(0, 0), drawn), picture, picture.rect());
}

void paintSlot(QPainter& painter, QSize canvas, bool canvasEnabled, const QImage& picture, QSize fullSize) {
  if (picture.isNull()) {
    if (canvasEnabled) drawEmptyFace(painter, canvas);
    return;
  }
  drawPicInCanvas(painter, canvas, picture, fullSize);
}

void paintSlot(QPainter& painter, QSize canvas, bool canvasEnabled, const photostore::PhotoSlot& slot) {
  // Decoding comes first: a stored picture may turn out to have none.
  const QImage& copy = slot.preview();
  if (copy.isNull() || !slot.hasPicture()) {
    // Kept as stored, never dropped: the slot tells why the user does not see it.
    if (!slot.notShownReason().isEmpty())
      drawNotShown(painter, canvas, slot.notShownReason());
    else
      paintSlot(painter, canvas, canvasEnabled, QImage());
    return;
  }
  paintSlot(painter, canvas, canvasEnabled, copy, slot.size());
}

void drawNotShown(QPainter& painter, QSize canvas, const QString& reason) {
  painter.fillRect(QRect(QPoint(0, 0), canvas), Qt::white);
  QFont font = emptyFaceFont();
  font.setItalic(false);
  painter.setFont(font);
  painter.setPen(QColor(0x80, 0x20, 0x20));
  // The 6-pixel inset on each side keeps the wrapped text off the edges.
  painter.drawText(QRect(QPoint(0, 0), canvas).adjusted(6, 6, -6, -6), Qt::AlignCenter | Qt::TextWordWrap,
                   kNotShownText.arg(reason));
}

void drawAwaitedPicture(QPainter& painter, QSize canvas) {
  painter.fillRect(QRect(QPoint(0, 0), canvas), Qt::white);
}

void drawPicBorder(QPainter& painter, QSize canvas) {
  const int w = canvas.width(), h = canvas.height();
  // The four 2-pixel lines of the frame, each with the pen hanging right of and below it.
  painter.fillRect(QRect(0, 0, w, 2), Qt::white);
  painter.fillRect(QRect(0, 0, 2, h), Qt::white);
  // Starting at w - 2 keeps the line inside: for a width of 200 it covers columns 198 and 199.
  painter.fillRect(QRect(w - 2, 0, 2, h), Qt::white);
  painter.fillRect(QRect(0, h - 2, w, 2), Qt::white);
}

void drawPicImage(QPainter& painter, QSize canvas, const QImage& picture) {
  // The comparison is strict, so a square picture is left out too, and a null one gets plain white
  // without the face that drawPicInCanvas would draw.
  if (!picture.isNull() && picture.height() < picture.width()) {
    drawPicInCanvas(painter, canvas, picture);
    return;
  }
  const QRect surface(QPoint(0, 0), painter.device() ? QSize(painter.device()->width(), painter.device()->height())
                                                     : canvas);
  painter.fillRect(surface, Qt::white);
}

}  // namespace photoslots
