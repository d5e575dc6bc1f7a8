#pragma once
// Small pictures, files and a photo table for the photo and document tests.
#include "photostore/PictureCodec.h"
#include "platform/Database.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <memory>

namespace phototest {

inline QImage solid(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// A JPEG whose bytes end in a marker after the picture: a re-encoded copy loses it.
inline QByteArray markedJpeg(QColor colour, const QByteArray& marker = "UNTOUCHED", int w = 64, int h = 48) {
  return photostore::encodeJpeg(solid(w, h, colour)) + marker;
}

// A PNG of fine grain around one colour, large enough (over 128 KiB) to be left in its row
// when loaded.
inline QByteArray grainyPng(QColor colour, int w = 600, int h = 450) {
  QImage image(w, h, QImage::Format_RGB32);
  unsigned seed = static_cast<unsigned>(colour.rgb());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int grain = static_cast<int>((seed >> 16) % 9) - 4;
      image.setPixel(x, y, qRgb(qBound(0, colour.red() + grain, 255), qBound(0, colour.green() + grain, 255),
                                qBound(0, colour.blue() + grain, 255)));
    }
  return photostore::encodePng(image);
}

// A PNG whose header reads (it gives a size) but whose picture data is cut off, as a
// damaged row would be: only decoding it shows that it holds no picture.
inline QByteArray brokenPng(int w = 300, int h = 200) {
  const QByteArray whole = photostore::encodePng(solid(w, h, Qt::magenta));
  const qsizetype data = whole.indexOf("IDAT");
  return data < 0 ? QByteArray() : whole.left(data + 4 + 6);
}

// A picture whose JPEG does not shrink below its side squared.
inline QImage noisePicture(int side) {
  QImage noise(side, side, QImage::Format_RGB32);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) % 256));
  return noise;
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The colour in the middle of a decoded picture, near enough for JPEG.
inline bool looksLike(const QImage& image, QColor colour) {
  if (image.isNull()) return false;
  const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
  return qAbs(c.red() - colour.red()) < 16 && qAbs(c.green() - colour.green()) < 16 &&
         qAbs(c.blue() - colour.blue()) < 16;
}

// A fresh database holding the photo table as the schema makes it.
inline std::unique_ptr<platform::Database> photoDatabase(const QString& folder) {
  auto db = std::make_unique<platform::Database>(QDir(folder).filePath(QStringLiteral("stowbook.sqlite")));
  if (!db->create()) return nullptr;
  db->execute(QStringLiteral(
      "CREATE TABLE tblAssetImages (iAssetID INTEGER, cFilename TEXT, iSize INTEGER, iPos INTEGER, cImage BLOB);"
      "CREATE INDEX idx8_AssetID ON tblAssetImages (iAssetID)"));
  return db;
}

}  // namespace phototest
