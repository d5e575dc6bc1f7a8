// Pictures refused from their header before any decoding (too large, data cut short) at
// every entry point, cheaply; whole pictures of any size under the limit still open.
#include <QApplication>
#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "photostore/PictureCodec.h"
#include "platform/HtmlView.h"
#include "platform/pictures/DecodeBudget.h"
#include "platform/pictures/JpegEntropy.h"
#include "platform/pictures/Pictures.h"
#include "platform/TextFiles.h"
#include "support/ImageChecks.h"
#include "support/PictureFixtures.h"

using namespace platform;
using picturefixtures::costOf;
using picturefixtures::cutProgressiveJpeg;
using picturefixtures::reservedBy;

namespace {

// What a picture refused from its header or its data's structure may add at its peak: the
// bytes at hand and the checks' own, never a canvas. The smallest canvas of the bombs below
// is 28 MB (1 bit a pixel, 15000 x 15000); decoding the cut 100-megapixel header whole holds
// over 600 MB. What refusing each costs in time, beside decoding a real photo, is
// bench/bench_refusals'.
constexpr double kRefusalMb = 16;
// What a picture whose decoding is held to a refusal's may add: a profile read (8 MB) and the
// texts a decoder is never given, of up to 126 MB inflated.
constexpr double kCheapDecodingMb = 100;

QByteArray jpeg(const QImage& image, bool progressive = false) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "JPEG");
  writer.setProgressiveScanWrite(progressive);
  EXPECT_TRUE(writer.write(image));
  return bytes;
}

QImage gradient(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
  return image;
}

QImage solid(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  EXPECT_TRUE(writeBytes(path, bytes).ok);
  return path;
}

}  // namespace

// Every format the decoder reads is judged by the canvas it would allocate, before any of
// it is: bombs of a few bytes to a few hundred KB, cut pictures and oversized headers are
// refused at every entry point in bounded time and memory.
TEST(PictureChecks, BombsCutAndOversizedPicturesAreRefusedCheaplyAtEveryEntryPoint) {
  QTemporaryDir dir;
  struct Bad {
    std::string what;
    QByteArray bytes;
    PictureStatus status;
    QSize size;  // the canvas the header gives; invalid for none
    bool byScans = false;  // its header passes: only its scans tell
    // What the header alone tells: all but a cut, which needs the data, and too many scans.
    PictureStatus header = status == PictureStatus::Incomplete || byScans ? PictureStatus::Ok : status;
  };
  const QByteArray real = jpeg(gradient(600, 400));
  // Progressive CMYK of 125 MP with AC scans and no DC scan, filled up to the bytes a picture
  // of its size must have: decoding it took 10 s and 1.4 GB.
  QByteArray noDc = picturefixtures::manyScanJpeg({.width = 11176, .height = 11176, .acScans = 24, .components = 4, .dcScan = false});
  noDc += QByteArray(qsizetype(leastJpegFileBytes(noDc)) - noDc.size(), '\0');
  std::vector<Bad> bad = {
      {"progressive CMYK of 125 MP without its DC scans", noDc, PictureStatus::Incomplete, {11176, 11176}},
      {"the same 100 MP header closed by an end marker", cutProgressiveJpeg(8280, 12074, 210, true),
       PictureStatus::TooLarge, {8280, 12074}},
      {"a real picture cut at two thirds", real.left(real.size() * 2 / 3), PictureStatus::Incomplete, {600, 400}},
      {"300 MP header, beyond the limit", cutProgressiveJpeg(20000, 15000, 210, true), PictureStatus::TooLarge,
       {20000, 15000}},
      {"icon whose bitmap claims 15000 x 15000", picturefixtures::iconBomb(), PictureStatus::TooLarge, {15000, 15000}},
      {"GIF screen past the limit", picturefixtures::gifScreenBomb(65535, 65535), PictureStatus::TooLarge,
       {65535, 65535}},
      {"GIF frame of 15812 x 15812 coded whole outside a screen of 16 x 16",
       picturefixtures::flatGif(16, 16, 15812, 15812, -1), PictureStatus::TooLarge, {16, 16}},
      {"progressive JPEG of 25 MP and 10,000 scans", picturefixtures::manyScanJpeg(5000, 5000, 10000),
       PictureStatus::TooLarge, {5000, 5000}, true},
      {"the same without its end marker", picturefixtures::manyScanJpeg(5000, 5000, 10000, false),
       PictureStatus::TooLarge, {5000, 5000}, true},
      {"a real picture cut at 60%, its end marker put back", real.left(real.size() * 6 / 10) + "\xFF\xD9",
       PictureStatus::Incomplete, {600, 400}},
      {"icon whose PNG claims 4294967295 x 4294967295",
       picturefixtures::iconOfPng(picturefixtures::hugePng(0xFFFFFFFFu, 0xFFFFFFFFu)), PictureStatus::TooLarge,
       {std::numeric_limits<int>::max(), std::numeric_limits<int>::max()}},
  };
  for (const picturefixtures::Bomb& b : picturefixtures::bombs()) bad.push_back({b.what, b.bytes, PictureStatus::TooLarge, b.canvas});
  for (const picturefixtures::Bomb& b : picturefixtures::textHeaderBombs())
    bad.push_back({b.what, b.bytes, PictureStatus::TooLarge, b.canvas});
  // A PNG chunk claiming more than the file holds is the file's end missing, seen from the
  // chunk lengths alone, before the decoder reads the header.
  for (const picturefixtures::Bomb& b : picturefixtures::pngChunkBombs())
    bad.push_back({b.what, b.bytes, PictureStatus::Incomplete, {}, false, PictureStatus::Incomplete});
  struct EntryPoint {
    const char* name;
    std::function<bool(const QByteArray&, const QString& path)> refuses;
  };
  const EntryPoint entries[] = {
      {"decodePicture", [](const QByteArray& b, const QString&) { return decodePicture(b).isNull(); }},
      {"openPicture", [](const QByteArray&, const QString& p) { return openPicture(p).isNull(); }},
      {"readPicture from a device",
       [](const QByteArray& b, const QString&) {
         QBuffer device;
         device.setData(b);
         device.open(QIODevice::ReadOnly);
         return readPicture(device).image.isNull();
       }},
      {"photostore::decodePreview",
       [](const QByteArray& b, const QString&) {
         QSize full(1, 1);
         return photostore::decodePreview(b, 1000, &full).isNull() && !full.isValid();
       }},
      {"photostore::decodePreview from a device",
       [](const QByteArray& b, const QString&) {
         QBuffer device;
         device.setData(b);
         device.open(QIODevice::ReadOnly);
         QSize full(1, 1);
         return photostore::decodePreview(device, 1000, &full).isNull() && !full.isValid();
       }},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.what);
    ASSERT_LT(c.bytes.size(), 1000 * 1000);
    const QString path = writeFile(dir, QStringLiteral("holiday.jpg"), c.bytes);
    LoadedPicture loaded;
    qint64 reserved = -1;
    const auto cost = costOf([&] { reserved = reservedBy([&] { loaded = loadPictureFile(path); }); });
    EXPECT_EQ(loaded.status, c.status);
    EXPECT_EQ(loaded.size, c.size);
    EXPECT_TRUE(loaded.image.isNull());
    EXPECT_EQ(reserved, 0);
    EXPECT_LT(cost.addedMb, kRefusalMb);
    const PictureStatus fromHeader = c.header;
    EXPECT_EQ(readPictureHeaderFile(path).status, fromHeader);
    EXPECT_EQ(readPictureHeader(c.bytes, c.bytes.size()).status, fromHeader);
    EXPECT_EQ(photostore::storedPictureSize(c.bytes).isValid(), fromHeader == PictureStatus::Ok);
    for (const EntryPoint& e : entries) {
      SCOPED_TRACE(e.name);
      bool refused = false;
      qint64 reservedHere = -1;
      const auto each = costOf([&] { reservedHere = reservedBy([&] { refused = e.refuses(c.bytes, path); }); });
      EXPECT_TRUE(refused);
      EXPECT_EQ(reservedHere, 0);
      EXPECT_LT(each.addedMb, kRefusalMb);
    }
  }
  // A real 12-megapixel photo still opens, from bytes and from a device.
  const QByteArray photo = picturefixtures::realPhoto();
  EXPECT_EQ(readPictureHeader(photo, photo.size()).status, PictureStatus::Ok);
  EXPECT_EQ(decodePicture(photo).size(), QSize(4000, 3000));
  QSize full;
  EXPECT_EQ(photostore::decodePreview(photo, 1000, &full).width(), 1000);
  EXPECT_EQ(full, QSize(4000, 3000));
}

// The size limits follow the file and its format: up to the free size a picture opens
// whatever its bytes; above it, each byte may vouch for no more pixels than its format's
// encoders pack into one. An icon holds no picture larger than its directory can say.
TEST(PictureChecks, ThePixelsAPictureMayClaimGrowWithItsFileByItsFormat) {
  using picturefixtures::pngHead;
  EXPECT_EQ(readPictureHeader(cutProgressiveJpeg(5000, 5000), 300).status, PictureStatus::Ok);  // 25 MP
  EXPECT_EQ(readPictureHeader(cutProgressiveJpeg(5000, 5001), 300).status, PictureStatus::TooLarge);
  EXPECT_EQ(readPictureHeader(cutProgressiveJpeg(8000, 6000), -1).status, PictureStatus::Ok);  // length unknown
  const qint64 pixels = 8000 * 6000;
  const struct {
    const char* format;
    QByteArray head;  // claims 8000 x 6000
    qint64 perByte;
  } formats[] = {
      {"gif", picturefixtures::gifScreenBomb(8000, 6000), kGifPixelsPerByte},
      {"bmp", picturefixtures::rleBmpBomb(8000, 6000), kBmpPixelsPerByte},
      {"ppm", "P6\n8000 6000\n255\n\x01\x02\x03", kOtherPixelsPerByte},
  };
  for (const auto& f : formats) {
    SCOPED_TRACE(f.format);
    EXPECT_EQ(mostPixelsPerByte(f.format), f.perByte);
    const LoadedPicture enough = readPictureHeader(f.head, pixels / f.perByte);
    EXPECT_EQ(enough.status, PictureStatus::Ok);
    EXPECT_EQ(enough.size, QSize(8000, 6000));
    EXPECT_EQ(readPictureHeader(f.head, pixels / f.perByte - 1).status, PictureStatus::TooLarge);
  }
  // A GIF's screen counts, not its frame: it is what the decoder gives.
  const LoadedPicture screen = readPictureHeader(picturefixtures::gifScreenBomb(400, 300), 35);
  EXPECT_EQ(screen.status, PictureStatus::Ok);
  EXPECT_EQ(screen.size, QSize(400, 300));
  EXPECT_EQ(decodePicture(picturefixtures::gifScreenBomb(400, 300)).size(), QSize(400, 300));
  // Icons: a 15000 x 15000 PNG in one is refused whatever the file's length; a real
  // 256 x 256 PNG icon opens.
  const QByteArray bigIcon = picturefixtures::iconOfPng(picturefixtures::flatPng());
  EXPECT_EQ(readPictureHeader(bigIcon, 100'000'000).status, PictureStatus::TooLarge);
  EXPECT_EQ(readPictureHeader(picturefixtures::iconOfPng(encodePng(solid(257, 256, Qt::red))), 10'000'000).status,
            PictureStatus::TooLarge);
  const QImage art = gradient(256, 256);
  const QByteArray icon = picturefixtures::iconOfPng(encodePng(art));
  const LoadedPicture header = readPictureHeader(icon, icon.size());
  EXPECT_EQ(header.status, PictureStatus::Ok);
  EXPECT_EQ(header.size, QSize(256, 256));
  const LoadedPicture loaded = readPicture(icon);
  ASSERT_EQ(loaded.status, PictureStatus::Ok);
  EXPECT_TRUE(loaded.image.convertToFormat(QImage::Format_RGB32) == art);
}

namespace {

// Qt's messages of warning or worse while it lives, such as a decoder's complaint about what
// an encoder wrote.
class WarningCatcher {
 public:
  WarningCatcher() { previous_ = qInstallMessageHandler(&WarningCatcher::handle); }
  ~WarningCatcher() { qInstallMessageHandler(previous_); }
  static QStringList& caught() {
    static QStringList all;
    return all;
  }

 private:
  static void handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg) caught() << text;
  }
  QtMessageHandler previous_ = nullptr;
};

// A photo of a mostly flat subject: `flat` (a white background or a wall) with the faint
// noise of a camera's sensor, and a noisy object over the middle `share` of it. The noise
// repeats every 509 rows, which a JPEG encoder does not see.
QImage flatPhoto(int w, int h, QRgb flat, double share) {
  QImage image(w, h, QImage::Format_RGB32);
  quint32 seed = 99;
  const QRect object(int(w * (1 - share) / 2), int(h * (1 - share) / 2), int(w * share), int(h * share));
  constexpr int kTile = 509;
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    if (y >= kTile && !object.intersects(QRect(0, y, w, 1)) && !object.intersects(QRect(0, y - kTile, w, 1))) {
      std::memcpy(line, image.constScanLine(y - kTile), size_t(w) * 4);
      continue;
    }
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = int(seed >> 30) - 1;  // -1 to 2
      if (object.contains(x, y)) {
        const int v = int((x / 7 + y / 5 + (seed >> 26)) & 0xFF);
        line[x] = qRgb(v, v / 2 + 40, 255 - v);
      } else {
        line[x] = qRgb(qBound(0, qRed(flat) + grain, 255), qBound(0, qGreen(flat) + grain, 255),
                       qBound(0, qBlue(flat) + grain, 255));
      }
    }
  }
  return image;
}

// A chart: white with a grid and a curve, as a drawn or scanned page is.
QImage chart(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(QPen(Qt::black, 3));
  for (int x = 0; x < w; x += 200) p.drawLine(x, 0, x, h);
  for (int y = 0; y < h; y += 150) p.drawLine(0, y, w, y);
  p.setPen(QPen(Qt::red, 6));
  for (int x = 0; x < w; x += 40)
    p.drawLine(x, h / 2 + int(h / 3 * std::sin(x / 300.0)), x + 40, h / 2 + int(h / 3 * std::sin((x + 40) / 300.0)));
  return image;
}

QByteArray written(const QImage& image, const char* format, int quality = -1, bool optimized = false) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  writer.setOptimizedWrite(optimized);
  EXPECT_TRUE(writer.write(image));
  return bytes;
}

}  // namespace

// Real pictures above the free size, in every measure of flatness real encoders reach, open:
// flat photos from 45 MP down, what the program stored before and after its size rule, charts,
// a white scan of 200 MP, and pictures it stored with filler.
TEST(PictureChecks, RealFlatPicturesAboveTheFreeSizeOpen) {
  const QImage product = flatPhoto(8192, 5500, qRgb(250, 250, 250), 0.05);  // 45 MP on white
  const QImage wall = flatPhoto(7744, 5184, qRgb(236, 234, 228), 0);         // 40 MP
  const QImage white = solid(7744, 5184, Qt::white);
  const QImage greyWhite = white.convertToFormat(QImage::Format_Grayscale8);
  const QImage graph = chart(7744, 5184);
  const QImage scan200 = picturefixtures::whitePageScan(16330, 12250, QImage::Format_Grayscale8);
  const QImage monoPage =
      picturefixtures::whitePageScan(7744, 5184, QImage::Format_Grayscale8).convertToFormat(QImage::Format_Mono);
  // Filler the program added before: comment segments after the start marker, an ancillary
  // chunk before the end chunk.
  const QByteArray plain = written(white, "JPEG");
  const QByteArray filledJpeg = plain.left(2) + picturefixtures::jpegSegment(0xFE, QByteArray(65533, ' ')) +
                                picturefixtures::jpegSegment(0xFE, QByteArray(60000, ' ')) + plain.mid(2);
  const QByteArray rowPng = photostore::encodePng(graph);
  const QByteArray filledPng =
      rowPng.chopped(12) + picturefixtures::pngChunk("fiLl", QByteArray(700'000, '\0')) + rowPng.right(12);
  const struct {
    const char* what;
    QByteArray bytes;
    QSize size;
  } real[] = {
      {"product on white, 45 MP, q80", written(product, "JPEG", 80), product.size()},
      {"white wall, 40 MP, q85", written(wall, "JPEG", 85), wall.size()},
      {"white wall as the program stores it", photostore::encodeJpeg(wall), wall.size()},
      {"white, as the program stores it", photostore::encodeJpeg(white), white.size()},
      {"white, grey, as the program stores it", photostore::encodeJpeg(greyWhite), white.size()},
      {"white, grey, optimised", written(greyWhite, "JPEG", 75, true), white.size()},
      {"white, progressive", jpeg(white, true), white.size()},
      {"chart as a photo row", rowPng, graph.size()},
      {"chart at the tightest level", written(graph, "PNG", 0), graph.size()},
      {"white, grey, PNG at the tightest level", written(greyWhite, "PNG", 0), white.size()},
      {"white page of 1 bit as the program stores it", photostore::encodePng(monoPage), monoPage.size()},
      {"white page scan, 200 MP, grey", written(scan200, "JPEG", 90), scan200.size()},
      {"JPEG with the filler of before", filledJpeg, white.size()},
      {"PNG row with the filler of before", filledPng, graph.size()},
  };
  for (const auto& r : real) {
    SCOPED_TRACE(r.what);
    const qint64 pixels = qint64(r.size.width()) * r.size.height();
    ASSERT_GT(pixels, kFreePicturePixels);
    const LoadedPicture header = readPictureHeader(r.bytes, r.bytes.size());
    EXPECT_EQ(header.status, PictureStatus::Ok) << pixels / r.bytes.size() << " pixels a byte";
    EXPECT_EQ(header.size, r.size);
  }
  // What a slot shows of them: the flat photo, the stored chart row and the filled JPEG.
  for (int i : {0, 7, 12, 13}) {
    SCOPED_TRACE(real[i].what);
    QSize full;
    EXPECT_EQ(photostore::decodePreview(real[i].bytes, 1000, &full).width() >= 1000, true);
    EXPECT_EQ(full, real[i].size);
  }
}

// A PNG above the free size is refused as damaged only when deflate cannot hold its rows in
// its bytes: the bound follows its header's sides, bits a pixel and interlacing, and nothing
// within it is refused.
TEST(PictureChecks, APngIsDamagedOnlyWhenDeflateCannotHoldItsRowsInItsBytes) {
  using picturefixtures::pngHead;
  const struct {
    const char* what;
    int depth, colourType;
    bool interlaced;
    qint64 least;  // its rows' bytes, a filter byte each, over 1032
  } headers[] = {
      {"1-bit grey", 1, 0, false, 6000LL * (1 + 1000) / 1032},
      {"2-bit grey", 2, 0, false, 6000LL * (1 + 2000) / 1032},
      {"4-bit grey", 4, 0, false, 6000LL * (1 + 4000) / 1032},
      {"8-bit colour", 8, 2, false, 6000LL * (1 + 24000) / 1032},
      {"16-bit colour and alpha", 16, 6, false, 6000LL * (1 + 64000) / 1032},
      // Seven passes, each row with its filter byte: 1000 x 750 + 1000 x 750 + 2000 x 750 + ...
      {"1-bit grey, interlaced", 1, 0, true,
       (750LL * (1 + 125) + 750 * (1 + 125) + 750 * (1 + 250) + 1500 * (1 + 250) + 1500 * (1 + 500) +
        3000 * (1 + 500) + 3000 * (1 + 1000)) / 1032},
  };
  for (const auto& h : headers) {
    SCOPED_TRACE(h.what);
    QByteArray head = pngHead(8000, 6000, h.depth, h.colourType);
    if (h.interlaced) {
      head[8 + 8 + 12] = 1;
      head = head.left(8) + picturefixtures::pngChunk("IHDR", head.mid(16, 13));
    }
    head += picturefixtures::pngChunk("IDAT", QByteArray(1000, '\0')).left(8);
    EXPECT_EQ(leastPngFileBytes(head.mid(16, 13)), h.least);
    const LoadedPicture enough = readPictureHeader(head, h.least);
    EXPECT_EQ(enough.status, PictureStatus::Ok);
    EXPECT_EQ(enough.size, QSize(8000, 6000));
    const LoadedPicture short_ = readPictureHeader(head, h.least - 1);
    EXPECT_EQ(short_.status, PictureStatus::TooLarge);
    EXPECT_EQ(short_.tooLargeFor, TooLargeFor::FileSize);
  }
  // Up to the free size, any length: the decoder finds a cut itself.
  EXPECT_EQ(readPictureHeader(pngHead(5000, 5000, 8, 2) + picturefixtures::pngChunk("IDAT", QByteArray(8, '\0')).left(8), 60).status,
            PictureStatus::Ok);
}

namespace {

QImage greyPage(QSize size) {
  QImage page(size, QImage::Format_Grayscale8);
  page.fill(Qt::white);
  return page;
}

// The same picture as Qt's plain reader gives it, whole and reduced to `at`.
bool asThePlainReaderGives(const QByteArray& bytes, const QImage& ours, QSize at = {}) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  if (at.isValid()) reader.setScaledSize(at);
  const QImage plain = reader.read();
  if (plain.isNull() || plain != ours)
    ADD_FAILURE() << "the plain reader gives " << plain.width() << " x " << plain.height() << " in format "
                  << plain.format() << ", ours " << ours.width() << " x " << ours.height() << " in format " << ours.format();
  return !plain.isNull() && plain == ours;
}

}  // namespace

// A JPEG above the free size is refused as damaged only when its coding cannot hold its
// blocks in its bytes: every block of every component costs a sequential scan two codes of a
// bit, a progressive picture one (its first DC scan), whatever the sampling; restart markers
// and AC scans coded in runs add bytes, never take them away. The least files an encoder can
// write, and pages coded so, open as Qt's plain reader gives them.
TEST(PictureChecks, AJpegIsDamagedOnlyWhenItsCodingCannotHoldItsBlocksInItsBytes) {
  using picturefixtures::TightJpeg;
  using picturefixtures::tightJpeg;
  const QImage canvas = greyPage({8000, 6000});
  const QImage odd = greyPage({8001, 6003});  // blocks cut at the edges: 1001 x 751 of them
  const struct {
    const char* what;
    QImage picture;
    TightJpeg coding;
    qint64 least;  // its components' blocks, a bit each progressive, two sequential, in bytes
  } rows[] = {
      {"grey, baseline", canvas, {}, 1000LL * 750 * 2 / 8},
      {"grey, progressive", canvas, {.progressive = true}, 1000LL * 750 / 8},
      {"grey, progressive, odd sides", odd, {.progressive = true}, (1001LL * 751 + 7) / 8},
      {"grey, baseline, odd sides", odd, {}, (1001LL * 751 * 2 + 7) / 8},
      {"colour 4:2:0, baseline", canvas, {.samplings = "\x22\x11\x11"}, (1000LL * 750 + 2 * 500 * 375) * 2 / 8},
      {"colour 4:2:0, progressive", canvas, {.samplings = "\x22\x11\x11", .progressive = true},
       (1000LL * 750 + 2 * 500 * 375) / 8},
      // 8001 / 2 rounds up to 4001 chroma columns, 501 blocks; 6003 / 2 to 3002 rows, 376.
      {"colour 4:2:0, progressive, odd sides", odd, {.samplings = "\x22\x11\x11", .progressive = true},
       (1001LL * 751 + 2 * 501 * 376 + 7) / 8},
      {"colour 4:2:2, baseline", canvas, {.samplings = "\x21\x11\x11"}, (1000LL * 750 + 2 * 500 * 750) * 2 / 8},
      {"colour 4:4:4, baseline", canvas, {.samplings = "\x11\x11\x11"}, 3 * 1000LL * 750 * 2 / 8},
      {"colour 4:4:4, progressive", canvas, {.samplings = "\x11\x11\x11", .progressive = true}, 3 * 1000LL * 750 / 8},
      {"CMYK, progressive", canvas, {.samplings = "\x11\x11\x11\x11", .progressive = true}, 4 * 1000LL * 750 / 8},
      {"grey, baseline, a restart every row of blocks", canvas, {.restartInterval = 1000}, 1000LL * 750 * 2 / 8},
      {"colour 4:2:0, progressive, a restart every 7 MCUs", canvas,
       {.samplings = "\x22\x11\x11", .progressive = true, .restartInterval = 7}, (1000LL * 750 + 2 * 500 * 375) / 8},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const QByteArray bytes = tightJpeg(r.picture, r.coding);
    const qsizetype scan = bytes.indexOf("\xFF\xDA");
    ASSERT_GT(scan, 0);
    const QByteArray head = bytes.left(scan + 64);  // through the first scan's header
    EXPECT_EQ(leastJpegFileBytes(head), r.least);
    const LoadedPicture enough = readPictureHeader(head, r.least);
    EXPECT_EQ(enough.status, PictureStatus::Ok);
    EXPECT_EQ(enough.size, r.picture.size());
    const LoadedPicture short_ = readPictureHeader(head, r.least - 1);
    EXPECT_EQ(short_.status, PictureStatus::TooLarge);
    EXPECT_EQ(short_.tooLargeFor, TooLargeFor::FileSize);
    // The encoder's file holds its least and its headers; without restarts and AC runs, little
    // more. It is whole, as the checks read it.
    EXPECT_GE(bytes.size(), r.least);
    if (r.coding.restartInterval == 0) {
      EXPECT_LT(bytes.size(), r.least + 1200);
    }
    EXPECT_EQ(readPictureHeader(bytes, bytes.size()).status, PictureStatus::Ok);
    EXPECT_EQ(judgeJpegScans(bytes), JpegScans::Whole);
  }
  // One grey progressive block in a byte's bit: no JPEG packs more pixels into a byte.
  EXPECT_EQ(mostPixelsPerByte("jpeg"), kJpegMostPixelsPerByte);
  EXPECT_EQ(qint64(8000) * 6000 / kJpegMostPixelsPerByte, rows[1].least);
  // The flattest JPEG, one DC bit a block of 225 MP of grey, is a picture; its decoding costs
  // what a real progressive grey photo of its size costs. Cut, it is damaged.
  const QByteArray flattest = picturefixtures::flatProgressiveJpeg();
  EXPECT_EQ(readPictureHeader(flattest, flattest.size()).status, PictureStatus::Ok);
  EXPECT_EQ(judgeJpegScans(flattest), JpegScans::Whole);
  EXPECT_EQ(readPictureHeader(flattest, flattest.size() / 2).tooLargeFor, TooLargeFor::FileSize);
  // Up to the free size, any length: the checks of its scans find a cut.
  EXPECT_EQ(readPictureHeader(cutProgressiveJpeg(5000, 5000), 300).status, PictureStatus::Ok);
  // Arithmetic coding packs a flat picture into next to nothing: no bound from its bytes, and it
  // is not decoded.
  QByteArray arithmetic = tightJpeg(canvas, {.progressive = true});
  arithmetic[arithmetic.indexOf("\xFF\xC2") + 1] = char(0xCA);
  EXPECT_EQ(leastJpegFileBytes(arithmetic), 0);
  EXPECT_EQ(readPicture(arithmetic).unreadableFor, UnreadableFor::JpegArithmetic);
  // The least files decode as the plain reader decodes them, whole and at a slot's size:
  // 25.1 MP, just above the free size.
  const QImage page = greyPage({5008, 5008});
  for (const TightJpeg& coding : {TightJpeg{.progressive = true},
                                  TightJpeg{.samplings = "\x22\x11\x11", .progressive = true, .restartInterval = 7},
                                  TightJpeg{.samplings = "\x11\x11\x11", .restartInterval = 100}}) {
    SCOPED_TRACE(coding.samplings.size());
    const QByteArray bytes = tightJpeg(page, coding);
    const LoadedPicture loaded = readPicture(bytes);
    ASSERT_EQ(loaded.status, PictureStatus::Ok);
    EXPECT_TRUE(asThePlainReaderGives(bytes, loaded.image));
    QSize full;
    const QImage preview = photostore::decodePreview(bytes, 600, &full);
    EXPECT_EQ(full, page.size());
    EXPECT_TRUE(asThePlainReaderGives(bytes, preview, {626, 626}));
  }
}

// A preview of a sequential JPEG is decoded in one pass at 1/2, 1/4 or 1/8, from bytes or read
// from a device as it goes, the decoder's own warnings telling a scan cut short or damaged: it
// gives what Qt's plain reader gives at that size, and a picture cut short (with or without its
// end marker put back), or whose restart comes out of turn, is refused as the checked decoding
// refuses it, from either entry point.
TEST(PictureChecks, AReducedJpegPreviewIsDecodedInOnePassAndRefusedWhenDamaged) {
  const QByteArray photo = jpeg(gradient(2400, 1600));
  QByteArray outOfTurn = picturefixtures::tightJpeg(greyPage({2400, 1600}), {.restartInterval = 10});
  const qsizetype second = outOfTurn.indexOf("\xFF\xD1");
  ASSERT_GT(second, 0);
  outOfTurn[second + 1] = char(0xD5);
  const auto preview = [](const QByteArray& bytes, bool fromDevice, QString* refusal) {
    QSize full;
    if (!fromDevice) return photostore::decodePreview(bytes, 300, &full, refusal);
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    return photostore::decodePreview(device, 300, &full, refusal);
  };
  for (const bool fromDevice : {false, true}) {
    SCOPED_TRACE(fromDevice ? "from a device" : "from bytes");
    QString refusal;
    const QImage whole = preview(photo, fromDevice, &refusal);
    EXPECT_TRUE(refusal.isEmpty());
    EXPECT_TRUE(asThePlainReaderGives(photo, whole, {300, 200}));
    const struct {
      const char* what;
      QByteArray bytes;
    } damaged[] = {
        {"cut at two thirds", photo.left(photo.size() * 2 / 3)},
        {"cut at two thirds, its end marker put back", photo.left(photo.size() * 2 / 3) + "\xFF\xD9"},
        {"a restart out of turn", outOfTurn},
    };
    for (const auto& d : damaged) {
      SCOPED_TRACE(d.what);
      EXPECT_TRUE(preview(d.bytes, fromDevice, &refusal).isNull());
      EXPECT_EQ(refusal, "its data are cut short or damaged");
      EXPECT_EQ(readPicture(d.bytes).status, PictureStatus::Incomplete);
    }
  }
}

// Pages scanned at 600 dpi and coded as an encoder choosing its codes for them does, their DC
// in one full-precision scan (a blank A4 page takes 510 pixels a byte, an A3 page with two
// lines at its top 445), open as Qt's plain reader opens them, from bytes, from a file and at a
// slot's size; a page cut short, or whose header claims more than its data code, is refused.
TEST(PictureChecks, JpegPagesOpenHoweverWellTheyCompress) {
  using picturefixtures::TightJpeg;
  using picturefixtures::tightJpeg;
  const QSize a4(4960, 7016), a3(7016, 9920);
  QImage lines = greyPage(a3);
  for (int y : {600, 1200})
    for (int row = y; row < y + 16; ++row) std::memset(lines.scanLine(row) + 600, 20, 5800);
  const struct {
    const char* what;
    QByteArray bytes;
    QSize size;
  } pages[] = {
      {"blank A4, grey, progressive", tightJpeg(greyPage(a4), {.progressive = true}), a4},
      {"A3 with two lines, grey, progressive", tightJpeg(lines, {.progressive = true}), a3},
      {"blank A4, grey, baseline", tightJpeg(greyPage(a4)), a4},
      {"blank A4, colour 4:2:0, progressive",
       tightJpeg(greyPage(a4), {.samplings = "\x22\x11\x11", .progressive = true}), a4},
      {"blank A4 from Qt's writer, progressive", jpeg(greyPage(a4), true), a4},
      {"A3 with two lines from Qt's writer, optimised", written(lines, "JPEG", 75, true), a3},
  };
  QTemporaryDir dir;
  for (const auto& p : pages) {
    SCOPED_TRACE(p.what);
    const qint64 perByte = qint64(p.size.width()) * p.size.height() / p.bytes.size();
    const LoadedPicture loaded = readPicture(p.bytes);
    ASSERT_EQ(loaded.status, PictureStatus::Ok) << perByte << " pixels a byte: " << refusalReason(loaded).toStdString();
    EXPECT_TRUE(asThePlainReaderGives(p.bytes, loaded.image));
    EXPECT_EQ(loadPictureFile(writeFile(dir, QStringLiteral("page.jpg"), p.bytes)).status, PictureStatus::Ok);
    QSize full;
    const QImage preview = photostore::decodePreview(p.bytes, 600, &full);
    EXPECT_EQ(full, p.size);
    EXPECT_TRUE(asThePlainReaderGives(p.bytes, preview, {(p.size.width() + 7) / 8, (p.size.height() + 7) / 8}));
  }
  // What was refused before: more than 400 pixels a byte.
  EXPECT_GT(qint64(a4.width()) * a4.height() / pages[0].bytes.size(), 500);
  EXPECT_GT(qint64(a3.width()) * a3.height() / pages[1].bytes.size(), 440);
  // What cannot be a page.
  const QByteArray blank = pages[0].bytes;
  QByteArray colourClaim = blank;  // a frame of three components over one's data
  const qsizetype frame = colourClaim.indexOf("\xFF\xC2");
  colourClaim.replace(frame, 2 + 2 + 6 + 3, picturefixtures::frameSegment(0xC2, 4960, 7016, "\x11\x11\x11"));
  QByteArray sequentialClaim = blank;  // baseline claimed over progressive data
  sequentialClaim[frame + 1] = char(0xC0);
  const struct {
    const char* what;
    QByteArray bytes;
  } damaged[] = {
      {"blank A4 cut to half its bytes", blank.left(blank.size() / 2)},
      {"blank A4 cut to its first 2 KB", blank.left(2048)},
      {"colour claimed over a grey page's data", colourClaim},
      {"a baseline frame over a progressive page's data", sequentialClaim},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.what);
    const LoadedPicture refused = readPicture(d.bytes);
    EXPECT_EQ(refused.status, PictureStatus::TooLarge);
    EXPECT_EQ(refused.tooLargeFor, TooLargeFor::FileSize);
    EXPECT_TRUE(refusalReason(refused).endsWith("the file is damaged"));
  }
}

// Pages scanned at 600 dpi, A4 and A3, written as scanner software writes them (1, 2 and 4
// bits a pixel, grey or with a palette, at zlib's level 9, by Qt's writer and by zlib), open
// as Qt's plain reader opens them, however well they compress: a blank page too. What is
// refused is what cannot be a picture: a scan cut short, a header that claims 8-bit colour
// over 1-bit data.
TEST(PictureChecks, ScannedPagesOfFewBitsOpenHoweverWellTheyCompress) {
  using picturefixtures::lowBitPng;
  using picturefixtures::Page;
  using picturefixtures::scannedPage;
  const QSize a4(4960, 7016), a3(7016, 9920);
  const QImage letter = scannedPage(a4, Page::Letter);
  const QImage signature = scannedPage(a4, Page::Signature);
  const QImage bigSignature = scannedPage(a3, Page::Signature);
  QImage blank(a4, QImage::Format_Grayscale8);
  blank.fill(Qt::white);
  auto mono = [](const QImage& grey) { return grey.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither); };
  const struct {
    const char* what;
    QByteArray bytes;
    QSize size;
  } scans[] = {
      {"A4 letter, 1 bit, by Qt at level 9", written(mono(letter), "PNG", 0), a4},
      {"A4 signature page, 1 bit, by Qt at level 9", written(mono(signature), "PNG", 0), a4},
      {"A3 signature page, 1 bit, by Qt at level 9", written(mono(bigSignature), "PNG", 0), a3},
      {"A4 letter, 1-bit grey", lowBitPng(letter, 1, false), a4},
      {"A4 signature page, 1-bit palette", lowBitPng(signature, 1, true), a4},
      {"A4 letter, 2-bit palette", lowBitPng(letter, 2, true), a4},
      {"A4 signature page, 2-bit grey", lowBitPng(signature, 2, false), a4},
      {"A4 letter, 4-bit grey", lowBitPng(letter, 4, false), a4},
      {"blank A4 page, 1-bit grey", lowBitPng(blank, 1, false), a4},
      {"blank A4 page, 1-bit palette", lowBitPng(blank, 1, true), a4},
  };
  for (const auto& s : scans) {
    SCOPED_TRACE(s.what);
    const qint64 perByte = qint64(s.size.width()) * s.size.height() / s.bytes.size();
    const LoadedPicture header = readPictureHeader(s.bytes, s.bytes.size());
    EXPECT_EQ(header.status, PictureStatus::Ok) << perByte << " pixels a byte";
    EXPECT_EQ(header.size, s.size);
  }
  // What was refused before: more than 1,100 pixels a byte.
  EXPECT_GT(qint64(a4.width()) * a4.height() / scans[1].bytes.size(), 1100);
  EXPECT_GT(qint64(a4.width()) * a4.height() / scans[9].bytes.size(), 8000);
  // Whole, as the plain reader gives them, and at a slot's size.
  for (int i : {0, 7}) {
    SCOPED_TRACE(scans[i].what);
    const LoadedPicture loaded = readPicture(scans[i].bytes);
    ASSERT_EQ(loaded.status, PictureStatus::Ok);
    EXPECT_TRUE(loaded.image == QImage::fromData(scans[i].bytes));
    QSize full;
    EXPECT_EQ(photostore::decodePreview(scans[i].bytes, 1000, &full).width(), 1240);
    EXPECT_EQ(full, a4);
  }
  // What cannot be a picture.
  QByteArray colourClaim = scans[8].bytes;
  colourClaim.replace(8, 25, picturefixtures::pngChunk("IHDR", picturefixtures::pngHead(4960, 7016, 8, 2).mid(16, 13)));
  const struct {
    const char* what;
    QByteArray bytes;
  } damaged[] = {
      {"A4 letter cut to its first 2 KB", scans[0].bytes.left(2048)},
      {"blank A4 page cut to its first 2 KB", scans[8].bytes.left(2048)},
      {"8-bit colour claimed over a blank 1-bit page's data", colourClaim},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.what);
    const LoadedPicture refused = readPicture(d.bytes);
    EXPECT_EQ(refused.status, PictureStatus::TooLarge);
    EXPECT_EQ(refused.tooLargeFor, TooLargeFor::FileSize);
  }
}

// What the program encodes itself its own reader opens again, as the encoder gave it, and
// without a warning from the decoder: flat scans above the free size, 1-bit pages, pictures
// with transparency, 16-bit and grey pictures.
TEST(PictureChecks, PicturesTheProgramWritesOpenAgainWithoutAWarning) {
  QTemporaryDir dir;
  const QImage scan = picturefixtures::whitePageScan();
  const QImage grey = picturefixtures::whitePageScan(6000, 5000, QImage::Format_Grayscale8);
  const QImage page =
      picturefixtures::whitePageScan(7000, 5000, QImage::Format_Grayscale8).convertToFormat(QImage::Format_Mono);
  QImage clear(300, 200, QImage::Format_ARGB32);
  clear.fill(QColor(0, 0, 255, 90));
  QImage deep(300, 200, QImage::Format_RGBA64);
  deep.fill(QColor(10, 200, 30));
  auto saved = [&](const QImage& picture, const char* format) {
    const QString path = dir.filePath(QString("saved.") + format);
    EXPECT_TRUE(savePicture(picture, path, format));
    return readBytes(path).value_or(QByteArray());
  };
  WarningCatcher warnings;
  const struct {
    const char* what;
    QByteArray bytes;
    QImage picture;
    bool lossless;
  } writtenByUs[] = {
      {"JPEG", encodeJpeg(scan), scan, false},
      {"PNG of a photo row", photostore::encodePng(grey), grey, true},
      {"PNG row of a 1-bit page", photostore::encodePng(page), page, true},
      {"JPEG file", saved(scan, "JPEG"), scan, false},
      {"PNG file", saved(page, "PNG"), page, true},
      {"PNG row, transparent", photostore::encodePng(clear), clear, true},
      {"JPEG, transparent", encodeJpeg(clear), clear, false},
      {"PNG row, 16-bit", photostore::encodePng(deep), deep, true},
      {"JPEG, 16-bit", encodeJpeg(deep), deep, false},
  };
  for (const auto& w : writtenByUs) {
    SCOPED_TRACE(w.what);
    ASSERT_FALSE(w.bytes.isEmpty());
    const QString path = writeFile(dir, "again", w.bytes);
    EXPECT_EQ(readPictureHeaderFile(path).status, PictureStatus::Ok);
    const LoadedPicture back = readPicture(w.bytes);
    ASSERT_EQ(back.status, PictureStatus::Ok);
    EXPECT_EQ(back.image.size(), w.picture.size());
    if (w.lossless)
      EXPECT_TRUE(back.image.convertToFormat(QImage::Format_ARGB32) == w.picture.convertToFormat(QImage::Format_ARGB32));
    else
      EXPECT_TRUE(jpegDataComplete(w.bytes));
  }
  EXPECT_TRUE(WarningCatcher::caught().isEmpty()) << WarningCatcher::caught().join('\n').toStdString();
  // Nothing is added to what the encoder gives.
  EXPECT_EQ(encodeJpeg(scan), written(scan, "JPEG"));
  EXPECT_EQ(encodePng(grey), written(grey, "PNG"));
  EXPECT_EQ(encodeJpeg(gradient(800, 600)), written(gradient(800, 600), "JPEG"));
}

// A picture the decoder's memory limit refuses is too large, not unreadable, whatever the
// width of its pixels: a 16-bit PNG decodes at eight bytes a pixel.
TEST(PictureChecks, PicturesBeyondTheMemoryLimitAreTooLarge) {
  QImage deep(1200, 1000, QImage::Format_RGBA64);
  deep.fill(Qt::darkCyan);
  const QByteArray png = photostore::encodePng(deep);
  const QByteArray photo = jpeg(gradient(1200, 1000));
  raisePictureSizeLimit();
  const int limit = QImageReader::allocationLimit();
  QImageReader::setAllocationLimit(8);  // MB: room for 1200 x 1000 at four bytes a pixel, not eight
  const LoadedPicture fromPng = readPicture(png), fromJpeg = readPicture(photo);
  QImageReader::setAllocationLimit(limit);
  EXPECT_EQ(fromPng.status, PictureStatus::TooLarge);
  EXPECT_EQ(fromPng.size, QSize(1200, 1000));
  EXPECT_EQ(fromJpeg.status, PictureStatus::Ok);
  EXPECT_EQ(readPicture(png).status, PictureStatus::Ok);

  // The header alone says as much: 144 MP takes 1.15 GB at 16 bits a sample, past the limit,
  // and half that at 8.
  using picturefixtures::pngChunk;
  using picturefixtures::pngHead;
  const QByteArray data = pngChunk("IDAT", QByteArray(1000, '\0')).left(8);  // its data not at hand
  const LoadedPicture wide = readPictureHeader(pngHead(12000, 12000, 16, 6) + data, 5'000'000);
  EXPECT_EQ(wide.status, PictureStatus::TooLarge);
  EXPECT_EQ(wide.size, QSize(12000, 12000));
  EXPECT_EQ(readPictureHeader(pngHead(12000, 12000, 8, 6) + data, 5'000'000).status, PictureStatus::Ok);
}

// Every format the decoder both reads and writes still opens, at the size its header gives.
TEST(PictureChecks, EveryFormatWrittenOpensAtTheSizeItsHeaderGives) {
  const QList<QByteArray> readable = QImageReader::supportedImageFormats();
  int tried = 0;
  for (const QByteArray& format : QImageWriter::supportedImageFormats()) {
    if (!readable.contains(format) || format == "jpg") continue;
    SCOPED_TRACE(format.toStdString());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    const QImage picture = format == "ico" || format == "cur" ? solid(64, 48, Qt::red) : gradient(200, 120);
    if (!writer.write(picture)) continue;
    ++tried;
    const LoadedPicture header = readPictureHeader(bytes, bytes.size());
    EXPECT_EQ(header.status, PictureStatus::Ok);
    const LoadedPicture loaded = readPicture(bytes);
    ASSERT_EQ(loaded.status, PictureStatus::Ok);
    EXPECT_EQ(loaded.image.size(), picture.size());
    EXPECT_EQ(header.size, loaded.image.size());
  }
  EXPECT_GE(tried, 6);  // bmp, jpeg, png, ppm, xbm, xpm at least
}

// An XBM's size is read from its two #define lines before its reader decodes anything: XBMs
// as other tools write them open whole, pixel for pixel as Qt's reader gives them; the same
// lines claiming a canvas past what the file holds are refused, and so is one Qt's reader
// takes for none.
TEST(PictureChecks, XbmsAreJudgedByTheirDefinedSize) {
  const QByteArray body = "static unsigned char x_bits[] = {\n 0x0f, 0xf0, 0x81, 0x18 };\n";
  const struct {
    const char* what;
    QByteArray bytes;
    PictureStatus status;
  } cases[] = {
      {"plain", "#define x_width 16\n#define x_height 2\n" + body, PictureStatus::Ok},
      {"a comment first, CR LF lines, a hot spot after", "/* Created with a drawing tool */\r\n"
       "#define x_width 16\r\n#define x_height 2\r\n#define x_x_hot 1\r\n#define x_y_hot 1\r\n" + body,
       PictureStatus::Ok},
      {"tabs between the words", "#define\tx.width\t16\n#define\tx.height\t2\n" + body, PictureStatus::Ok},
      {"a side past Qt's reader", "#define x_width 40000\n#define x_height 2\n" + body, PictureStatus::Unreadable},
      {"its data cut short", "#define x_width 16\n#define x_height 2\n", PictureStatus::Unreadable},
      {"6000 x 5000 in 60 bytes", "#define x_width 6000\n#define x_height 5000\n" + body, PictureStatus::TooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LoadedPicture loaded = readPicture(c.bytes);
    EXPECT_EQ(loaded.status, c.status);
    if (c.status != PictureStatus::Ok) continue;
    EXPECT_EQ(readPictureHeader(c.bytes, c.bytes.size()).size, QSize(16, 2));
    QByteArray copy = c.bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const QImage plain = QImageReader(&buffer).read();
    ASSERT_EQ(plain.size(), QSize(16, 2));
    EXPECT_EQ(loaded.image.convertToFormat(QImage::Format_RGB32), plain.convertToFormat(QImage::Format_RGB32));
  }
}

TEST(PictureChecks, WholePicturesOpenWhateverTheirScanLayout) {
  // Flat pictures have the shortest scans a picture can have; none may look cut short.
  struct Good {
    const char* what;
    QByteArray bytes;
    QSize size;
  };
  const Good good[] = {
      {"photo-like", jpeg(gradient(640, 480)), {640, 480}},
      {"progressive", jpeg(gradient(640, 480), true), {640, 480}},
      {"flat, 12 MP", jpeg(solid(4000, 3000, Qt::red)), {4000, 3000}},
      {"flat, progressive, 12 MP", jpeg(solid(4000, 3000, Qt::blue), true), {4000, 3000}},
      {"one pixel", jpeg(solid(1, 1, Qt::green)), {1, 1}},
      {"PNG", photostore::encodePng(solid(300, 200, Qt::red)), {300, 200}},
  };
  for (const Good& c : good) {
    SCOPED_TRACE(c.what);
    if (c.bytes.startsWith("\xFF\xD8")) {
      EXPECT_TRUE(jpegDataComplete(c.bytes));
      EXPECT_TRUE(jpegDataComplete(c.bytes + QByteArray(50, '\0')));  // bytes after the end marker
    }
    const LoadedPicture loaded = readPicture(c.bytes);
    EXPECT_EQ(loaded.status, PictureStatus::Ok);
    EXPECT_EQ(loaded.image.size(), c.size);
    EXPECT_EQ(decodePicture(c.bytes).size(), c.size);
  }
}

// Files as other tools write them open whole, as the decoder reads them, at every entry
// point: bytes after a PNG's end chunk, text chunks anywhere (never inflated, never kept with
// the picture, whatever they inflate to), a colour profile, bitmaps stored top down.
TEST(PictureChecks, PicturesAsOtherToolsWriteThemOpenWithNothingButThePicture) {
  using picturefixtures::pngWithChunks;
  QTemporaryDir dir;
  const QImage art = gradient(64, 48);
  const QByteArray png = encodePng(art);
  const QImage dot = solid(1, 1, QColor(200, 30, 90));
  const QByteArray dotPng = encodePng(dot);
  QImage p3 = art;
  p3.setColorSpace(QColorSpace::DisplayP3);
  QImage few(64, 48, QImage::Format_RGB32);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) few.setPixel(x, y, QColor::fromHsv((x / 8 + y / 8) * 20 % 360, 200, 230).rgb());
  const QByteArray bomb = picturefixtures::pngTextBomb(16);  // 130 KB, 126 MB of text
  const struct {
    const char* what;
    QByteArray bytes;
    QImage picture;
    bool costly = false;  // what it costs to open is held to a refusal's
  } files[] = {
      {"PNG with zeros after its end chunk", png + QByteArray(4096, '\0'), art},
      {"PNG with a chunk head claiming 2 GB after its end chunk", png + picturefixtures::pngChunkBomb().mid(33), art},
      {"PNG with text chunks before its data", pngWithChunks(png, picturefixtures::pngTextChunks()), art},
      {"PNG with text chunks after its data", pngWithChunks(png, picturefixtures::pngTextChunks(), false), art},
      {"PNG with 300 KB of text before its data",
       pngWithChunks(png, picturefixtures::pngChunk("iTXt", QByteArray("XML:com.adobe.xmp\0\0\0\0\0", 22) +
                                                                QByteArray(300'000, ' '))),
       art},
      {"PNG with a colour profile", written(p3, "PNG"), p3},
      {"1-pixel PNG with 126 MB of compressed text before its data", pngWithChunks(dotPng, bomb), dot, true},
      {"the same after its data", pngWithChunks(dotPng, bomb, false), dot, true},
      {"icon whose PNG holds the same", picturefixtures::iconOfPng(pngWithChunks(dotPng, bomb)), dot, true},
      // The decoder reads one profile: the first, whatever follows.
      {"1-pixel PNG with 64 colour profiles of 7.9 MB", pngWithChunks(dotPng, picturefixtures::pngProfileBomb(64)), dot,
       true},
      {"top-down bitmap of 24 bits", picturefixtures::topDownBmp(art, 24), art},
      {"top-down bitmap of 8 bits", picturefixtures::topDownBmp(few, 8), few},
  };
  const auto same = [](const QImage& a, const QImage& b) {
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32) &&
           a.colorSpace() == b.colorSpace();
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.what);
    ASSERT_LT(f.bytes.size(), 1000 * 1000);
    const QString path = writeFile(dir, QStringLiteral("chosen"), f.bytes);
    LoadedPicture header, loaded;
    qint64 reserved = -1;
    const auto headerCost = costOf([&] { header = readPictureHeaderFile(path); });
    const auto cost = costOf([&] { reserved = reservedBy([&] { loaded = loadPictureFile(path); }); });
    EXPECT_EQ(header.status, PictureStatus::Ok);
    EXPECT_EQ(header.size, f.picture.size());
    EXPECT_EQ(readPictureHeader(f.bytes, f.bytes.size()).size, f.picture.size());
    EXPECT_EQ(photostore::storedPictureSize(f.bytes), f.picture.size());
    ASSERT_EQ(loaded.status, PictureStatus::Ok);
    EXPECT_TRUE(same(loaded.image, f.picture));
    // Only what the decoder says of the picture itself (an icon's depth), nothing of the file's.
    const auto fileTexts = [](const QImage& image) {
      return image.textKeys().filter(QRegularExpression("^(?!_q_)")).join(' ').toStdString();
    };
    EXPECT_EQ(fileTexts(loaded.image), "");
    QBuffer device;
    device.setData(f.bytes);
    device.open(QIODevice::ReadOnly);
    const LoadedPicture read = readPicture(device);
    EXPECT_TRUE(same(read.image, f.picture));
    EXPECT_EQ(fileTexts(read.image), "");
    QSize full;
    EXPECT_FALSE(photostore::decodePreview(f.bytes, 1, &full).isNull());
    EXPECT_EQ(full, f.picture.size());
    if (f.costly) {
      // Decoded as the one pixel it is: its texts and other profiles are never given.
      EXPECT_LE(reserved, 64) << "reserved " << reserved << " bytes";
      EXPECT_LT(qMax(headerCost.addedMb, cost.addedMb), kCheapDecodingMb);
    }
  }
}

// A JPEG that lacks only its end marker holds its whole picture, which the decoder gives
// in full: it opens everywhere, pixel for pixel as the whole file. Its data cut at 60% is
// refused everywhere, whatever the scan the cut falls in.
// A bitmap of a 16-colour palette (none for more than 8 bits), its data as given: compression
// 1 is run-length coding of 8 bits a pixel, 2 of 4 bits. A header of 108 bytes or more gives
// the colour masks, its alpha one as given.
QByteArray codedBitmap(int width, int height, int bits, int compression, const QList<QRgb>& palette,
                       const QByteArray& data, int headerBytes = 40, quint32 alphaMask = 0) {
  const QList<QRgb> table = bits <= 8 ? palette : QList<QRgb>();
  const int dataAt = 14 + headerBytes + int(table.size()) * 4;
  QByteArray b(dataAt, '\0');
  auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, quint32(dataAt + data.size()));
  put32(10, quint32(dataAt));
  put32(14, quint32(headerBytes));
  put32(18, quint32(width));
  put32(22, quint32(height));
  qToLittleEndian<quint16>(1, b.data() + 26);
  qToLittleEndian<quint16>(quint16(bits), b.data() + 28);
  put32(30, quint32(compression));
  put32(34, quint32(data.size()));
  put32(46, quint32(table.size()));
  if (headerBytes >= 108) {
    put32(54, 0xFF0000), put32(58, 0xFF00), put32(62, 0xFF), put32(66, alphaMask);
    put32(70, 0x73524742);  // sRGB
  }
  for (int i = 0; i < table.size(); ++i) put32(14 + headerBytes + 4 * i, table[i] & 0xFFFFFF);
  return b + data;
}

TEST(PictureChecks, PixelsABitmapLeavesUnsetTakeItsFirstColourEveryTime) {
  QList<QRgb> palette;
  for (int i = 0; i < 16; ++i) palette << qRgb(0x20 + 12 * i, 0x90 - 8 * i, 0x40 + 5 * i);
  QList<QRgb> direct = palette;
  direct[0] = qRgb(0, 0, 0);  // no palette: what a cut file leaves is black
  QList<QRgb> withAlpha = palette;
  withAlpha[0] = qRgba(0, 0, 0, 0);  // or transparent
  const auto b = [](const char* hex) { return QByteArray::fromHex(hex); };
  QByteArray row24, row32;  // four pixels of colour 3
  for (int x = 0; x < 4; ++x) {
    QByteArray pixel;
    pixel += char(qBlue(palette[3])), pixel += char(qGreen(palette[3])), pixel += char(qRed(palette[3]));
    row24 += pixel;
    row32 += pixel + '\xFF';
  }
  const struct {
    const char* what;
    QByteArray file;
    std::vector<const char*> rows;  // top row first, a hex digit a pixel: its palette index
    QList<QRgb> shown;
  } cases[] = {
      // Run-length data bottom row first: a run (count, index); 00 00 ends a line, 00 01 the
      // bitmap, 00 02 dx dy skips, 00 n gives n pixels as they are.
      {"8 bits, a skip to the next line", codedBitmap(8, 4, 8, 1, palette, b("0305" "00020201" "0207" "0000" "0001")),
       {"00000000", "00000000", "00000770", "55500000"}, palette},
      {"8 bits, lines ended early",
       codedBitmap(8, 4, 8, 1, palette, b("0203" "0000" "0804" "0000" "0003010203" "00" "0000" "0806" "0001")),
       {"66666666", "12300000", "44444444", "33000000"}, palette},
      {"8 bits, the bitmap ended early", codedBitmap(8, 4, 8, 1, palette, b("0802" "0000" "0409" "0001")),
       {"00000000", "00000000", "99990000", "22222222"}, palette},
      {"8 bits, the data ending in a run's count", codedBitmap(8, 4, 8, 1, palette, b("0305" "04")),
       {"00000000", "00000000", "00000000", "55500000"}, palette},
      {"8 bits, none skipped",
       codedBitmap(8, 4, 8, 1, palette,
                   b("0801" "0000" "00080102030405060708" "0000" "040a" "040b" "0000" "080f" "0001")),
       {"ffffffff", "aaaabbbb", "12345678", "11111111"}, palette},
      {"4 bits, a skip two lines up", codedBitmap(8, 4, 4, 2, palette, b("0312" "00020102" "00033450" "0001")),
       {"00000000", "00003450", "00000000", "12100000"}, palette},
      {"4 bits, a line and the bitmap ended early", codedBitmap(8, 4, 4, 2, palette, b("05ab" "0000" "08cd" "0001")),
       {"00000000", "00000000", "cdcdcdcd", "ababa000"}, palette},
      {"4 bits, none skipped",
       codedBitmap(8, 4, 4, 2, palette, b("0812" "0000" "0834" "0000" "0004e7d6" "0004c5b4" "0000" "08ff" "0001")),
       {"ffffffff", "e7d6c5b4", "34343434", "12121212"}, palette},
      // Indices past the palette are drawn black.
      {"8 bits, indices past the palette", codedBitmap(8, 1, 8, 1, palette, b("0420" "04ff" "0001")), {"00000000"},
       direct},
      // Uncompressed data cut short leaves rows unset the same way.
      {"8 bits uncompressed, cut after a row", codedBitmap(4, 3, 8, 0, palette, b("01020304")),
       {"0000", "0000", "1234"}, palette},
      {"24 bits, cut after a row", codedBitmap(4, 3, 24, 0, palette, row24),
       {"0000", "0000", "3333"}, direct},
      // Its header tells the decoder no alpha; its alpha mask makes it decode with alpha.
      {"32 bits with alpha, cut after a row", codedBitmap(4, 3, 32, 0, palette, row32, 108, 0xFF000000),
       {"0000", "0000", "3333"}, withAlpha},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> want(c.rows.begin(), c.rows.end());
    // The picture as rows of the indices of its colours, '?' for a colour of none.
    const auto rowsOf = [&](const QImage& image) {
      std::vector<std::string> rows;
      for (int y = 0; y < image.height(); ++y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x) {
          const auto at = c.shown.indexOf(image.pixel(x, y));
          row += at < 0 ? '?' : "0123456789abcdef"[at];
        }
        rows.push_back(row);
      }
      return rows;
    };
    QByteArray stored;
    for (int k = 0; k < 5; ++k) {
      // Leave the heap a different colour each time for the decoder's canvas to come from.
      std::vector<QByteArray> junk;
      for (int j = 0; j < 8; ++j) junk.emplace_back(256 / (j + 1), char(0x5A + 17 * k + j));
      junk.clear();
      LoadedPicture got;
      if (k % 2 == 0) {
        got = readPicture(c.file);
      } else {
        QBuffer device;
        device.setData(c.file);
        device.open(QIODevice::ReadOnly);
        got = readPicture(device);
      }
      ASSERT_EQ(got.status, PictureStatus::Ok);
      EXPECT_EQ(rowsOf(got.image), want) << "decoding " << k;
      // What a photo row stores of it is the same every time.
      const QByteArray row = photostore::encodePng(got.image);
      EXPECT_EQ(rowsOf(decodePicture(row)), want) << "decoding " << k;
      if (k == 0) stored = row;
      EXPECT_EQ(row, stored) << "decoding " << k;
    }
  }
}

TEST(PictureChecks, AJpegLackingOnlyItsEndMarkerOpensAndOneCutShortDoesNot) {
  QTemporaryDir dir;
  QImage grey = gradient(640, 480).convertToFormat(QImage::Format_Grayscale8);
  const struct {
    const char* what;
    QByteArray whole;
  } photos[] = {
      {"baseline", jpeg(gradient(640, 480))},
      {"progressive", jpeg(gradient(640, 480), true)},
      {"grey, progressive", jpeg(grey, true)},
      {"flat, progressive", jpeg(solid(1000, 700, Qt::blue), true)},
      {"12 MP photo", picturefixtures::realPhoto()},
  };
  auto refusedEverywhere = [&](const QByteArray& bytes) {
    const QString path = writeFile(dir, QStringLiteral("cut.jpg"), bytes);
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    QSize full;
    return loadPictureFile(path).status == PictureStatus::Incomplete && decodePicture(bytes).isNull() &&
           openPicture(path).isNull() && readPicture(device).status == PictureStatus::Incomplete &&
           photostore::decodePreview(bytes, 100, &full).isNull();
  };
  for (const auto& p : photos) {
    SCOPED_TRACE(p.what);
    ASSERT_TRUE(p.whole.endsWith("\xFF\xD9"));
    const QByteArray unended = p.whole.chopped(2);
    const QImage expected = decodePicture(p.whole);
    ASSERT_FALSE(expected.isNull());
    EXPECT_TRUE(jpegDataComplete(unended));
    const QString path = writeFile(dir, QStringLiteral("unended.jpg"), unended);
    EXPECT_EQ(loadPictureFile(path).status, PictureStatus::Ok);
    EXPECT_TRUE(openPicture(path) == expected);
    EXPECT_TRUE(decodePicture(unended) == expected);
    QBuffer device;
    device.setData(unended);
    device.open(QIODevice::ReadOnly);
    EXPECT_TRUE(readPicture(device).image == expected);
    QSize full;
    EXPECT_FALSE(photostore::decodePreview(unended, 100, &full).isNull());
    EXPECT_EQ(full, expected.size());

    for (double share : {0.6, 0.3, 0.9}) {
      SCOPED_TRACE(share);
      const QByteArray cut = p.whole.left(qsizetype(p.whole.size() * share));
      EXPECT_FALSE(jpegDataComplete(cut));
      EXPECT_TRUE(refusedEverywhere(cut));
      // As some repair tools leave it: the end marker put back after the cut.
      EXPECT_TRUE(refusedEverywhere(cut + "\xFF\xD9"));
    }
    // Cut a few bytes before its end: the last blocks are missing.
    EXPECT_FALSE(jpegDataComplete(p.whole.chopped(40)));
  }
}

// A report's photo that is cut short leaves its cell empty, on screen and on paper, while
// the whole photo beside it is drawn.
TEST(PictureChecks, AReportLeavesTheCellOfACutPhotoEmpty) {
  QTemporaryDir dir;
  const QByteArray photo = jpeg(gradient(900, 600));
  const QString whole = writeFile(dir, "1-1.jpg", jpeg(solid(900, 600, Qt::red)));
  const QString cutPath = writeFile(dir, "2-1.jpg", photo.left(photo.size() * 2 / 3));
  const QString fuzzPath = writeFile(dir, "3-1.jpg", cutProgressiveJpeg(8280, 12074));
  const QString html = "<html><body style='margin:0'><table cellspacing='0' cellpadding='0'><tr>"
                       "<td><img src='file://" + whole + "' width='150' height='100'></td>"
                       "<td><img src='file://" + cutPath + "' width='150' height='100'></td>"
                       "<td><img src='file://" + fuzzPath + "' width='150' height='100'></td>"
                       "</tr></table></body></html>";
  const QString page = writeFile(dir, "assets.html", html.toUtf8());

  HtmlView view;
  view.resize(560, 300);
  resetDecodeBudgetHighWater();
  const auto cost = costOf([&] {
    view.loadPage(page);
    view.show();
    QApplication::processEvents();
  });
  // Only the whole photo is decoded, at most a few copies of its 2 MB: the cut ones are refused
  // before their decoders (the 100-megapixel header would reserve 400 MB).
  EXPECT_LT(decodeBudgetHighWater(), qint64(900) * 600 * 4 * 4);
  EXPECT_LT(cost.addedMb, kCheapDecodingMb);
  const QImage shown = view.viewport()->grab().toImage();
  auto ink = [](QRgb c) { return qRed(c) < 200 || qGreen(c) < 200 || qBlue(c) < 200; };
  auto red = [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; };
  // The cells lie side by side, each as large as the whole photo's.
  const QRect first = inkBox(shown, red);
  ASSERT_EQ(first.size(), QSize(150, 100));
  EXPECT_TRUE(inkBox(shown, ink, first.translated(150, 0)).isEmpty()) << "the cut photo is drawn";
  EXPECT_TRUE(inkBox(shown, ink, first.translated(300, 0)).isEmpty()) << "the cut header is drawn";

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const QString pdf = dir.filePath("out.pdf");
  printer.setOutputFileName(pdf);
  view.printTo(printer);
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().count("/Subtype /Image"), 1);
}

// A grey or palette picture on a report page is decoded at its own size and reduced a row at
// a time to its cell: the decoder's own scaling would copy it whole to 32-bit colour first
// (48 MB more for a 12 MP grey photo, at every page it is drawn on).
TEST(PictureChecks, AReportDrawsAGreyOrPalettePictureAtTheCostOfDecodingIt) {
  QTemporaryDir dir;
  QImage grey(4000, 3000, QImage::Format_Grayscale8);
  grey.fill(QColor(60, 60, 60));
  QImage palette(4000, 3000, QImage::Format_Indexed8);
  palette.setColorTable({qRgb(40, 170, 40)});
  palette.fill(0);
  int n = 0;
  for (const QImage& picture : {grey, palette}) {
    SCOPED_TRACE(int(picture.format()));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, "PNG").write(picture));
    ASSERT_EQ(decodePicture(png).format(), picture.format());
    const QString path = writeFile(dir, QString("%1-1.png").arg(++n), png);
    const QString page = writeFile(dir, QString("page-%1.html").arg(n),
                                   ("<html><body style='margin:0'><img src='file://" + path +
                                    "' width='400' height='300'></body></html>").toUtf8());
    HtmlView view;
    view.resize(500, 400);
    const auto cost = costOf([&] {
      view.loadPage(page);
      view.show();
      QApplication::processEvents();
    });
    const double plainMb = double(picture.sizeInBytes()) / (1024 * 1024);
    EXPECT_LT(cost.addedMb, plainMb * 1.25 + 12) << "plain decoding: " << plainMb << " MB";
    const QImage shown = view.viewport()->grab().toImage();
    const QColor drawn = shown.pixelColor(200, 150), stored = picture.pixelColor(0, 0);
    EXPECT_LT(std::abs(drawn.red() - stored.red()) + std::abs(drawn.green() - stored.green()) +
                  std::abs(drawn.blue() - stored.blue()),
              12)
        << drawn.name().toStdString();
  }
}

// A picture refused is told by what is too large, the one thing its refusal rests on: its
// pixels, an icon's side, the memory its decoding asks (of its pixels, or of the coefficients
// a JPEG of several passes holds), or pixels its file cannot hold; a picture not refused says
// nothing.
TEST(PictureChecks, ARefusalSaysWhatIsTooLarge) {
  using picturefixtures::pngHead;
  // A real 200 MP progressive photo of full-size colour (4:4:4): its canvas opens, but its
  // decoding would hold 1.2 GB of coefficients.
  // Filled to the least its blocks code to, so that only what its scans hold is too much.
  const auto fullColourOf = [](int length) {
    QByteArray bytes = cutProgressiveJpeg(16330, 12248, length);
    bytes[bytes.indexOf("\xFF\xC2") + 11] = char(0x11);
    return bytes;
  };
  const QByteArray fullColour = fullColourOf(int(leastJpegFileBytes(fullColourOf(600))));
  const QByteArray flat = picturefixtures::flatPng();
  QImage wide(300, 300, QImage::Format_RGB32);
  wide.fill(Qt::red);
  const QByteArray icon = picturefixtures::iconOfPng(encodePng(wide));
  const struct {
    const char* what;
    LoadedPicture refused;
    QString reason;
  } cases[] = {
      {"a canvas past the limit", readPictureHeader(cutProgressiveJpeg(20000, 15000), 1'000'000'000),
       "it has 20000 x 15000 pixels, more than the 250 million a picture may have"},
      {"an icon's picture past its side", readPicture(icon),
       "it is a picture of 300 x 300 pixels in an icon, whose pictures are at most 256 x 256"},
      {"16-bit colour past the decoder's memory", readPictureHeader(pngHead(12000, 11000, 16, 6) + picturefixtures::pngChunk("IDAT", QByteArray(1000, '\0')).left(8),
                         500'000'000),
       "decoding its 12000 x 11000 pixels would take 1,056 MB of memory, more than the 1,000 MB a picture may take"},
      {"more pixels than the file holds", readPicture(flat.left(1024)),
        "it claims 15000 x 15000 pixels, far more than its file of 1,024 bytes can hold: the file is damaged"},
      {"scans asking too much work", readPicture(picturefixtures::manyScanJpeg(5000, 5000, 10000)),
       "it is stored in far more passes than a picture needs"},
      {"a 200 MP progressive photo of full-size colour", readPicture(fullColour),
       "it is stored in several passes, and decoding its 16330 x 12248 pixels would hold 1,201 MB of memory at once, "
       "more than the 1,000 MB a picture may take"},
      {"a GIF whose frame kept aside to be restored doubles its canvas",
       readPicture(picturefixtures::flatGif(15811, 15811, 15811, 15811, 3)),
       "it has 15811 x 15811 pixels, and its first frame is to be restored later, so decoding it would keep "
       "249,987,721 more pixels aside: more than the 250 million a picture may have in all"},
      {"cut short", readPicture(picturefixtures::pngChunkBomb()), "its data are cut short or damaged"},
      {"no picture", readPicture(QByteArray("just some text")),
       "it is not a picture in a format the program reads, or it is damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(c.refused.status, PictureStatus::Ok);
    EXPECT_EQ(refusalReason(c.refused), c.reason);
  }
  EXPECT_EQ(refusalReason(readPicture(encodePng(wide))), QString());
}

// Transparency a tRNS chunk gives (a palette's alpha values, a grey or colour key) survives
// the chunk filter: the picture read has the alpha the plain decoder gives of the whole file,
// from bytes and from a device read as it goes.
TEST(PictureChecks, ATrnsChunksTransparencySurvivesTheChunkFilter) {
  auto written = [](const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, "PNG").write(image));
    return bytes;
  };
  // Four bands across the picture, of indices, grey levels or colours 0 to 3.
  auto bands = [](QImage image, const std::array<QRgb, 4>& values) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const int band = x * 4 / image.width();
        if (image.format() == QImage::Format_Indexed8)
          image.setPixel(x, y, uint(band));
        else
          image.setPixelColor(x, y, QColor::fromRgb(values[size_t(band)]));
      }
    return image;
  };
  QImage palette(40, 30, QImage::Format_Indexed8);
  palette.setColorTable({qRgba(0, 0, 255, 128), qRgba(0, 0, 0, 0), qRgb(255, 0, 0), qRgb(0, 160, 0)});
  const QByteArray palettePng = written(bands(palette, {}));
  const QByteArray greyPng = written(
      bands(QImage(40, 30, QImage::Format_Grayscale8), {qRgb(20, 20, 20), qRgb(80, 80, 80), qRgb(140, 140, 140), qRgb(220, 220, 220)}));
  const QByteArray colourPng =
      written(bands(QImage(40, 30, QImage::Format_RGB32), {qRgb(200, 10, 10), qRgb(10, 200, 10), qRgb(10, 10, 200), qRgb(90, 90, 90)}));
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"palette with alpha values", palettePng},
      {"grey with a key colour", picturefixtures::pngWithChunks(greyPng, picturefixtures::pngChunk("tRNS", QByteArray("\0\x50", 2)))},
      {"colour with a key colour",
       picturefixtures::pngWithChunks(colourPng, picturefixtures::pngChunk("tRNS", QByteArray("\0\x0a\0\xc8\0\x0a", 6)))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.bytes.contains("tRNS"));
    QBuffer whole;
    whole.setData(c.bytes);
    whole.open(QIODevice::ReadOnly);
    const QImage plain = QImageReader(&whole).read().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(plain.isNull());
    ASSERT_LT(qAlpha(plain.pixel(15, 15)), 200);  // the fixture has transparency to lose
    QBuffer device;
    device.setData(c.bytes);
    device.open(QIODevice::ReadOnly);
    for (const QImage& read : {readPicture(c.bytes).image, readPicture(device).image}) {
      ASSERT_EQ(read.size(), plain.size());
      EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32), plain);
    }
  }
}

namespace {

// What the decoder says while it decodes: libjpeg's warnings, which Qt hands on.
struct DecoderWarnings {
  static inline QStringList seen;
  static void collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg) seen << text;
  }
};

// The decoder's own verdict on JPEG bytes: its picture whole, as the whole file gives it,
// with no warning that its data ended early (where it fills the rest with grey).
bool decodesWhole(const QByteArray& bytes, const QImage& whole) {
  DecoderWarnings::seen.clear();
  const QtMessageHandler previous = qInstallMessageHandler(DecoderWarnings::collect);
  QImageReader reader;
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  reader.setDevice(&buffer);
  const QImage image = reader.read();
  qInstallMessageHandler(previous);
  return !image.isNull() && image == whole && !DecoderWarnings::seen.join(' ').contains("premature end");
}

// The same JPEG without its Huffman tables, as motion-JPEG frames come: the decoder takes the
// standard's, which are those the encoder used.
QByteArray withoutHuffmanTables(const QByteArray& jpeg) {
  QByteArray out = jpeg.left(2);
  qsizetype at = 2;
  while (at + 4 <= jpeg.size() && uchar(jpeg[at + 1]) != 0xDA) {
    const qsizetype length = 2 + ((qsizetype(uchar(jpeg[at + 2])) << 8) | uchar(jpeg[at + 3]));
    if (uchar(jpeg[at + 1]) != 0xC4) out += jpeg.mid(at, length);
    at += length;
  }
  return out + jpeg.mid(at);
}

QByteArray sample(const char* name) {
  QFile file(QStringLiteral(STOWBOOK_PICTURE_SAMPLES "/") + name);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll();
}

}  // namespace

// The walker takes exactly what the decoder gives whole: pictures with restart intervals
// (every MCU row, every MCU), and sizes whose blocks reach past the picture's edge, whole,
// without their end marker, and cut anywhere near the end or at a restart marker, with the
// end marker put back or not.
TEST(PictureChecks, TheWalkerTakesExactlyWhatTheDecoderGivesWhole) {
  const QImage odd = gradient(641, 481);
  // Two bytes of a refinement scan swapped: a run of zeros reaches past the scan's band, which the
  // decoder takes without a word, putting the coefficient on the last.
  QByteArray pastBand = sample("progressive-cmyk.jpg");
  std::swap(pastBand[3257], pastBand[3258]);
  // A DC refinement scan naming tables no segment defines: it decodes with none.
  QByteArray noTables = jpeg(odd.convertToFormat(QImage::Format_Grayscale8), true);
  int renamed = 0;
  for (qsizetype at = noTables.indexOf("\xFF\xDA"); at >= 0; at = noTables.indexOf("\xFF\xDA", at + 2))
    if (noTables[at + 4] == 1 && noTables[at + 7] == 0 && noTables[at + 8] == 0 && (uchar(noTables[at + 9]) >> 4) != 0) {
      noTables[at + 6] = char(0x66);
      ++renamed;
    }
  ASSERT_EQ(renamed, 1);
  const struct {
    const char* what;
    QByteArray whole;
  } pictures[] = {
      {"baseline, a restart every MCU row", sample("restart-rows.jpg")},
      {"progressive, a restart every MCU", sample("restart-blocks-progressive.jpg")},
      {"grey, progressive, a restart every MCU row", sample("restart-rows-grey-progressive.jpg")},
      {"641 x 481", jpeg(odd)},
      {"641 x 481, grey", jpeg(odd.convertToFormat(QImage::Format_Grayscale8))},
      {"641 x 481, progressive", jpeg(odd, true)},
      {"641 x 481, grey, progressive", jpeg(odd.convertToFormat(QImage::Format_Grayscale8), true)},
      {"641 x 481 without Huffman tables", withoutHuffmanTables(jpeg(odd))},
      {"CMYK, progressive, a refinement run past its band", pastBand},
      {"641 x 481, grey, progressive, its DC refined with tables of no number", noTables},
  };
  ASSERT_LT(pictures[7].whole.size(), pictures[3].whole.size());
  EXPECT_TRUE(decodePicture(pictures[7].whole) == decodePicture(pictures[3].whole));
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.what);
    ASSERT_TRUE(p.whole.endsWith("\xFF\xD9"));
    const QImage whole = decodePicture(p.whole);
    ASSERT_FALSE(whole.isNull());
    ASSERT_TRUE(decodesWhole(p.whole, whole));
    EXPECT_TRUE(jpegDataComplete(p.whole));
    EXPECT_TRUE(jpegDataComplete(p.whole.chopped(2)));
    EXPECT_TRUE(readPicture(p.whole.chopped(2)).image == whole);

    std::vector<qsizetype> cuts;
    for (qsizetype back = 8; back <= 40; ++back) cuts.push_back(p.whole.size() - back);
    // Cut just before a scan or in its marker, a progressive picture is a whole one of fewer
    // scans: not these.
    for (double share : {0.3, 0.6, 0.9})
      if (const qsizetype at = qsizetype(p.whole.size() * share); !p.whole.mid(at - 1, 3).contains("\xFF\xDA"))
        cuts.push_back(at);
    // Just before a few restart markers: the intervals after them have no data.
    int restarts = 0;
    for (qsizetype at = p.whole.size() - 3; at > 0 && restarts < 6; --at)
      if (uchar(p.whole[at]) == 0xFF && uchar(p.whole[at + 1]) >= 0xD0 && uchar(p.whole[at + 1]) <= 0xD7) {
        cuts.push_back(at);
        ++restarts;
      }
    int refused = 0;
    for (const qsizetype at : cuts)
      for (const bool endMarker : {false, true}) {
        SCOPED_TRACE(testing::Message() << "cut at " << at << (endMarker ? ", end marker put back" : ""));
        const QByteArray bytes = p.whole.left(at) + (endMarker ? QByteArray("\xFF\xD9") : QByteArray());
        const bool accepted = jpegDataComplete(bytes);
        EXPECT_EQ(accepted, decodesWhole(bytes, whole));
        EXPECT_EQ(readPicture(bytes).status, accepted ? PictureStatus::Ok : PictureStatus::Incomplete);
        refused += accepted ? 0 : 1;
      }
    EXPECT_GE(refused, int(cuts.size()) * 2 - 4);  // a cut in the padding before the end costs nothing
  }
}

// The decoding work a JPEG's scans ask over all of its components, and the coefficients they
// make the decoder hold, are bounded, counted before any of it is done: what encoders write
// opens, more is refused cheaply as too large.
TEST(PictureChecks, AJpegsScansMayAskNoMoreWorkThanEncodersWrite) {
  using picturefixtures::manyScanJpeg;
  const int most = int(kMaxJpegScanBlocks);
  const struct {
    const char* what;
    QByteArray bytes;
    bool opens;
  } cases[] = {
      {"Qt's progressive colour", jpeg(gradient(800, 600), true), true},
      {"Qt's progressive grey", jpeg(gradient(800, 600).convertToFormat(QImage::Format_Grayscale8), true), true},
      {"the JPEG library's progressive CMYK, 18 scans", sample("progressive-cmyk.jpg"), true},
      {"the JPEG library's progressive 4:4:4", sample("progressive-444.jpg"), true},
      {"grey, as many passes as taken", manyScanJpeg({.acScans = most - 1}), true},
      {"grey, one pass more", manyScanJpeg({.acScans = most}), false},
      {"grey, 150 passes", manyScanJpeg({.acScans = 149}), false},
      {"grey, 150 refining passes", manyScanJpeg({.acScans = 150, .dcScan = false, .refining = true}), false},
      {"CMYK, as many passes over its components as taken",
       manyScanJpeg({.acScans = most - 4, .components = 4}), true},
      {"CMYK, 100 passes over each component", manyScanJpeg({.acScans = 400, .components = 4, .dcScan = false}),
       false},
      {"CMYK, 9 passes over each component", manyScanJpeg({.acScans = 32, .components = 4}), false},
      {"colour, 12 passes over each component", manyScanJpeg({.acScans = 33, .components = 3}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoadedPicture loaded;
    const qint64 reserved = reservedBy([&] { loaded = readPicture(c.bytes); });
    EXPECT_EQ(loaded.status, c.opens ? PictureStatus::Ok : PictureStatus::TooLarge);
    EXPECT_EQ(loaded.tooManyScans(), !c.opens);
    EXPECT_EQ(jpegDataComplete(c.bytes), c.opens);
    if (c.opens)
      EXPECT_EQ(loaded.image.size(), readPictureHeader(c.bytes, c.bytes.size()).size);
    else
      EXPECT_EQ(reserved, 0);  // refused before its decoder
  }
  // A picture of several scans holds all of its coefficients while it decodes, 8 bytes a
  // pixel in CMYK: 11176 x 11176 holds just under 1 GB, 11180 x 11180 just over.
  const auto cmyk = [](int side) {
    return manyScanJpeg({.width = side, .height = side, .acScans = 1, .components = 4, .dcScan = false});
  };
  // Without its DC scan it is refused for its order, which is judged only within the bounds.
  EXPECT_EQ(judgeJpegScans(cmyk(11176)), JpegScans::Inconsistent);
  // The frame alone says as much: the decoder allocates them before any scan.
  EXPECT_EQ(judgeJpegScans(picturefixtures::progressiveHeader(11180, 11180, 4) + "\xFF\xD9"), JpegScans::TooLarge);
  const QByteArray over = cmyk(11180);
  const auto cost = costOf([&] { EXPECT_EQ(judgeJpegScans(over), JpegScans::TooLarge); });
  EXPECT_LT(cost.addedMb, 50);
  // A few hundred bytes claiming a canvas past any picture's: the check alone, before the
  // header is judged, never pays for walking it.
  for (bool endMarker : {false, true}) {
    const QByteArray huge = picturefixtures::cutProgressiveJpeg(65000, 65000, 300, endMarker);
    bool complete = true;
    const auto cost = picturefixtures::costOf([&] { complete = jpegDataComplete(huge); });
    EXPECT_FALSE(complete);
    EXPECT_LT(cost.addedMb, 50);
  }
}

// A progressive JPEG whose scans leave a coefficient without its first scan (its DC scans left
// out, for every component or one, an AC scan before its component's DC, a refinement without
// the scan it refines) is shown wrong by the decoder, which only warns: it is refused as
// damaged, from its scan headers, before any decoding. Every order encoders write opens,
// fewer scans than the whole file too. The scans below are the JPEG library's, cut out of
// two files it wrote with scripts of its own: DC apart for each component then spectral
// bands only; and successive approximation, every band coded in three bits.
TEST(PictureChecks, AJpegWhoseScansLeaveACoefficientWithoutItsFirstScanIsRefused) {
  using picturefixtures::ScanParts;
  const ScanParts spectral = picturefixtures::scanParts(sample("progressive-spectral.jpg"));
  const ScanParts approximation = picturefixtures::scanParts(sample("progressive-approximation.jpg"));
  ASSERT_EQ(spectral.scans.size(), 7u);  // DC of Y, Cb, Cr; Y 1-9, Cr 1-63, Y 10-63, Cb 1-63
  ASSERT_EQ(approximation.scans.size(), 10u);  // DC at bit 2, Y, Cb, Cr AC; DC to 1, Y to 1; DC, Y, Cb, Cr to 0
  const struct {
    const char* what;
    const ScanParts& parts;
    std::vector<int> order;
    bool opens;
    bool decoderWarns;
  } cases[] = {
      {"spectral selection, whole", spectral, {0, 1, 2, 3, 4, 5, 6}, true, false},
      {"spectral selection, DC scans in another order", spectral, {2, 0, 1, 3, 4, 5, 6}, true, false},
      {"spectral selection, its DC scans alone", spectral, {0, 1, 2}, true, false},
      {"successive approximation, whole", approximation, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, true, false},
      {"successive approximation, its first scans alone", approximation, {0, 1, 2, 3}, true, false},
      {"DC scans left out", spectral, {3, 4, 5, 6}, false, true},
      {"the DC scan of one component left out", spectral, {0, 2, 3, 4, 5, 6}, false, true},
      {"a component never scanned", spectral, {0, 2, 3, 4, 5}, false, false},
      {"an AC scan before its component's DC", spectral, {3, 0, 1, 2, 4, 5, 6}, false, true},
      {"the first DC scan left out, its refinements kept", approximation, {1, 2, 3, 4, 5, 6, 7, 8, 9}, false, true},
      {"an AC refinement without its first scan", approximation, {0, 2, 3, 4, 5, 6, 7, 8, 9}, false, true},
      {"an AC refinement before its first scan", approximation, {0, 5, 1, 2, 3, 4, 6, 7, 8, 9}, false, true},
      {"a DC refinement skipped", approximation, {0, 1, 2, 3, 5, 6, 7, 8, 9}, false, true},
  };
  const QImage whole = decodePicture(sample("progressive-spectral.jpg"));
  ASSERT_FALSE(whole.isNull());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray bytes = picturefixtures::withScans(c.parts, c.order);
    // The decoder's own word on the order; it shows every one of them.
    decodesWhole(bytes, whole);
    EXPECT_EQ(DecoderWarnings::seen.join(' ').contains("Inconsistent progression"), c.decoderWarns)
        << DecoderWarnings::seen.join('\n').toStdString();
    EXPECT_EQ(judgeJpegScans(bytes), c.opens ? JpegScans::Whole : JpegScans::Inconsistent);
    EXPECT_EQ(jpegDataComplete(bytes), c.opens);
    const LoadedPicture loaded = readPicture(bytes);
    EXPECT_EQ(loaded.status, c.opens ? PictureStatus::Ok : PictureStatus::Incomplete);
    EXPECT_EQ(loaded.image.isNull(), !c.opens);
  }
  // Progressive files as Qt's writer writes them, grey and colour, open.
  for (const QImage& picture : {gradient(641, 481), gradient(641, 481).convertToFormat(QImage::Format_Grayscale8)})
    EXPECT_EQ(readPicture(jpeg(picture, true)).status, PictureStatus::Ok);
}

// A GIF's first frame to be restored to the picture before it (disposal 3) makes the decoder
// copy the frame's area of the screen aside before decoding it, at four bytes a pixel like the
// screen: both count against the largest picture, so the decoding never holds more than a
// plain picture of that size. Animations as encoders write them open.
TEST(PictureChecks, AGifFrameKeptAsideToBeRestoredCountsWithItsScreen) {
  using picturefixtures::flatGif;
  // The fixture codes as encoders do: flat, past a full code table too.
  for (const QSize size : {QSize(300, 200), QSize(3000, 3000)}) {
    const QImage flat = decodePicture(flatGif(size.width(), size.height(), size.width(), size.height()));
    ASSERT_EQ(flat.size(), size);
    EXPECT_EQ(flat.pixel(0, 0), qRgb(200, 180, 160));
    EXPECT_EQ(flat.pixel(size.width() - 1, size.height() - 1), qRgb(200, 180, 160));
  }
  for (const char* name : {"disposal3-gifsicle.gif", "disposal3-gm.gif", "disposal3-pillow.gif"}) {
    SCOPED_TRACE(name);
    const QByteArray bytes = sample(name);
    const LoadedPicture loaded = readPicture(bytes);
    EXPECT_EQ(loaded.status, PictureStatus::Ok);
    EXPECT_EQ(loaded.image.size(), QSize(120, 90));
    EXPECT_TRUE(loaded.image == QImage::fromData(bytes));
  }

  // Judged from the header alone. 11180 x 11180 twice is just under the largest picture.
  const QByteArray shortControl = [] {
    QByteArray b = flatGif(15811, 15811, 15811, 15811, -1);
    return b.insert(19, QByteArray("\x21\xF9\x00\x00", 4));  // after the colour table
  }();
  const QByteArray restoredThenNot = [] {
    QByteArray b = flatGif(15811, 15811, 15811, 15811, 1);
    return b.insert(19, QByteArray("\x21\xF9\x04\x0C\0\0\0\0", 8));  // a block asking for disposal 3 before it
  }();
  const struct {
    const char* what;
    QByteArray bytes;
    bool opens;
  } headers[] = {
      {"15811 x 15811, one flat frame", flatGif(15811, 15811, 15811, 15811, -1), true},
      {"the same, left in place (disposal 1)", flatGif(15811, 15811, 15811, 15811, 1), true},
      {"the same, restored to the background (disposal 2)", flatGif(15811, 15811, 15811, 15811, 2), true},
      {"the same, restored to the picture before it (disposal 3)", flatGif(15811, 15811, 15811, 15811, 3), false},
      {"a later block of the first frame leaves it in place", restoredThenNot, true},
      {"11180 x 11180, restored", flatGif(11180, 11180, 11180, 11180, 3), true},
      {"11181 x 11181, restored", flatGif(11181, 11181, 11181, 11181, 3), false},
      {"11180 x 11180, restored, a frame reaching past the screen", flatGif(11180, 11180, 11180, 14000, 3), true},
      {"15811 x 15811, restored, a frame of 100 x 100", flatGif(15811, 15811, 100, 100, 3), true},
      {"a control block too short to say, taken as restoring", shortControl, false},
  };
  for (const auto& c : headers) {
    SCOPED_TRACE(c.what);
    // A small frame leaves the file short of the bytes its screen must have: filled.
    const QByteArray bytes = c.bytes + QByteArray(qMax<qsizetype>(0, 90'000 - c.bytes.size()), '\0');
    const LoadedPicture header = readPictureHeader(bytes, bytes.size());
    EXPECT_EQ(header.status, c.opens ? PictureStatus::Ok : PictureStatus::TooLarge);
  }

  // What the decoder holds: a second picture's pixels for a frame restored, none otherwise;
  // refused, nothing is decoded.
  const auto addedMb = [](const QByteArray& bytes) {
    LoadedPicture loaded;
    const double mb = costOf([&] { loaded = readPicture(bytes); }).addedMb;
    EXPECT_EQ(loaded.status, PictureStatus::Ok);
    return mb;
  };
  const double pictureMb = 4000.0 * 3000 * 4 / (1024 * 1024);
  const double kept = addedMb(flatGif(4000, 3000, 4000, 3000, -1));
  const double restored = addedMb(flatGif(4000, 3000, 4000, 3000, 3));
  EXPECT_LT(kept, pictureMb * 1.25 + 8);
  EXPECT_GT(restored, kept + pictureMb * 0.75);
  EXPECT_LT(restored, pictureMb * 2.25 + 8);
  LoadedPicture refused;
  qint64 reserved = -1;
  const auto cost = costOf([&] { reserved = reservedBy([&] { refused = readPicture(flatGif(15811, 15811, 15811, 15811, 3)); }); });
  EXPECT_EQ(refused.status, PictureStatus::TooLarge);
  EXPECT_EQ(refused.size, QSize(15811, 15811));
  EXPECT_EQ(reserved, 0);
  EXPECT_LT(cost.addedMb, kRefusalMb);
}

// A restart marker out of turn, or turned into another marker, is a lost or damaged interval:
// the decoder warns and skips data or intervals. Such a JPEG is refused as cut, like one whose
// interval ends early.
TEST(PictureChecks, AJpegWhoseRestartMarkerIsOutOfTurnIsRefused) {
  const char* const samples[] = {"restart-rows.jpg", "restart-blocks-progressive.jpg",
                                 "restart-rows-grey-progressive.jpg"};
  const struct {
    const char* what;
    int change;  // added to the marker's number, 0x100 for a marker that is no restart
    uchar other = 0;
  } changes[] = {
      {"the next restart's number: an interval lost", 1},
      {"the one after", 2},
      {"the one before: an interval repeated", -1},
      {"four on", 4},
      {"a reserved marker", 0x100, 0x01},
      {"a comment marker", 0x100, 0xFE},
  };
  for (const char* name : samples) {
    const QByteArray whole = sample(name);
    const QImage picture = decodePicture(whole);
    ASSERT_FALSE(picture.isNull());
    // The third restart marker of the last scan.
    qsizetype at = whole.lastIndexOf("\xFF\xDA");
    for (int seen = 0; at >= 0 && seen < 3; ++at)
      if (uchar(whole[at]) == 0xFF && uchar(whole[at + 1]) >= 0xD0 && uchar(whole[at + 1]) <= 0xD7 && ++seen == 3) break;
    ASSERT_GT(at, 0) << name;
    for (const auto& c : changes) {
      SCOPED_TRACE(testing::Message() << name << ": " << c.what);
      QByteArray bytes = whole;
      bytes[at + 1] = char(c.change == 0x100 ? c.other : 0xD0 + ((uchar(whole[at + 1]) - 0xD0 + 8 + c.change) & 7));
      EXPECT_FALSE(decodesWhole(bytes, picture) && DecoderWarnings::seen.isEmpty());
      EXPECT_FALSE(jpegDataComplete(bytes));
      EXPECT_EQ(readPicture(bytes).status, PictureStatus::Incomplete);
    }
  }
}

// Four bytes of a progressive CMYK picture changed so that a refinement scan refines a new
// coefficient by more than a bit: the decoder warns of a bad code and reads on, a bit taken.
TEST(PictureChecks, AJpegRefiningANewCoefficientByMoreThanABitIsRefused) {
  QByteArray bytes = sample("progressive-cmyk.jpg");
  const QImage whole = decodePicture(bytes);
  ASSERT_FALSE(whole.isNull());
  for (const auto& [at, value] : {std::pair{1137, 59}, {1598, 101}, {4834, 234}, {5782, 211}}) bytes[at] = char(value);
  EXPECT_FALSE(decodesWhole(bytes, whole));
  EXPECT_TRUE(DecoderWarnings::seen.join(' ').contains("bad Huffman code")) << DecoderWarnings::seen.join('\n').toStdString();
  EXPECT_FALSE(jpegDataComplete(bytes));
  EXPECT_EQ(readPicture(bytes).status, PictureStatus::Incomplete);
}

// Arithmetic coding gives no sign of where its data end: its decoder reads zeros past a cut
// without a word (the picture turns to smears), and its encoder leaves out the zeros that end
// the data. No camera, phone or browser writes it, so a JPEG coded so is not opened, whole or
// cut, though the decoder reads it.
TEST(PictureChecks, AnArithmeticCodedJpegIsNotOpened) {
  for (const char* name : {"arithmetic.jpg", "arithmetic-progressive.jpg"}) {
    SCOPED_TRACE(name);
    const QByteArray whole = sample(name);
    ASSERT_FALSE(QImage::fromData(whole).isNull());
    for (const QByteArray& bytes : {whole, whole.left(whole.size() * 6 / 10), whole.left(whole.size() * 6 / 10) + "\xFF\xD9"}) {
      EXPECT_EQ(judgeJpegScans(bytes), JpegScans::Arithmetic);
      EXPECT_FALSE(jpegDataComplete(bytes));
      const LoadedPicture loaded = readPicture(bytes);
      EXPECT_EQ(loaded.status, PictureStatus::Unreadable);
      EXPECT_TRUE(loaded.image.isNull());
      // Whole or not, what is so is its coding, not damage.
      EXPECT_EQ(refusalReason(loaded), "it is a JPEG coded arithmetically, a coding the program does not read");
    }
  }
}
