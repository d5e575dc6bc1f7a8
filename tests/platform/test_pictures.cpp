// Pictures refused from their header before any decoding (too large, data cut short) at
// every entry point, cheaply; whole pictures of any size under the limit still open.
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "photostore/PictureCodec.h"
#include "platform/HtmlView.h"
#include "platform/JpegEntropy.h"
#include "platform/Pictures.h"
#include "platform/TextFiles.h"
#include "support/ImageChecks.h"
#include "support/PictureFixtures.h"

using namespace platform;
using picturefixtures::costOf;
using picturefixtures::cutProgressiveJpeg;

namespace {

// Generous for a loaded two-core machine under the address sanitizer; decoding the cut
// 100-megapixel header whole takes seconds and over 600 MB even in a release build.
constexpr qint64 kRefusalMs = 1000;
constexpr double kRefusalMb = 100;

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
  };
  const QByteArray real = jpeg(gradient(600, 400));
  std::vector<Bad> bad = {
      {"the same 100 MP header closed by an end marker", cutProgressiveJpeg(8280, 12074, 210, true),
       PictureStatus::TooLarge, {8280, 12074}},
      {"a real picture cut at two thirds", real.left(real.size() * 2 / 3), PictureStatus::Incomplete, {600, 400}},
      {"300 MP header, beyond the limit", cutProgressiveJpeg(20000, 15000, 210, true), PictureStatus::TooLarge,
       {20000, 15000}},
      {"icon whose bitmap claims 15000 x 15000", picturefixtures::iconBomb(), PictureStatus::TooLarge, {15000, 15000}},
      {"PPM header of 15000 x 15000", "P6\n15000 15000\n255\n\x01\x02\x03", PictureStatus::TooLarge, {15000, 15000}},
      {"PBM header of 15000 x 15000", "P4\n15000 15000\n\x01\x02\x03", PictureStatus::TooLarge, {15000, 15000}},
      {"XBM header of 15000 x 15000",
       "#define b_width 15000\n#define b_height 15000\nstatic char b_bits[] = {0x00};\n", PictureStatus::TooLarge,
       {15000, 15000}},
      {"XPM header of 15000 x 15000",
       "/* XPM */\nstatic char *x[] = {\n\"15000 15000 1 1\",\n\"a c #ffffff\",\n\"aaaa\"};\n",
       PictureStatus::TooLarge, {15000, 15000}},
      {"GIF screen past the limit", picturefixtures::gifScreenBomb(65535, 65535), PictureStatus::TooLarge,
       {65535, 65535}},
      {"progressive JPEG of 25 MP and 10,000 scans", picturefixtures::manyScanJpeg(5000, 5000, 10000),
       PictureStatus::TooLarge, {5000, 5000}, true},
      {"the same without its end marker", picturefixtures::manyScanJpeg(5000, 5000, 10000, false),
       PictureStatus::TooLarge, {5000, 5000}, true},
      {"a real picture cut at 60%, its end marker put back", real.left(real.size() * 6 / 10) + "\xFF\xD9",
       PictureStatus::Incomplete, {600, 400}},
  };
  for (const picturefixtures::Bomb& b : picturefixtures::bombs()) bad.push_back({b.what, b.bytes, PictureStatus::TooLarge, b.canvas});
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
    const auto cost = costOf([&] { loaded = loadPictureFile(path); });
    EXPECT_EQ(loaded.status, c.status);
    EXPECT_EQ(loaded.size, c.size);
    EXPECT_TRUE(loaded.image.isNull());
    EXPECT_LT(cost.ms, kRefusalMs);
    EXPECT_LT(cost.addedMb, kRefusalMb);
    // The header alone tells all but a cut, which needs the data.
    const PictureStatus fromHeader = c.status == PictureStatus::Incomplete || c.byScans ? PictureStatus::Ok : c.status;
    EXPECT_EQ(readPictureHeaderFile(path).status, fromHeader);
    EXPECT_EQ(readPictureHeader(c.bytes, c.bytes.size()).status, fromHeader);
    EXPECT_EQ(photostore::storedPictureSize(c.bytes).isValid(), fromHeader == PictureStatus::Ok);
    for (const EntryPoint& e : entries) {
      SCOPED_TRACE(e.name);
      bool refused = false;
      const auto each = costOf([&] { refused = e.refuses(c.bytes, path); });
      EXPECT_TRUE(refused);
      EXPECT_LT(each.ms, kRefusalMs);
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

// The size limits follow the file: a small file may hold a large flat picture, a larger one
// a larger picture, never one absurd for its bytes.
TEST(PictureChecks, ThePixelsAPictureMayClaimGrowWithItsFile) {
  EXPECT_EQ(readPictureHeader(cutProgressiveJpeg(5000, 5000), 300).status, PictureStatus::Ok);  // 25 MP
  EXPECT_EQ(readPictureHeader(cutProgressiveJpeg(5000, 5001), 300).status, PictureStatus::TooLarge);
  EXPECT_EQ(readPictureHeader(cutProgressiveJpeg(8000, 6000), 48'000'000 / kMaxPixelsPerByte).status, PictureStatus::Ok);
  EXPECT_EQ(readPictureHeader(cutProgressiveJpeg(8000, 6000), 48'000'000 / kMaxPixelsPerByte - 1).status,
            PictureStatus::TooLarge);
  EXPECT_EQ(readPictureHeader(cutProgressiveJpeg(8000, 6000), -1).status, PictureStatus::Ok);  // length unknown
  // A GIF's screen counts, not its frame: it is what the decoder gives.
  const LoadedPicture screen = readPictureHeader(picturefixtures::gifScreenBomb(400, 300), 35);
  EXPECT_EQ(screen.status, PictureStatus::Ok);
  EXPECT_EQ(screen.size, QSize(400, 300));
  EXPECT_EQ(decodePicture(picturefixtures::gifScreenBomb(400, 300)).size(), QSize(400, 300));
}

// What the program encodes itself its own reader opens again, whatever the encoder: a flat
// scan above the free size compresses far below a byte for every 25 pixels, and is written
// so that its file vouches for its canvas, the picture unchanged. An ordinary picture is
// written as the encoder gives it.
TEST(PictureChecks, PicturesTheProgramEncodesPassItsOwnChecks) {
  QTemporaryDir dir;
  const QImage scan = picturefixtures::whitePageScan();
  // Grey for the lossless writers: a third of the bytes to encode and compare.
  const QImage grey = picturefixtures::whitePageScan(6000, 5000, QImage::Format_Grayscale8);
  const qint64 least = qint64(scan.width()) * scan.height() / kMaxPixelsPerByte;
  QByteArray plainJpeg;
  {
    QBuffer buffer(&plainJpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, "JPEG").write(scan));
  }
  ASSERT_LT(plainJpeg.size(), least) << "the scan no longer shows the fault";
  auto saved = [&](const QImage& picture, const char* format) {
    const QString path = dir.filePath(QString("scan.") + format);
    EXPECT_TRUE(savePicture(picture, path, format));
    return readBytes(path).value_or(QByteArray());
  };
  const struct {
    const char* what;
    QByteArray bytes;
    QImage picture;
    bool lossless;
  } written[] = {
      {"JPEG", encodeJpeg(scan), scan, false},
      {"PNG", encodePng(grey), grey, true},
      {"PNG of a photo row", photostore::encodePng(grey), grey, true},
      {"JPEG file", saved(scan, "JPEG"), scan, false},
      {"PNG file", saved(grey, "PNG"), grey, true},
  };
  for (const auto& w : written) {
    SCOPED_TRACE(w.what);
    EXPECT_GE(w.bytes.size(), least);
    // Filled to what the reader asks, not stored uncompressed many times over.
    EXPECT_LT(w.bytes.size(), 2 * least);
    const QString path = writeFile(dir, "again", w.bytes);
    EXPECT_EQ(readPictureHeaderFile(path).status, PictureStatus::Ok);
    const LoadedPicture back = readPicture(w.bytes);
    ASSERT_EQ(back.status, PictureStatus::Ok);
    EXPECT_EQ(back.image.size(), scan.size());
    if (w.lossless)
      EXPECT_TRUE(back.image.convertToFormat(w.picture.format()) == w.picture);
    else
      EXPECT_TRUE(jpegDataComplete(w.bytes));
  }
  // The JPEG is the encoder's, byte for byte, with comments before its first table.
  const qsizetype tables = plainJpeg.indexOf("\xFF\xDB");
  ASSERT_GT(tables, 0);
  EXPECT_TRUE(written[0].bytes.startsWith(plainJpeg.left(tables)));
  EXPECT_TRUE(written[0].bytes.endsWith(plainJpeg.mid(tables)));
  EXPECT_EQ(written[0].bytes.at(tables + 1), char(0xFE));

  // An ordinary photo gets nothing added.
  const QImage photo = gradient(800, 600);
  QByteArray direct;
  {
    QBuffer buffer(&direct);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, "JPEG").write(photo));
  }
  EXPECT_EQ(encodeJpeg(photo), direct);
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

// A JPEG that lacks only its end marker holds its whole picture, which the decoder gives
// in full: it opens everywhere, pixel for pixel as the whole file. Its data cut at 60% is
// refused everywhere, whatever the scan the cut falls in.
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
  const auto cost = costOf([&] {
    view.loadPage(page);
    view.show();
    QApplication::processEvents();
  });
  EXPECT_LT(cost.ms, 3 * kRefusalMs);
  EXPECT_LT(cost.addedMb, kRefusalMb);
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
    for (double share : {0.3, 0.6, 0.9}) cuts.push_back(qsizetype(p.whole.size() * share));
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

// The decoding work a JPEG's scans ask is bounded, counted before any of it is done: the most
// scans a script of the encoder's tools may give are taken, one pass more is not.
TEST(PictureChecks, AJpegsScansMayAskNoMoreWorkThanEncodersWrite) {
  const QByteArray most = picturefixtures::manyScanJpeg(640, 480, int(kMaxJpegScanPasses) - 1);
  const QImage image = decodePicture(most);
  EXPECT_EQ(image.size(), QSize(640, 480));
  EXPECT_TRUE(jpegDataComplete(most));
  const QByteArray beyond = picturefixtures::manyScanJpeg(640, 480, int(kMaxJpegScanPasses));
  EXPECT_EQ(readPicture(beyond).status, PictureStatus::TooLarge);
  EXPECT_FALSE(jpegDataComplete(beyond));
  // What encoders write: the standard progressive scripts, colour and grey.
  for (const QImage& real : {gradient(800, 600), gradient(800, 600).convertToFormat(QImage::Format_Grayscale8)})
    EXPECT_EQ(readPicture(jpeg(real, true)).status, PictureStatus::Ok);
}
