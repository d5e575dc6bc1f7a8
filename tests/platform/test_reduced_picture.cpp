// Reduced copies of decoded pictures: the average of what each copy pixel stands for, in the
// 32-bit colour drawing takes, from every format the decoders give.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "platform/pictures/ReducedPicture.h"
#include "support/PictureFixtures.h"

using platform::reducePicture;

namespace {

// Four quadrants of solid colour in the format given; the quadrants meet off the block grid.
QImage quadrants(QSize size, QImage::Format format, const std::array<QColor, 4>& colours) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const int w = size.width() * 3 / 5, h = size.height() * 2 / 5;
    p.fillRect(0, 0, w, h, colours[0]);
    p.fillRect(w, 0, size.width() - w, h, colours[1]);
    p.fillRect(0, h, w, size.height() - h, colours[2]);
    p.fillRect(w, h, size.width() - w, size.height() - h, colours[3]);
  }
  if (format == QImage::Format_Indexed8) {
    QList<QRgb> table;
    for (const QColor& c : colours) table << c.rgba();
    return image.convertToFormat(format, table);
  }
  return image.convertToFormat(format);
}

bool near(QColor a, QColor b, int by = 3) {
  return std::abs(a.red() - b.red()) <= by && std::abs(a.green() - b.green()) <= by &&
         std::abs(a.blue() - b.blue()) <= by && std::abs(a.alpha() - b.alpha()) <= by;
}

}  // namespace

TEST(ReducedPicture, EveryDecodedFormatReducesToItsColoursInDrawingColour) {
  const std::array<QColor, 4> greys{QColor(40, 40, 40), QColor(90, 90, 90), QColor(160, 160, 160), QColor(230, 230, 230)};
  const std::array<QColor, 4> colours{QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue), QColor(Qt::yellow)};
  const std::array<QColor, 4> see{QColor(Qt::red), QColor(0, 0, 255, 128), QColor(Qt::transparent), QColor(Qt::white)};
  const std::array<QColor, 4> blackWhite{QColor(Qt::black), QColor(Qt::white), QColor(Qt::white), QColor(Qt::black)};
  struct Case {
    const char* what;
    QImage::Format format;
    std::array<QColor, 4> colours;
  };
  const Case cases[] = {
      {"grey", QImage::Format_Grayscale8, greys},
      {"16-bit grey", QImage::Format_Grayscale16, greys},
      {"palette", QImage::Format_Indexed8, colours},
      {"colour", QImage::Format_RGB32, colours},
      {"16-bit colour", QImage::Format_RGBX64, colours},
      {"16-bit colour and transparency", QImage::Format_RGBA64, see},
      {"colour and transparency", QImage::Format_ARGB32, see},
      {"premultiplied", QImage::Format_ARGB32_Premultiplied, see},
      {"1-bit", QImage::Format_Mono, blackWhite},
      {"24-bit colour (converted a row at a time)", QImage::Format_RGB888, colours},
  };
  const QSize source(1003, 701);
  for (const Case& c : cases) {
    const QImage picture = quadrants(source, c.format, c.colours);
    ASSERT_EQ(picture.format(), c.format) << c.what;
    const bool alpha = picture.hasAlphaChannel();
    // Whole blocks (a quarter, counting the part blocks at the edges), blocks and a smooth
    // rest, and one side only.
    for (const QSize size : {QSize(251, 176), QSize(300, 200), QSize(1003, 350)}) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
      const QImage copy = reducePicture(picture, size);
      ASSERT_EQ(copy.size(), size);
      EXPECT_EQ(copy.format(), alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
      // The middle of each quadrant, away from where they meet.
      const int w = size.width() * 3 / 5, h = size.height() * 2 / 5;
      const QPoint middles[4] = {{w / 2, h / 2}, {(w + size.width()) / 2, h / 2}, {w / 2, (h + size.height()) / 2},
                                 {(w + size.width()) / 2, (h + size.height()) / 2}};
      for (int q = 0; q < 4; ++q) {
        const QColor want = c.colours[size_t(q)];
        const QColor got = copy.pixelColor(middles[q]);
        EXPECT_TRUE(near(got, want) || (want.alpha() == 0 && got.alpha() == 0))
            << "quadrant " << q << ": " << got.name(QColor::HexArgb).toStdString() << " for "
            << want.name(QColor::HexArgb).toStdString();
      }
    }
    // Never enlarged: a size no smaller gives the picture itself.
    EXPECT_EQ(reducePicture(picture, source).cacheKey(), picture.cacheKey()) << c.what;
    EXPECT_EQ(reducePicture(picture, source * 2).cacheKey(), picture.cacheKey()) << c.what;
  }
}

// A smooth scaling would copy the picture whole at four bytes a pixel first (a grey or
// palette picture of 48 MP: 192 MB more); the reduction reads it a row at a time, and
// reads no more of it than the copy needs.
TEST(ReducedPicture, ALargePictureIsReducedWithoutACopyOfItsOwnSize) {
  for (const QImage::Format format : {QImage::Format_Indexed8, QImage::Format_Grayscale8}) {
    SCOPED_TRACE(int(format));
    QImage picture(8000, 6000, format);
    if (format == QImage::Format_Indexed8) picture.setColorTable({qRgb(200, 30, 30), qRgb(30, 30, 200)});
    for (int y = 0; y < picture.height(); ++y) std::memset(picture.scanLine(y), y < 3000 ? 0 : 1, size_t(picture.width()));
    QImage copy;
    const auto cost = picturefixtures::costOf([&] { copy = reducePicture(picture, QSize(1000, 750)); });
    ASSERT_EQ(copy.size(), QSize(1000, 750));
    EXPECT_LT(cost.addedMb, 16) << "the copy is 3 MB";
    const QColor top = copy.pixelColor(500, 100), bottom = copy.pixelColor(500, 650);
    EXPECT_NE(top, bottom);
  }
}
