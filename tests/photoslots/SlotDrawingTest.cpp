/*
 * Checks how a photo slot is drawn by painting into in-memory images and reading the pixels back,
 * with no window. A canvas starts in one flat colour, a drawing routine paints over it with a
 * flat-coloured picture, and the bounding box of a colour then tells where the picture, the white
 * ground or the untouched surface lies. Each painter is ended before its image is examined. Sizes
 * and the empty face's position are also checked as plain numbers.
 */
#include "photoslots/SlotDrawing.h"
#include "photostore/PhotoSet.h"
#include "photostore/PictureCodec.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace photoslots;

namespace {

const QColor kMarker(10, 20, 30);  // what the surface showed before the drawing

// RGB32 has no transparency, so a pixel that is read back can be compared whole with an opaque
// colour.
QImage surface(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(kMarker);
  return image;
}

QImage solid(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// The match is exact, without tolerance, so it suits flat fills and not smoothed edges.
bool is(const QImage& image, int x, int y, QColor colour) { return image.pixelColor(x, y) == colour; }

// The extent of the pixels of one colour, as drawn.
QRect extentOf(const QImage& image, QColor colour) {
  // Starts null and grows by one-pixel rectangles, so a colour that is nowhere gives QRect(). The
  // result is a bounding box: gaps inside it don't show.
  QRect r;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == colour) r |= QRect(x, y, 1, 1);
  return r;
}

TEST(SlotDrawing, FitsToTheCanvasWidthAndNeverEnlarges) {
  struct Case {
    QSize picture;
    int canvasWidth;
    QSize drawn;
  };
  // Only the width decides: 100 x 500 stays whole on 111 though it is tall. Heights round to the
  // nearest pixel, 121 * 120 / 240 = 60.5 giving 61, and never fall below 1, as 5000 x 1 shows.
  const Case cases[] = {
      {{640, 480}, 111, {111, 83}},   {{480, 640}, 111, {111, 148}}, {{112, 81}, 111, {111, 80}},
      {{100, 500}, 111, {100, 500}},  {{111, 81}, 111, {111, 81}},   {{600, 450}, 111, {111, 83}},
      {{330, 440}, 111, {111, 148}},  {{1600, 1200}, 495, {495, 371}}, {{480, 640}, 495, {480, 640}},
      {{240, 121}, 120, {120, 61}},   {{5000, 1}, 100, {100, 1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fittedSize(c.picture, c.canvasWidth), c.drawn)
        << c.picture.width() << "x" << c.picture.height() << " on " << c.canvasWidth;
}

TEST(SlotDrawing, PictureIsDrawnAtTheTopLeftOnWhite) {
  struct Case {
    QSize picture;
    QSize canvas;
    QRect red;  // where the picture shows
  };
  const Case cases[] = {
      {{640, 480}, {111, 81}, {0, 0, 111, 81}},   // scaled; its lower rows run off the canvas
      {{100, 300}, {111, 81}, {0, 0, 100, 81}},   // unscaled, white strip on the right
      {{50, 40}, {111, 81}, {0, 0, 50, 40}},      // never enlarged
      {{112, 40}, {111, 81}, {0, 0, 111, 40}},    // one pixel wider: scaled to the width
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height());
    QImage canvas = surface(c.canvas.width(), c.canvas.height());
    QPainter p(&canvas);
    drawPicInCanvas(p, c.canvas, solid(c.picture.width(), c.picture.height(), Qt::red));
    p.end();
    EXPECT_EQ(extentOf(canvas, Qt::red), c.red);
    // No marker pixel is left, so whatever the picture doesn't cover was painted too.
    EXPECT_EQ(extentOf(canvas, kMarker), QRect());
  }
}

TEST(SlotDrawing, AReducedCopyIsDrawnAtTheSizeOfThePictureItStandsFor) {
  QImage canvas = surface(111, 81);
  QPainter p(&canvas);
  // The last size rules, not the copy's 20 x 60: 100 x 300 fits the width of 111 unscaled, and the
  // canvas cuts it to 81 rows.
  drawPicInCanvas(p, canvas.size(), solid(20, 60, Qt::blue), QSize(100, 300));
  p.end();
  EXPECT_EQ(extentOf(canvas, Qt::blue), QRect(0, 0, 100, 81));

  // A stored 4000 x 3000 photo is kept as a reduced copy but drawn as the full picture.
  photostore::PhotoSet set;
  set.setStored(1, photostore::encodeJpeg(solid(4000, 3000, Qt::black)));
  // Without a reduced copy the rest of this test would prove nothing about one.
  ASSERT_LT(set.slot(1).preview().width(), 4000);
  QImage slot = surface(495, 340);
  QPainter q(&slot);
  paintSlot(q, slot.size(), true, set.slot(1));
  q.end();
  // 4000 x 3000 fitted to 495 is 495 x 371, more than the 340 rows, so black reaches even the last
  // corner.
  EXPECT_TRUE(is(slot, 494, 339, Qt::black));
  EXPECT_EQ(extentOf(slot, kMarker), QRect());
}

TEST(SlotDrawing, EmptySlotFaceAndDisabledCanvas) {
  // The face counts as 100 wide and is centred with halves dropped: (111 - 100) / 2 gives 5, and
  // the baseline is at 81 / 2 = 40.
  EXPECT_EQ(emptyFaceOrigin({111, 81}), QPoint(5, 40));
  EXPECT_EQ(emptyFaceOrigin({495, 340}), QPoint(197, 170));
  EXPECT_EQ(emptyFaceOrigin({100, 81}), QPoint(0, 40));
  const QFont font = emptyFaceFont();
  EXPECT_TRUE(font.italic());
  EXPECT_FALSE(font.bold());
  EXPECT_EQ(font.family(), "Helvetica");

  // Enabled: the face over what was there, no fill.
  QImage enabled = surface(200, 100);
  {
    QPainter p(&enabled);
    paintSlot(p, enabled.size(), true, QImage());
  }
  int faced = 0;
  for (int y = 0; y < enabled.height(); ++y)
    for (int x = 0; x < enabled.width(); ++x)
      if (enabled.pixelColor(x, y) != kMarker) {
        ++faced;
        EXPECT_GE(x, 50);       // starts at the left edge...
        EXPECT_LE(y, 50 + 3);   // ...and sits on the baseline (descenders aside)
      }
  // The checks in the loop run only for changed pixels, so a face that was never drawn would pass
  // them; this count catches that.
  EXPECT_GT(faced, 20);
  EXPECT_TRUE(is(enabled, 0, 0, kMarker));
  EXPECT_TRUE(is(enabled, 199, 99, kMarker));

  // Disabled: nothing at all.
  QImage disabled = surface(200, 100);
  {
    QPainter p(&disabled);
    paintSlot(p, disabled.size(), false, QImage());
  }
  EXPECT_EQ(disabled, surface(200, 100));

  // drawPicInCanvas with no picture: white, then the face, enabled or not.
  QImage drawn = surface(200, 100);
  {
    QPainter p(&drawn);
    drawPicInCanvas(p, drawn.size(), QImage());
  }
  EXPECT_TRUE(is(drawn, 0, 0, Qt::white));
  EXPECT_EQ(extentOf(drawn, kMarker), QRect());
  bool faceColour = false;
  // Searches the 100 columns from the face's left edge, in the rows just above its baseline at 50.
  for (int x = 50; x < 150 && !faceColour; ++x)
    for (int y = 35; y <= 50 && !faceColour; ++y) faceColour = drawn.pixelColor(x, y) != Qt::white;
  EXPECT_TRUE(faceColour);
}

TEST(SlotDrawing, FilledSlotPaintsTheSameEnabledOrDisabled) {
  QImage a = surface(111, 81), b = surface(111, 81);
  {
    QPainter p(&a);
    paintSlot(p, a.size(), true, solid(300, 200, Qt::green));
  }
  {
    QPainter p(&b);
    paintSlot(p, b.size(), false, solid(300, 200, Qt::green));
  }
  EXPECT_EQ(a, b);
  // 200 * 111 / 300 = 74 rows, which leaves the lowest 7 of the canvas without green.
  EXPECT_EQ(extentOf(a, Qt::green), QRect(0, 0, 111, 74));
}

TEST(SlotDrawing, FrameIsTwoWhitePixelsInsideTheEdges) {
  QImage canvas = solid(111, 81, Qt::red);
  {
    QPainter p(&canvas);
    drawPicBorder(p, canvas.size());
  }
  for (QPoint white : {QPoint(0, 0), QPoint(1, 1), QPoint(110, 0), QPoint(109, 40), QPoint(0, 80), QPoint(55, 79),
                       QPoint(110, 80)})
    EXPECT_TRUE(is(canvas, white.x(), white.y(), Qt::white)) << white.x() << "," << white.y();
  // Two pixels go on each side: 111 - 4 = 107 and 81 - 4 = 77. The red inside must survive, so the
  // frame may not fill.
  EXPECT_EQ(extentOf(canvas, Qt::red), QRect(2, 2, 107, 77));
}

TEST(SlotDrawing, SecondFittedRoutineDrawsOnlyWidePictures) {
  QImage wide = surface(111, 81), square = surface(111, 81);
  {
    QPainter p(&wide);
    drawPicImage(p, wide.size(), solid(222, 100, Qt::blue));
  }
  {
    QPainter p(&square);
    drawPicImage(p, square.size(), solid(60, 60, Qt::blue));
  }
  // 222 is twice the canvas width, so the height halves from 100 to 50.
  EXPECT_EQ(extentOf(wide, Qt::blue), QRect(0, 0, 111, 50));
  EXPECT_EQ(extentOf(square, Qt::white), QRect(0, 0, 111, 81));
}

}  // namespace
