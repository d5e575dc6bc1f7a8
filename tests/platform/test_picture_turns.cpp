// Pictures turned by their orientation tag without a second whole copy, the one budget of
// the decodings at once, and refusals that say what is so.
#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/pictures/DecodeBudget.h"
#include "platform/pictures/JpegEntropy.h"
#include "platform/pictures/Orientation.h"
#include "platform/pictures/Pictures.h"
#include "platform/SafeWrite.h"
#include "support/OrientationTag.h"
#include "support/PictureFixtures.h"

using namespace platform;
using picturefixtures::jpegSegment;

namespace {

using H = QImageIOHandler;
constexpr H::Transformation kTags[] = {
    H::TransformationNone,         H::TransformationMirror,          H::TransformationRotate180,
    H::TransformationFlip,         H::TransformationFlipAndRotate90, H::TransformationRotate90,
    H::TransformationMirrorAndRotate90, H::TransformationRotate270};  // EXIF orientations 1 to 8

// A picture whose every pixel differs from the others, so any pixel out of place shows.
QImage distinct(int width, int height, QImage::Format format) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + (y / 256)));
  return image.convertToFormat(format);
}

// The picture as a JPEG whose EXIF tag asks for the turn (orientation 1 to 8).
QByteArray taggedJpeg(const QImage& image, int orientation) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(QImageWriter(&buffer, "jpeg").write(image));
  return orientationtag::tagged(bytes, orientation);
}

// What Qt's own reader shows of the bytes, turned by itself.
QImage turnedByQt(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  return reader.read();
}

// Every tag (EXIF orientations 1 to 8) shows the picture as Qt's own turn shows it, pixel for
// pixel: whole, at sizes whose bands leave rows over and not, and reduced for a slot.
TEST(PictureTurns, EveryOrientationTagShowsThePictureAsTheTagAsks) {
  for (const QSize size : {QSize(37, 23), QSize(301, 173), QSize(90, 400)}) {
    const QImage picture = distinct(size.width(), size.height(), QImage::Format_RGB32);
    for (int tag = 1; tag <= 8; ++tag) {
      SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " orientation " << tag);
      const QByteArray bytes = taggedJpeg(picture, tag);
      ASSERT_EQ(int(turnedByQt(bytes).size() != picture.size()), int(tag >= 5));  // the tag is read
      const QImage expected = turnedByQt(bytes);
      const LoadedPicture loaded = readPicture(bytes);
      ASSERT_EQ(loaded.status, PictureStatus::Ok);
      EXPECT_EQ(loaded.size, expected.size());
      EXPECT_TRUE(loaded.image == expected);
      // Reduced as a slot decodes it: the size the tag turns, and the corner pixel in place.
      const LoadedPicture reduced = readPicture(bytes, [](QSize stored, bool, const QByteArray&) {
        return QSize(stored.width() / 2, stored.height() / 2);
      });
      ASSERT_EQ(reduced.status, PictureStatus::Ok);
      const bool quarter = tag >= 5;
      EXPECT_EQ(reduced.image.size(), quarter ? QSize(size.height() / 2, size.width() / 2)
                                              : QSize(size.width() / 2, size.height() / 2));
      const QColor corner = reduced.image.pixelColor(0, 0), want = expected.pixelColor(0, 0);
      EXPECT_NEAR(corner.red(), want.red(), 24);
      EXPECT_NEAR(corner.green(), want.green(), 24);
    }
  }
}

// The turn where the picture lies, for every pixel width it takes in place and the copy of the
// others, over shapes whose bands divide their rows and do not, thin ones and one pixel.
TEST(PictureTurns, TheTurnInPlaceMatchesQtsTurnForEveryShapeAndFormat) {
  const auto qtTurn = [](QImage image, H::Transformation t) {
    const int v = int(t);
    if (v & H::TransformationRotate90) {
      if (v == H::TransformationMirrorAndRotate90) image = image.mirrored(true, false);
      if (v == H::TransformationFlipAndRotate90) image = image.mirrored(false, true);
      return image.transformed(QTransform().rotate(v == H::TransformationRotate270 ? 270 : 90));
    }
    return image.mirrored(v & H::TransformationMirror, v & H::TransformationFlip);
  };
  const QSize shapes[] = {{1, 1}, {1, 9}, {9, 1}, {17, 5}, {5, 17}, {16, 16}, {97, 61}, {61, 97}, {3, 40}, {40, 33}};
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGBA64,
                                      QImage::Format_RGBA32FPx4, QImage::Format_Grayscale8, QImage::Format_Indexed8}) {
    for (const QSize shape : shapes) {
      QImage picture = distinct(shape.width(), shape.height(), format);
      picture.setDotsPerMeterX(1000);
      picture.setDotsPerMeterY(2000);
      for (const H::Transformation t : kTags) {
        SCOPED_TRACE(testing::Message() << "format " << format << ", " << shape.width() << "x" << shape.height()
                                        << ", turn " << int(t));
        const QImage turned = orientedPicture(picture.copy(), t);
        const QImage expected = qtTurn(picture, t);
        ASSERT_EQ(turned.size(), expected.size());
        EXPECT_EQ(turned.format(), expected.format());
        EXPECT_TRUE(turned == expected);
      }
    }
  }
}

// A 12 MP photo tagged to be turned a quarter holds no more at its peak than the same photo
// untagged, but the sixteenth the turn holds beside it (Qt's own turn: a second whole copy).
TEST(PictureTurns, AQuarterTurnedPhotoTakesNoSecondWholePicture) {
  const QImage photo = distinct(4000, 3000, QImage::Format_RGB32);
  const QByteArray upright = taggedJpeg(photo, 1);
  const QByteArray turned = taggedJpeg(photo, 6);
  const double pictureMb = 4000.0 * 3000 * 4 / (1024 * 1024);
  for (int round = 0; round < 2; ++round) {  // the first warms the allocator
    QSize uprightSize, turnedSize;
    const auto plain = picturefixtures::costOf([&] { uprightSize = readPicture(upright).image.size(); });
    const auto ours = picturefixtures::costOf([&] { turnedSize = readPicture(turned).image.size(); });
    EXPECT_EQ(uprightSize, QSize(4000, 3000));
    EXPECT_EQ(turnedSize, QSize(3000, 4000));
    if (round == 1) {
      EXPECT_GT(plain.addedMb, pictureMb * 0.9);  // the measure sees the picture
      EXPECT_LE(ours.addedMb, plain.addedMb + pictureMb / kTurnScratchShare + 4) << plain.addedMb;
    }
  }
}

// ---- the budget of the decodings at once

TEST(DecodeBudget, ADecodingWaitsWhileOthersHoldTheBudgetAndOneLargerThanItRunsAlone) {
  const ScopedDecodeBudget budget(100);
  resetDecodeBudgetHighWater();
  std::atomic<int> stage{0};
  std::thread second;
  {
    const DecodeReservation first(60);
    second = std::thread([&] {
      const DecodeReservation mine(60);
      stage = 1;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(stage.load(), 0);  // 60 + 60 would pass 100
    const DecodeReservation small(40);  // fits beside the first
    EXPECT_EQ(decodeBudgetHighWater(), 100);
  }
  second.join();  // given its turn once the first is done
  EXPECT_EQ(stage.load(), 1);
  {
    const DecodeReservation alone(250);  // past the whole budget: runs when nothing else is held
    EXPECT_EQ(decodeBudgetHighWater(), 250);
  }
  EXPECT_EQ(decodeBudgetHighWater(), 250);
}

// Every decoding reserves what it asks: the canvas at its bytes a pixel, a kept frame, and a
// turn's memory, released when the picture is handed back.
TEST(DecodeBudget, EveryDecodingReservesWhatItAsksAndGivesItBack) {
  const QImage photo = distinct(400, 300, QImage::Format_RGB32);
  const struct {
    const char* what;
    QByteArray bytes;
    qint64 asks;
  } cases[] = {
      {"a JPEG", taggedJpeg(photo, 1), 400 * 300 * 4},
      {"a JPEG turned a quarter", taggedJpeg(photo, 6), 400 * 300 * 4 + 400 * 18 * 4},
      {"a GIF of a 5000 x 5000 screen", picturefixtures::gifScreenBomb(5000, 5000), 5000LL * 5000 * 4},
      {"a GIF whose frame is kept aside", picturefixtures::flatGif(2000, 1000, 500, 400, 3), (2000 * 1000 + 500 * 400) * 4LL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    resetDecodeBudgetHighWater();
    EXPECT_EQ(readPicture(c.bytes).status, PictureStatus::Ok);
    EXPECT_EQ(decodeBudgetHighWater(), c.asks);
    resetDecodeBudgetHighWater();
    EXPECT_EQ(decodeBudgetHighWater(), 0);  // nothing is held once it is done
  }
}

// A picture decoded reduced reserves what its decoder allocates at that size, not the whole
// picture: a JPEG its libjpeg reduction (by M/8, the smallest covering the size asked) and,
// off those steps, the smooth copy Qt's reader makes of it; a PNG reduced as it decodes its
// rows; and any picture its canvas at the decoder's own bits a pixel. Each besides the reduced
// copy and its turned copy, and libjpeg's rows.
TEST(DecodeBudget, APictureDecodedReducedReservesWhatItsDecoderAllocates) {
  const QImage photo = distinct(4000, 3000, QImage::Format_RGB32);
  const QByteArray colour = QByteArray(taggedJpeg(photo, 1));
  QByteArray grey;
  {
    QBuffer buffer(&grey);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, "JPEG").write(photo.convertToFormat(QImage::Format_Grayscale8)));
  }
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    writer.setQuality(90);
    ASSERT_TRUE(writer.write(photo.copy(0, 0, 2000, 1500)));
  }
  QImage white(4000, 3000, QImage::Format_Grayscale8);
  white.fill(Qt::white);
  const QByteArray page = picturefixtures::lowBitPng(white, 1, false);
  auto at = [](QSize size) { return [size](QSize, bool, const QByteArray&) { return size; }; };
  const qint64 libjpegRows = 4000 * 4 * 16;
  const struct {
    const char* what;
    QByteArray bytes;
    QSize want;
    qint64 asks;
  } cases[] = {
      {"a colour JPEG at 1/8", colour, {500, 375}, 500 * 375 * 4 + libjpegRows + 500 * 375 * 4 * 2},
      {"a grey JPEG at 1/8", grey, {500, 375}, 500 * 375 + libjpegRows + 500 * 375 * 4 * 2},
      {"a colour JPEG at 1/2", colour, {2000, 1500}, 2000 * 1500 * 4 + libjpegRows + 2000 * 1500 * 4 * 2},
      {"a colour JPEG off the steps: 2/8, then Qt's smooth copy", colour, {700, 525},
       1000 * 750 * 4 * 2 + libjpegRows + 700 * 525 * 4 * 2},
      {"an 8-bit colour PNG reduced as it decodes", png, {500, 375}, 2000 * 32 + 500 * 375 * 4 * 2},
      {"a 1-bit PNG whole", page, {}, 3000 * (4000 / 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    resetDecodeBudgetHighWater();
    const LoadedPicture loaded = readPicture(c.bytes, c.want.isValid() ? DecodeSize(at(c.want)) : DecodeSize());
    ASSERT_EQ(loaded.status, PictureStatus::Ok);
    if (c.want.isValid()) {
      EXPECT_EQ(loaded.image.size(), c.want);
    }
    EXPECT_EQ(decodeBudgetHighWater(), c.asks);
  }
}

// ---- refusals that say what is so

// A whole baseline JPEG of three components sampled as given, of width x height, every block
// flat (its codes all zero bits); its file padded with comments to `length` so that its size
// is no cause.
QByteArray sampledJpeg(int width, int height, const char sampling[3], qsizetype length = 0) {
  QByteArray bytes("\xFF\xD8", 2);
  while (bytes.size() + 65538 < length) bytes += jpegSegment(0xFE, QByteArray(65533, 'c'));
  if (length > bytes.size() + 200) bytes += jpegSegment(0xFE, QByteArray(length - bytes.size() - 200, 'c'));
  bytes += jpegSegment(0xDB, QByteArray(1, 0) + QByteArray(64, 1));
  bytes += picturefixtures::frameSegment(0xC0, width, height, QByteArray(sampling, 3));
  const uchar counts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  QByteArray table(1, 0);
  table += QByteArray(reinterpret_cast<const char*>(counts), 16);
  for (char symbol = 0; symbol < 12; ++symbol) table += symbol;
  bytes += jpegSegment(0xC4, table);
  bytes += jpegSegment(0xC4, QByteArray(1, 0x10) + QByteArray(1, 1) + QByteArray(15, 0) + QByteArray(1, 0));
  const char scan[] = {3, 1, 0, 2, 0, 3, 0, 0, 63, 0};
  bytes += jpegSegment(0xDA, QByteArray(scan, sizeof scan));
  int hMax = 1, vMax = 1, inMcu = 0;
  for (int c = 0; c < 3; ++c) {
    hMax = std::max(hMax, std::min(4, sampling[c] >> 4));
    vMax = std::max(vMax, sampling[c] & 0x0F);
    inMcu += (sampling[c] >> 4) * (sampling[c] & 0x0F);
  }
  const qint64 mcus = qint64((width + 8 * hMax - 1) / (8 * hMax)) * ((height + 8 * vMax - 1) / (8 * vMax));
  bytes += QByteArray(mcus * inMcu * 3 / 8 + 64, '\0');  // a DC code of 2 bits, an end of 1
  bytes += "\xFF\xD9";
  return bytes;
}

// Sampling the decoder refuses is said to be so, whatever the picture's size, before any
// decoder allocates it; and the decoder does refuse it.
TEST(PictureReasons, ALayoutTheDecoderRefusesIsCalledSoNotTooLargeOrDamaged) {
  const QString layout = "it is a JPEG whose colours are sampled in a layout the program cannot read";
  const struct {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      {"luma 3x1 beside chroma 2x1", sampledJpeg(640, 480, "\x31\x21\x21")},
      {"an MCU of 18 blocks", sampledJpeg(640, 480, "\x44\x11\x11")},
      {"128 MP, luma 3x1 beside chroma 2x1", sampledJpeg(16000, 8000, "\x31\x21\x21", 400'000)},
      {"200 MP, luma 4x2 beside chroma 3x1", sampledJpeg(16330, 12248, "\x42\x31\x11", 600'000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(judgeJpegScans(c.bytes), JpegScans::Layout);
    const LoadedPicture loaded = readPicture(c.bytes);
    EXPECT_EQ(loaded.status, PictureStatus::Unreadable);
    EXPECT_EQ(loaded.unreadableFor, UnreadableFor::JpegLayout);
    EXPECT_EQ(refusalReason(loaded), layout);
  }
  // The decoder itself refuses them (the small ones: the large would allocate first).
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(QImage::fromData(cases[i].bytes).isNull()) << cases[i].what;
  // The layouts encoders write are taken.
  for (const char* sampling : {"\x11\x11\x11", "\x22\x11\x11", "\x21\x11\x11", "\x12\x11\x11", "\x41\x11\x11"})
    EXPECT_NE(judgeJpegScans(sampledJpeg(64, 48, sampling)), JpegScans::Layout) << int(sampling[0]);
}

// A header-only reader refuses a progressive frame for the coefficients it would hold, and
// takes the same frame as baseline: three components of full-size colour (1x1 each) at 0.7 of
// the pixel bound hold 6 bytes a pixel, 1,050 MB.
TEST(PictureReasons, AProgressiveHeaderIsRefusedForItsCoefficientsByEveryHeaderReader) {
  const int width = 15000, height = 11667;  // 175 MP
  QByteArray progressive = picturefixtures::cutProgressiveJpeg(width, height, 600);
  progressive[progressive.indexOf("\xFF\xC2") + 11] = char(0x11);  // luma 1x1 as the chroma
  QByteArray baseline = progressive;
  baseline[baseline.indexOf("\xFF\xC2") + 1] = char(0xC0);
  const qint64 total = leastJpegFileBytes(baseline);  // enough bytes for its blocks, either way
  QTemporaryDir dir;
  for (const bool isProgressive : {true, false}) {
    SCOPED_TRACE(isProgressive ? "progressive" : "baseline");
    const QByteArray head = isProgressive ? progressive : baseline;
    const QString path = dir.filePath(isProgressive ? "p.jpg" : "b.jpg");
    ASSERT_TRUE(writeWholeFile(path, head + QByteArray(total - head.size(), '\0'), nullptr));
    for (const LoadedPicture& header : {readPictureHeader(head, total), readPictureHeaderFile(path)}) {
      EXPECT_EQ(header.size, QSize(width, height));
      if (isProgressive) {
        EXPECT_EQ(header.status, PictureStatus::TooLarge);
        EXPECT_EQ(header.tooLargeFor, TooLargeFor::JpegCoefficients);
        EXPECT_GT(header.neededBytes, kMaxJpegCoefficientBytes);
      } else {
        EXPECT_EQ(header.status, PictureStatus::Ok);
      }
    }
  }
}

}  // namespace
