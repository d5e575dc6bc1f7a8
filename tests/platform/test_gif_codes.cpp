// The pixels a GIF frame's codes stand for, counted without decoding them: real GIFs code
// their frames exactly and open; codes walking far past their frame, or past the pixels a
// picture may have, are refused before the decoder walks them.
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pictures/GifCodes.h"
#include "platform/pictures/Pictures.h"
#include "platform/TextFiles.h"
#include "support/PictureFixtures.h"

using namespace platform;
using picturefixtures::costOf;
using picturefixtures::flatGif;

namespace {

QByteArray sample(const char* name) {
  QFile file(QStringLiteral(STOWBOOK_PICTURE_SAMPLES "/") + name);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll();
}

// A frame of w x h whose codes stand for `coded` pixels, on a screen of its size.
QByteArray codedGif(int w, int h, qint64 coded) { return flatGif(w, h, w, h, -1, 0, 0, coded); }

// The GIF with a second frame after its first.
QByteArray withSecondFrame(const QByteArray& gif, const QByteArray& second) {
  const qsizetype descriptor = second.indexOf(',', 13);  // both have a colour table of two entries and no extension
  return gif.chopped(1) + second.mid(descriptor);
}

}  // namespace

// Animations and stills as ImageMagick, GraphicsMagick, gifsicle, ffmpeg and Pillow write them
// (table growth to 4,096, clear codes when it is full, transparency, frames smaller and larger
// than the screen) code every frame's pixels exactly, and so does the flat coding of a frame
// up to the largest a picture may have.
TEST(GifCodes, RealGifsCodeEachFramesPixelsExactly) {
  for (const char* name : {"anim-imagemagick.gif", "anim-gm.gif", "anim-gifsicle.gif", "anim-ffmpeg.gif",
                           "anim-pillow.gif", "disposal3-gifsicle.gif", "disposal3-gm.gif", "disposal3-pillow.gif"}) {
    SCOPED_TRACE(name);
    const QByteArray bytes = sample(name);
    const std::vector<GifCoding> frames = gifFrameCodings(bytes);
    ASSERT_GE(frames.size(), 2u);
    for (const GifCoding& f : frames) {
      EXPECT_TRUE(f.dataEnded);
      EXPECT_EQ(f.coded, f.framePixels());
    }
    EXPECT_EQ(readPicture(bytes).status, PictureStatus::Ok);
  }
  for (QSize frame : {QSize(1, 1), QSize(1, 4000), QSize(640, 480), QSize(15811, 15811)}) {
    SCOPED_TRACE(frame.width());
    const GifCoding first = gifFirstFrameCoding(flatGif(frame.width(), frame.height(), frame.width(), frame.height(), -1));
    EXPECT_EQ(first.frame, frame);
    EXPECT_EQ(first.coded, first.framePixels());
  }
}

// A frame may code up to a sixteenth and 65,536 pixels more than it has, and opens; one
// pixel more is refused at every reader, saying how many pixels its data code for how few.
// Data coding fewer pixels than the frame (cut short) are the decoding's to judge.
TEST(GifCodes, AFrameCodingFarPastItselfIsRefusedSayingWhy) {
  const qint64 most = mostGifCodedPixels(64 * 64);
  EXPECT_EQ(most, 64 * 64 + 64 * 64 / 16 + kGifCodedBeyondFrame);
  struct Case {
    const char* what;
    QByteArray bytes;
    bool taken;
  };
  const Case cases[] = {
      {"coded exactly", codedGif(64, 64, 64 * 64), true},
      {"coded short", codedGif(64, 64, 1000), true},
      {"coded up to the bound", codedGif(64, 64, most), true},
      {"coded one pixel past it", codedGif(64, 64, most + 1), false},
      {"a frame of one pixel coding 2.25 billion", codedGif(1, 1, 2'250'000'000), false},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.filePath("holiday.gif");
    ASSERT_TRUE(writeBytes(path, c.bytes).ok);
    const LoadedPicture read = readPicture(c.bytes);
    for (const LoadedPicture& p : {read, readPictureHeader(c.bytes, c.bytes.size()), readPictureHeaderFile(path)}) {
      EXPECT_EQ(p.status == PictureStatus::Ok, c.taken);
      EXPECT_EQ(p.tooLargeFor, c.taken ? TooLargeFor::None : TooLargeFor::GifCodes);
    }
    if (c.taken) continue;
    EXPECT_TRUE(read.image.isNull());
    const GifCoding coding = gifFirstFrameCoding(c.bytes);
    EXPECT_EQ(refusalReason(read).toStdString(),
              QStringLiteral("its data code %1 pixels for a frame of %2 x %3 pixels: far more than it shows, as only "
                             "damaged data do")
                  .arg(QLocale(QLocale::English).toString(coding.coded))
                  .arg(coding.frame.width())
                  .arg(coding.frame.height())
                  .toStdString());
  }
  // A minimum code size no encoder writes (200 bits) is read as no codes at all.
  QByteArray wide = codedGif(64, 64, 64 * 64);
  const qsizetype sizeAt = wide.indexOf(',') + 10;
  ASSERT_EQ(wide[sizeAt], char(2));
  wide[sizeAt] = char(200);
  EXPECT_EQ(gifFirstFrameCoding(wide).coded, 0);
  EXPECT_NE(readPicture(wide).tooLargeFor, TooLargeFor::GifCodes);
  // The head a report reads of a stored row, or a file cut short, tells as far as it goes.
  const QByteArray bomb = codedGif(1, 1, 2'250'000'000);
  EXPECT_EQ(readPictureHeader(bomb.left(4096), bomb.size()).tooLargeFor, TooLargeFor::GifCodes);
  EXPECT_EQ(readPicture(bomb.left(4096)).tooLargeFor, TooLargeFor::GifCodes);
  // A file's header is read on until the frame's codes end: 400,000 clear codes (150 KB)
  // come before the ones that walk far past the frame.
  const QByteArray late = flatGif(64, 64, 64, 64, -1, 0, 0, 1'000'000'000, 400'000);
  const QString path = dir.filePath("late.gif");
  ASSERT_TRUE(writeBytes(path, late).ok);
  ASSERT_EQ(readPictureHeader(late.left(128 * 1024), late.size()).status, PictureStatus::Ok);
  EXPECT_EQ(readPictureHeaderFile(path).tooLargeFor, TooLargeFor::GifCodes);
}

// Refusing costs a walk of the codes, not of the pixels: milliseconds for the 812 KB frame
// whose 2.25 billion pixels took Qt's reader 18 s, from bytes, a device and a file header.
TEST(GifCodes, RefusingCostsAWalkOfTheCodesNotOfThePixels) {
  const QByteArray bomb = codedGif(1, 1, 2'250'000'000);
  QTemporaryDir dir;
  const QString path = dir.filePath("holiday.gif");
  ASSERT_TRUE(writeBytes(path, bomb).ok);
  qint64 reserved = -1;
  const auto cost = costOf([&] {
    reserved = picturefixtures::reservedBy([&] {
      EXPECT_EQ(readPicture(bomb).status, PictureStatus::TooLarge);
      QBuffer device;
      device.setData(bomb);
      device.open(QIODevice::ReadOnly);
      EXPECT_EQ(readPicture(device).status, PictureStatus::TooLarge);
      EXPECT_EQ(readPictureHeaderFile(path).status, PictureStatus::TooLarge);
    });
  });
  EXPECT_EQ(reserved, 0);  // no decoder was given it
  EXPECT_LT(cost.addedMb, 50);
}

// The decoder walks only the first frame, so only its codes count: a later frame's, however
// many, cost nothing and leave the picture as it was.
TEST(GifCodes, OnlyTheFrameDecodedCounts) {
  const QByteArray first = codedGif(64, 64, 64 * 64);
  const QByteArray both = withSecondFrame(first, codedGif(64, 64, 1'025'000'000));
  ASSERT_EQ(gifFrameCodings(both).size(), 2u);
  ASSERT_GT(gifFrameCodings(both)[1].coded, 1'000'000'000);
  LoadedPicture read;
  const qint64 reserved = picturefixtures::reservedBy([&] { read = readPicture(both); });
  ASSERT_EQ(read.status, PictureStatus::Ok);
  EXPECT_EQ(read.image, readPicture(first).image);
  EXPECT_EQ(reserved, picturefixtures::reservedBy([&] { (void)readPicture(first); }));
  // The other way round, the first frame is refused.
  EXPECT_EQ(readPicture(withSecondFrame(codedGif(64, 64, 1'025'000'000), first)).tooLargeFor, TooLargeFor::GifCodes);
}

// A frame coded exactly may still make the decoder walk more pixels than a picture may
// have where it lies outside a small screen, which alone bounds no work: the frame's codes
// count against the same bound as a canvas.
TEST(GifCodes, AFramesCodesCountAgainstThePixelBound) {
  struct Case {
    int side;
    bool taken;
  };
  for (const Case c : {Case{15811, true}, Case{15812, false}}) {
    SCOPED_TRACE(c.side);
    ASSERT_EQ(qint64(c.side) * c.side <= kMaxPicturePixels, c.taken);
    const QByteArray bytes = flatGif(16, 16, c.side, c.side, -1);
    const LoadedPicture header = readPictureHeader(bytes, bytes.size());
    EXPECT_EQ(header.size, QSize(16, 16));
    EXPECT_EQ(header.status == PictureStatus::Ok, c.taken);
    if (c.taken) continue;
    EXPECT_EQ(header.tooLargeFor, TooLargeFor::GifCodedWork);
    EXPECT_EQ(refusalReason(header).toStdString(),
              "its data code 250,019,344 pixels, more than the 250 million a picture may have");
    EXPECT_EQ(readPicture(bytes).tooLargeFor, TooLargeFor::GifCodedWork);
  }
}
