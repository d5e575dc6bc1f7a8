// Pictures refused from their header before any decoding (too large, data cut short) at
// every entry point, cheaply; whole pictures of any size under the limit still open.
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include "photostore/PictureCodec.h"
#include "platform/HtmlView.h"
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

TEST(PictureChecks, CutAndOversizedPicturesAreRefusedCheaplyAtEveryEntryPoint) {
  QTemporaryDir dir;
  struct Bad {
    const char* what;
    QByteArray bytes;
    PictureStatus status;
  };
  const QByteArray real = jpeg(gradient(600, 400));
  const Bad bad[] = {
      {"100 MP progressive header cut at 200 bytes", cutProgressiveJpeg(8280, 12074), PictureStatus::Incomplete},
      {"the same closed by an end marker", cutProgressiveJpeg(8280, 12074, 210, true), PictureStatus::Incomplete},
      {"a real picture cut at two thirds", real.left(real.size() * 2 / 3), PictureStatus::Incomplete},
      {"300 MP header, beyond the limit", cutProgressiveJpeg(20000, 15000, 210, true), PictureStatus::TooLarge},
  };
  struct EntryPoint {
    const char* name;
    std::function<bool(const QByteArray&, const QString& path)> refuses;
  };
  const EntryPoint entries[] = {
      {"decodePicture", [](const QByteArray& b, const QString&) { return decodePicture(b).isNull(); }},
      {"openPicture", [](const QByteArray&, const QString& p) { return openPicture(p).isNull(); }},
      {"photostore::decodePreview",
       [](const QByteArray& b, const QString&) {
         QSize full(1, 1);
         return photostore::decodePreview(b, 1000, &full).isNull() && !full.isValid();
       }},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.what);
    const QString path = writeFile(dir, QStringLiteral("bad.jpg"), c.bytes);
    LoadedPicture loaded;
    const auto cost = costOf([&] { loaded = loadPictureFile(path); });
    EXPECT_EQ(loaded.status, c.status);
    EXPECT_TRUE(loaded.image.isNull());
    EXPECT_LT(cost.ms, kRefusalMs);
    EXPECT_LT(cost.addedMb, kRefusalMb);
    for (const EntryPoint& e : entries) {
      SCOPED_TRACE(e.name);
      bool refused = false;
      const auto each = costOf([&] { refused = e.refuses(c.bytes, path); });
      EXPECT_TRUE(refused);
      EXPECT_LT(each.ms, kRefusalMs);
      EXPECT_LT(each.addedMb, kRefusalMb);
    }
  }
  // The size the message names is read from the header.
  EXPECT_EQ(readPicture(cutProgressiveJpeg(20000, 15000)).size, QSize(20000, 15000));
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
