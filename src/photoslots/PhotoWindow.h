#pragma once
// The enlarged photo window: one slot's picture of the main window at its own size in a
// window of 800 x 600, its pixel size below it and a button that clears the slot.
#include "platform/Controls.h"
#include "platform/Window.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

class QPainter;

namespace photoslots {

// A plain click on a filled slot opens its photo with the default application; when false
// it shows the enlarged photo window instead.
inline bool gOpenPhotoFileOnClick = true;

inline constexpr int kBigPictWidth = 800;
inline constexpr int kBigPictHeight = 600;

// "<width>px w x <height>px h".
QString pictureSizeText(QSize picture);
// Where a picture is drawn on a surface of that size: a picture no taller than wide and at
// most 800 wide at its own size, centred (cut off when taller than the surface); any other
// picture reduced to fit and centred.
QRect bigPictureRect(QSize picture, QSize surface);

}  // namespace photoslots

class BigPict : public platform::Window {
  Q_OBJECT
 public:
  BigPict();

  // The slot number 1..17 of the main window whose picture is shown; 0 when none.
  int CanvasRef = 0;

  platform::Canvas* Canvas1() const { return canvas_; }
  platform::BevelButton* clearImageButton() const { return clearButton_; }
  platform::Label* label1() const { return label_; }

  // The picture shown; null before one was given.
  const QImage& picture() const { return picture_; }
  void setPicture(const QImage& picture);

  bool Canvas1_MouseDown(platform::Canvas* control, int x, int y);
  void Canvas1_Paint(platform::Canvas* control, QPainter& g, const QList<QRect>& areas);
  bool clearImageButton_MouseDown(platform::BevelButton* control, int x, int y);
  void DrawPicImg(platform::Canvas* canvas, const QImage& picture, QPainter& g);

 private:
  platform::Canvas* canvas_ = nullptr;
  platform::BevelButton* clearButton_ = nullptr;
  platform::Label* label_ = nullptr;
  QImage picture_;
};

// The one enlarged photo window, created (and shown) on first use.
BigPict* BigPictInstance();

namespace photoslots {
// Fills the enlarged photo window with the picture of the clicked slot canvas and shows it.
void showBigPicture(platform::Canvas* slotCanvas, const QImage& picture);
}  // namespace photoslots
