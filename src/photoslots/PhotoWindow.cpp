/*
 * Enlarges one picture in a window of its own and lets the user clear the slot it came from.
 * showBigPicture hands over the picture and the slot number, and the canvas's paint handler then
 * draws from picture_, placing it with bigPictureRect and updating the label in the same pass. A
 * click on the canvas hides the window; the button asks first, then clears the slot in the main
 * window. CanvasRef is the link back to that slot, so it must match the picture on show.
 */
#include "photoslots/PhotoWindow.h"

#include "mainwindow/AssetDef.h"
#include "photoslots/SlotEdits.h"
#include "platform/Dialogs.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace photoslots {

QString pictureSizeText(QSize picture) {
  return QStringLiteral("%1px w x %2px h").arg(picture.width()).arg(picture.height());
}

QRect bigPictureRect(QSize picture, QSize surface) {
  if (picture.width() <= 0 || picture.height() <= 0) return {};
  QSize drawn = picture;
  // On 800 x 600, an 800 x 700 picture keeps its size and loses 50 rows at top and bottom. A 600 x
  // 800 one gets the factor 0.75 and is drawn 450 x 600 at x = 175.
  const bool natural = picture.height() <= picture.width() && picture.width() <= kBigPictWidth;
  if (!natural) {
    const double fit = std::min({1.0, double(surface.width()) / picture.width(),
                                 double(surface.height()) / picture.height()});
    // A very thin picture could round to zero width or height, and DrawPicImg skips an empty
    // rectangle.
    drawn = QSize(std::max(1, int(std::lround(picture.width() * fit))),
                  std::max(1, int(std::lround(picture.height() * fit))));
  }
  // Whole pixels by dropping the fraction, toward the left and the top.
  const int x = static_cast<int>(std::floor((surface.width() - drawn.width()) / 2.0));
  // The offset is negative when the picture is taller than the surface: 701 rows on 600 give
  // -50.5, which floor takes to -51 where a bare cast would give -50.
  const int y = static_cast<int>(std::floor((surface.height() - drawn.height()) / 2.0));
  return {QPoint(x, y), drawn};
}

void showBigPicture(platform::Canvas* slotCanvas, const QImage& picture) {
  BigPict* w = BigPictInstance();
  w->Canvas1()->move(0, 0);
  w->setPicture(picture);
  w->Canvas1()->setVisible(true);
  // The number is read from the canvas's name: "Canvas5" gives 5. A null canvas or a name that
  // yields no valid slot gives 0.
  w->CanvasRef = slotCanvas ? slotFromCanvasName(slotCanvas->objectName()) : 0;
  w->Show();
}

}  // namespace photoslots

BigPict::BigPict() {
  platform::WindowDesign design;
  design.title = QString();
  design.width = photoslots::kBigPictWidth;
  design.height = photoslots::kBigPictHeight;
  design.minWidth = 64;
  design.minHeight = 64;
  design.maxWidth = 32000;
  design.maxHeight = 32000;
  design.frame = platform::FrameKind::MovableModal;
  design.resizable = true;
  design.closeBox = true;
  design.minimizeButton = true;
  design.maximizeButton = true;
  design.visible = true;
  design.destroyOnClose = true;
  applyDesign(design);

  canvas_ = platform::create<platform::Canvas>(content(), QStringLiteral("Canvas1"),
                                               QRect(0, 0, photoslots::kBigPictWidth, photoslots::kBigPictHeight));
  canvas_->setPaintHandler([this](QPainter& g) {
    platform::guarded([&] { Canvas1_Paint(canvas_, g, {canvas_->rect()}); });
  });
  connect(canvas_, &platform::Canvas::mouseDown, this, [this](QPoint at, Qt::MouseButton, Qt::KeyboardModifiers) {
    platform::guardedValue(false, [&] { return Canvas1_MouseDown(canvas_, at.x(), at.y()); });
  });

  // The button and the label lie over the bottom of the picture.
  clearButton_ = platform::create<platform::BevelButton>(canvas_, QStringLiteral("clearImageButton"),
                                                         QRect(360, 558, 80, 22));
  clearButton_->setCaption(QStringLiteral("Clear Image"));
  connect(clearButton_, &platform::BevelButton::mouseDown, this, [this] {
    platform::guardedValue(false, [&] { return clearImageButton_MouseDown(clearButton_, 0, 0); });
  });

  label_ = platform::create<platform::Label>(canvas_, QStringLiteral("label1"), QRect(326, 581, 156, 18));
  label_->setTextAlign(1);
  label_->setTextColor(QColor(0x80, 0x80, 0x80));
  label_->setTransparent(true);
}

void BigPict::setPicture(const QImage& picture) {
  picture_ = picture;
  canvas_->invalidate();
}

bool BigPict::Canvas1_MouseDown(platform::Canvas*, int, int) {
  Hide();
  return false;
}

void BigPict::Canvas1_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>&) {
  // Before the first setPicture not even the white ground is painted.
  if (picture_.isNull()) return;
  DrawPicImg(control, picture_, g);
}

bool BigPict::clearImageButton_MouseDown(platform::BevelButton*, int, int) {
  if (!platform::dialogs().askYesNo(photoslots::kClearImageQuestion)) return false;
  const int slot = CanvasRef;
  if (photostore::PhotoSet::validSlot(slot)) {
    // The same as a Control-click clear on the slot: changed, dirty and redrawn.
    AssetDef* main = AssetDefInstance();
    // The slot is emptied before its canvas is invalidated, so the repaint finds no picture there.
    main->photos.clearSlot(slot);
    platform::Canvas* canvas = main->photoCanvas(slot);
    canvas->invalidate();
    main->setImgStatus(slot);
    main->setChangesMade(canvas);
  }
  Hide();
  return false;
}

void BigPict::DrawPicImg(platform::Canvas*, const QImage& picture, QPainter& g) {
  // Measured on the device being painted, so the picture is also centred when g draws on something
  // other than the canvas.
  const QSize surface = g.device() ? QSize(g.device()->width(), g.device()->height()) : canvas_->size();
  g.fillRect(QRect(QPoint(0, 0), surface), Qt::white);
  // The label gives the picture's own size even when it is drawn reduced: 1600 x 1200 is what it
  // reads for a picture drawn at 800 x 600.
  label_->setText(photoslots::pictureSizeText(picture.size()));
  const QRect target = photoslots::bigPictureRect(picture.size(), surface);
  if (target.isEmpty()) return;
  g.setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (target.size() == picture.size())
    g.drawImage(target.topLeft(), picture);
  else
    g.drawImage(target, picture, picture.rect());
}

BigPict* BigPictInstance() { return platform::instance<BigPict>(); }
