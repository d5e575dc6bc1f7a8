#include "photostore/PhotoSet.h"
#include "photostore/PhotoTestSupport.h"
#include "photoslots/SlotDrawing.h"
#include "platform/pictures/DecodeBudget.h"
#include "support/OrientationTag.h"
#include "support/PictureFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QPainter>

using namespace photostore;
using namespace phototest;

namespace {

// A JPEG whose EXIF tag turns it a quarter when shown (Qt's writer would turn its pixels).
QByteArray jpegTurned(const QImage& image) { return orientationtag::tagged(encodeJpeg(image), 6); }

TEST(StoredPictures, SizesAreUprightAndLargePicturesDrawFromAReducedCopy) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QSize full;
    bool reduced;
  };
  const Case cases[] = {
      {"small jpeg", encodeJpeg(solid(300, 200, Qt::red)), {300, 200}, false},
      {"large jpeg", encodeJpeg(solid(4000, 3000, Qt::red)), {4000, 3000}, true},
      {"large png", encodePng(solid(2400, 1800, Qt::red)), {2400, 1800}, true},
      {"turned by its tag", jpegTurned(solid(4000, 2400, Qt::red)), {2400, 4000}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhotoSet set;
    set.setStored(1, c.bytes);
    const PhotoSlot& s = set.slot(1);
    ASSERT_TRUE(s.hasPicture());
    EXPECT_EQ(s.size(), c.full);
    EXPECT_EQ(s.preview().width() < c.full.width(), c.reduced);
    EXPECT_GE(s.preview().width(), std::min(kPreviewWidth, c.full.width()));
    // Same shape as the full picture, so drawing the copy into size() keeps proportions.
    EXPECT_NEAR(double(s.preview().height()) / s.preview().width(), double(c.full.height()) / c.full.width(), 0.01);
    EXPECT_EQ(s.picture().size(), c.full);
    EXPECT_TRUE(looksLike(s.picture(), Qt::red));
    EXPECT_EQ(s.storedBytes(), c.bytes);
  }
}

// Pictures stored in formats other than JPEG, top half one colour and bottom half another.
QImage halves(QImage::Format format, QColor top, QColor bottom, int w = 4000, int h = 3000) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(top);
  for (int y = h / 2; y < h; ++y) std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)), w, bottom.rgb());
  if (format == QImage::Format_Indexed8) return image.convertToFormat(format, {top.rgb(), bottom.rgb()});
  return image.convertToFormat(format);
}

QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  EXPECT_TRUE(writer.write(image));
  return bytes;
}

// A stored grey, palette or 16-bit picture decodes to fewer bytes a pixel than the 32-bit
// colour drawing takes. Shown, or asked for whole, it costs what decoding it plainly costs
// and the small drawing copy, never a 32-bit copy of the whole picture (for a grey 12 MP
// picture, 48 MB more at every showing); and it shows its picture.
TEST(StoredPictures, ShowingAGreyPaletteOr16BitPictureCostsNoMoreThanDecodingIt) {
  const QColor top(200, 40, 40), bottom(40, 40, 200), lightGrey(190, 190, 190), darkGrey(50, 50, 50);
  struct Case {
    const char* what;
    QByteArray bytes;
    QImage::Format decodesTo;
    QColor top, bottom;
  };
  const Case cases[] = {
      {"grey PNG, as a grey photo is stored in a row",
       encodePng(halves(QImage::Format_Grayscale8, lightGrey, darkGrey)), QImage::Format_Grayscale8, lightGrey, darkGrey},
      {"palette PNG", encodePng(halves(QImage::Format_Indexed8, top, bottom)), QImage::Format_Indexed8, top, bottom},
      {"16-bit grey PNG", encoded(halves(QImage::Format_Grayscale16, lightGrey, darkGrey), "png"),
       QImage::Format_Grayscale16, lightGrey, darkGrey},
      {"palette BMP", encoded(halves(QImage::Format_Indexed8, top, bottom), "bmp"), QImage::Format_Indexed8, top, bottom},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QImage plain = decodePicture(c.bytes);
    ASSERT_EQ(plain.format(), c.decodesTo);
    const double plainMb = double(plain.sizeInBytes()) / (1024 * 1024);
    const double boundMb = plainMb * 1.25 + 8;  // the drawing copy of 1000 x 750 is 3 MB

    PhotoSet shown;
    const auto showing = picturefixtures::costOf([&] {
      shown.setStored(1, c.bytes);
      (void)shown.slot(1).preview();
    });
    EXPECT_LT(showing.addedMb, boundMb) << "plain decoding: " << plainMb << " MB";
    QImage drawn(400, 300, QImage::Format_RGB32);
    {
      QPainter p(&drawn);
      photoslots::paintSlot(p, drawn.size(), true, shown.slot(1));
    }
    EXPECT_TRUE(looksLike(drawn.copy(190, 50, 20, 20), c.top)) << drawn.pixelColor(200, 60).name().toStdString();
    EXPECT_TRUE(looksLike(drawn.copy(190, 230, 20, 20), c.bottom)) << drawn.pixelColor(200, 240).name().toStdString();

    // Asked for whole before it was drawn: one decoding gives both.
    PhotoSet whole;
    QImage picture;
    const auto asking = picturefixtures::costOf([&] {
      whole.setStored(1, c.bytes);
      picture = whole.slot(1).picture();
    });
    EXPECT_LT(asking.addedMb, boundMb) << "plain decoding: " << plainMb << " MB";
    EXPECT_EQ(picture.size(), QSize(4000, 3000));
    EXPECT_FALSE(whole.slot(1).awaitsDecoding());
    EXPECT_EQ(whole.slot(1).heldPreview().size(), QSize(1000, 750));
  }
}

TEST(StoredPictures, EditsAndTheChangeMask) {
  PhotoSet set;
  set.setStored(2, encodeJpeg(solid(20, 20, Qt::red)));
  set.setStored(3, "garbage");
  EXPECT_EQ(set.changeMask(), QString(17, '0'));
  EXPECT_TRUE(set.slot(3).isUndecodable());
  EXPECT_FALSE(set.hasPicture(3));

  set.setPicture(3, solid(10, 10, Qt::blue));  // replacing drops what was stored
  EXPECT_FALSE(set.slot(3).isUndecodable());
  EXPECT_TRUE(set.slot(3).storedBytes().isEmpty());
  set.clearSlot(17);
  set.setPicture(0, solid(10, 10, Qt::blue));
  set.setPicture(18, solid(10, 10, Qt::blue));
  EXPECT_EQ(set.changeMask(), "001" + QString(13, '0') + "1");
  EXPECT_FALSE(set.slot(18).hasPicture());

  set.reset();
  EXPECT_EQ(set.changeMask(), QString(17, '0'));
  EXPECT_FALSE(set.hasPicture(2));
  EXPECT_EQ(set.sourceStorage(), Storage::None);
}

TEST(StoredPictures, LoadingReadsOnlyTheSizeAndTheFirstUseDecodes) {
  const QByteArray png = encodePng(solid(2400, 1800, Qt::green));
  const QByteArray jpeg = jpegTurned(solid(400, 240, Qt::green));
  PhotoSet set;
  set.setStored(1, png);
  set.setStored(2, png);
  set.setStored(3, jpeg);
  set.setStored(4, "garbage");  // no header either: known at once
  for (int n : {1, 2, 3}) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(set.slot(n).awaitsDecoding());
    EXPECT_TRUE(set.hasPicture(n));
  }
  EXPECT_EQ(set.slot(1).size(), QSize(2400, 1800));
  EXPECT_EQ(set.slot(3).size(), QSize(240, 400));
  EXPECT_FALSE(set.slot(4).awaitsDecoding());
  EXPECT_TRUE(set.slot(4).isUndecodable());

  // Drawn first: a reduced copy.
  EXPECT_EQ(set.slot(1).preview().width(), 1200);
  EXPECT_FALSE(set.slot(1).awaitsDecoding());
  EXPECT_EQ(set.slot(1).picture().size(), QSize(2400, 1800));
  // Asked for whole first: the same picture and a drawing copy from the one decoding.
  EXPECT_TRUE(looksLike(set.slot(2).picture(), Qt::green));
  EXPECT_FALSE(set.slot(2).awaitsDecoding());
  EXPECT_EQ(set.slot(2).preview().size(), set.slot(1).preview().size());
  EXPECT_EQ(set.slot(3).picture().size(), QSize(240, 400));
  for (int n : {1, 2, 3}) EXPECT_EQ(set.slot(n).storedBytes(), n == 3 ? jpeg : png);
  EXPECT_EQ(set.changeMask(), QString(17, '0'));
}

// Pictures whose header reads but whose data ends before the picture does: shown as no
// picture (never half grey), found out cheaply, and their bytes kept as stored.
TEST(StoredPictures, APictureFoundBrokenAtItsFirstDecodingKeepsItsBytes) {
  QImage gradient(600, 400, QImage::Format_RGB32);
  for (int y = 0; y < gradient.height(); ++y)
    for (int x = 0; x < gradient.width(); ++x) gradient.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
  const QByteArray photo = encodeJpeg(gradient);
  const struct {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      {"PNG cut in its data", brokenPng()},
      {"JPEG cut at two thirds", photo.left(photo.size() * 2 / 3)},
      {"JPEG cut at 60%", photo.left(photo.size() * 6 / 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.isEmpty());
    PhotoSet set;
    set.setStored(5, c.bytes);
    set.setStored(6, c.bytes);
    EXPECT_TRUE(set.hasPicture(5));  // the header reads
    EXPECT_FALSE(set.slot(5).isUndecodable());

    qint64 reserved[2] = {-1, -1};
    const auto drawn = picturefixtures::costOf(
        [&] { reserved[0] = picturefixtures::reservedBy([&] { EXPECT_TRUE(set.slot(5).preview().isNull()); }); });
    const auto whole = picturefixtures::costOf(
        [&] { reserved[1] = picturefixtures::reservedBy([&] { EXPECT_TRUE(set.slot(6).picture().isNull()); }); });
    for (const auto& cost : {drawn, whole}) EXPECT_LT(cost.addedMb, 100);
    // A cut JPEG is found out from its data before its decoder; a PNG cut in its data is
    // decoded as the small picture it claims to be (600 x 400 at most, 1 MB a copy).
    for (const qint64 r : reserved) EXPECT_LT(r, 8 * 1024 * 1024) << r;
    for (int n : {5, 6}) {
      SCOPED_TRACE(n);
      EXPECT_FALSE(set.hasPicture(n));
      EXPECT_TRUE(set.slot(n).isUndecodable());
      EXPECT_FALSE(set.slot(n).awaitsDecoding());
      EXPECT_EQ(set.slot(n).storedBytes(), c.bytes);
    }
    EXPECT_EQ(set.changeMask(), QString(17, '0'));
  }
}

// Stored picture bombs are refused from their header as they are loaded: no decoding, no
// picture, their bytes kept as stored. A stored JPEG without its end marker shows whole.
TEST(StoredPictures, BombsAreRefusedAtTheirLoadAndAJpegWithoutItsEndMarkerShows) {
  std::vector<picturefixtures::Bomb> bombs = picturefixtures::bombs();
  for (const picturefixtures::Bomb& b : picturefixtures::pngChunkBombs()) bombs.push_back(b);
  for (const picturefixtures::Bomb& b : bombs) {
    SCOPED_TRACE(b.what);
    PhotoSet set;
    qint64 reserved = -1;
    const auto cost = picturefixtures::costOf([&] {
      reserved = picturefixtures::reservedBy([&] {
        set.setStored(1, b.bytes);
        EXPECT_TRUE(set.slot(1).preview().isNull());
        EXPECT_TRUE(set.slot(1).picture().isNull());
        set.decodePreviews({1});
      });
    });
    EXPECT_EQ(reserved, 0);  // refused from its header, no decoder given it
    EXPECT_LT(cost.addedMb, 100);
    EXPECT_FALSE(set.hasPicture(1));
    EXPECT_TRUE(set.slot(1).isUndecodable());
    EXPECT_EQ(set.slot(1).storedBytes(), b.bytes);
  }
  const QByteArray photo = picturefixtures::noisyPhoto(2400, 1600);
  PhotoSet set;
  set.setStored(2, photo.chopped(2));
  ASSERT_TRUE(set.hasPicture(2));
  EXPECT_EQ(set.slot(2).preview().width(), 1200);
  EXPECT_TRUE(set.slot(2).picture() == decodePicture(photo));
  EXPECT_TRUE(set.hasPicture(2));
}

TEST(StoredPictures, SlotsDecodedTogetherEachGetTheirOwnPicture) {
  PhotoSet set;
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::black};
  for (int n = 2; n <= 7; ++n) set.setStored(n, encodePng(solid(1200 + n, 900, colours[n - 2])));
  set.setStored(8, brokenPng());
  set.setStored(9, encodeJpeg(solid(100, 100, Qt::gray)));
  (void)set.slot(9).preview();
  set.setPicture(10, solid(50, 50, Qt::white));
  set.setStored(11, encodePng(solid(30, 30, Qt::gray)));  // not asked for

  set.decodePreviews({0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 18, 3});
  for (int n = 2; n <= 7; ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(set.slot(n).awaitsDecoding());
    EXPECT_EQ(set.slot(n).size(), QSize(1200 + n, 900));
    EXPECT_TRUE(looksLike(set.slot(n).preview(), colours[n - 2]));
  }
  EXPECT_TRUE(set.slot(8).isUndecodable());
  EXPECT_FALSE(set.hasPicture(8));
  EXPECT_TRUE(looksLike(set.slot(10).preview(), Qt::white));
  EXPECT_TRUE(set.slot(10).isChanged());
  EXPECT_TRUE(set.slot(11).awaitsDecoding());
}

// Runs the events until no slot of set is decoding any more; false when one still is after
// the time given.
bool settle(const PhotoSet& set, int withinMs = 900000) {
  QElapsedTimer timer;
  timer.start();
  auto busy = [&] {
    for (int n = 1; n <= kSlotCount; ++n)
      if (set.slot(n).isDecoding()) return true;
    return false;
  };
  while (busy() && timer.elapsed() < withinMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return !busy();
}

// Decoded on the thread pool, each slot takes its own picture on the context's thread; a
// slot replaced, decoded or reset meanwhile keeps what it holds now.
TEST(StoredPictures, BackgroundDecodingHandsEachSlotItsOwnPictureAndDropsLateOnes) {
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::black};
  PhotoSet set;
  for (int n = 2; n <= 7; ++n) set.setStored(n, encodePng(solid(1200 + n, 900, colours[n - 2])));
  set.setStored(8, brokenPng());
  QObject context;
  QList<int> ready;
  set.decodeInBackground({0, 2, 3, 4, 5, 6, 7, 8, 18, 3}, &context, [&](int n) { ready << n; });
  for (int n = 2; n <= 8; ++n) EXPECT_TRUE(set.slot(n).isDecoding()) << n;
  set.setPicture(4, solid(50, 50, Qt::white));  // the user's picture, while its decoding runs
  EXPECT_TRUE(looksLike(set.slot(5).preview(), Qt::yellow));  // wanted at once: decoded here
  ASSERT_TRUE(settle(set));
  std::sort(ready.begin(), ready.end());
  EXPECT_EQ(ready, (QList<int>{2, 3, 6, 7, 8}));
  for (int n : {2, 3, 6, 7}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(set.slot(n).awaitsDecoding());
    EXPECT_EQ(set.slot(n).size(), QSize(1200 + n, 900));
    EXPECT_TRUE(looksLike(set.slot(n).preview(), colours[n - 2]));
  }
  EXPECT_TRUE(looksLike(set.slot(4).picture(), Qt::white));
  EXPECT_TRUE(set.slot(4).isChanged());
  EXPECT_TRUE(set.slot(8).isUndecodable());

  // Another asset opened before the pictures came: none of them lands in it.
  set.decodeInBackground({2, 3}, &context, [&](int n) { ready << n; });  // nothing awaits
  set.setStored(2, encodePng(solid(300, 200, Qt::red)));
  set.decodeInBackground({2}, &context, [&](int n) { ready << n; });
  set.reset();
  set.setStored(2, encodePng(solid(300, 200, Qt::blue)));
  ASSERT_TRUE(settle(set));
  EXPECT_EQ(ready.size(), 5);
  EXPECT_TRUE(set.slot(2).awaitsDecoding());
  EXPECT_TRUE(looksLike(set.slot(2).preview(), Qt::blue));

  // Decoded for the width it is drawn at; a canvas grown past that copy gets a sharper one,
  // and draws the one it has meanwhile.
  set.setStored(9, encodeJpeg(solid(2000, 1500, Qt::red)));
  set.decodeInBackground({9}, &context, {}, 111);
  ASSERT_TRUE(settle(set));
  EXPECT_EQ(set.slot(9).heldPreview().width(), 250);  // the JPEG's 1/8 step
  EXPECT_FALSE(set.wantSharper(9, 250));
  EXPECT_TRUE(set.wantSharper(9, 600));
  EXPECT_TRUE(set.slot(9).awaitsDecoding());
  EXPECT_EQ(set.slot(9).heldPreview().width(), 250);
  set.decodeInBackground({9}, &context, {}, 600);
  ASSERT_TRUE(settle(set));
  EXPECT_EQ(set.slot(9).heldPreview().width(), 1000);
  EXPECT_EQ(set.slot(9).size(), QSize(2000, 1500));
  set.setPicture(10, solid(300, 200, Qt::red));  // the user's picture is held whole
  EXPECT_FALSE(set.wantSharper(10, 600));
}

// Other Images decodes its sixteen slots at once on the thread pool: 35-byte GIFs of a
// 5000 x 5000 screen (100 MB each decoded). What they ask together stays within the budget of
// the decodings at once (the stated one, and a smaller one that lets two at a time), as its
// own count of what was held shows, and every slot still shows its picture.
TEST(StoredPictures, SlotsDecodedAtOnceStayWithinOneBudget) {
  const QByteArray gif = picturefixtures::gifScreenBomb(5000, 5000);
  ASSERT_LE(gif.size(), 40);
  for (const qint64 budget : {platform::kDecodeBudgetBytes, qint64(250'000'000)}) {
    SCOPED_TRACE(budget);
    const platform::ScopedDecodeBudget scoped(budget);
    platform::resetDecodeBudgetHighWater();
    PhotoSet set;
    QList<int> others;
    for (int n = 2; n <= kSlotCount; ++n) {
      set.setStored(n, gif);
      others << n;
    }
    QObject context;
    int ready = 0;
    set.decodeInBackground(others, &context, [&](int) { ++ready; });
    ASSERT_TRUE(settle(set));
    EXPECT_EQ(ready, 16);
    for (int n : others) {
      EXPECT_EQ(set.slot(n).size(), QSize(5000, 5000)) << n;
      EXPECT_FALSE(set.slot(n).heldPreview().isNull()) << n;
      EXPECT_TRUE(set.slot(n).notShownReason().isEmpty()) << n;
    }
    EXPECT_LE(platform::decodeBudgetHighWater(), budget);
    EXPECT_GE(platform::decodeBudgetHighWater(), 5000LL * 5000 * 4);  // each decoding counted
  }
}

}  // namespace
