#include "platform/Pictures.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

namespace platform {

void raisePictureSizeLimit() {
  // Qt refuses images above 256 MB of pixels by default; 48-megapixel photos exceed it.
  static const bool done = [] {
    if (QImageReader::allocationLimit() < 1024) QImageReader::setAllocationLimit(1024);
    return true;
  }();
  (void)done;
}

QImage openPicture(const QString& path) {
  raisePictureSizeLimit();
  if (path.isEmpty() || !QFileInfo(path).isFile()) return QImage();
  QImageReader reader(path);
  reader.setAutoTransform(true);
  QImage image = reader.read();
  return image;  // null on any failure
}

QImage decodePicture(const QByteArray& bytes) {
  raisePictureSizeLimit();
  if (bytes.isEmpty()) return QImage();
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  return reader.read();
}

namespace {
QByteArray encode(const QImage& image, const char* format) {
  if (image.isNull()) return QByteArray();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (!writer.write(image)) return QByteArray();
  return bytes;
}
}  // namespace

QByteArray encodeJpeg(const QImage& image) { return encode(image, "JPEG"); }
QByteArray encodePng(const QImage& image) { return encode(image, "PNG"); }

bool savePicture(const QImage& image, const QString& path, const char* format, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (image.isNull()) return fail(QStringLiteral("There is no picture to save."));
  if (path.isEmpty()) return fail(QStringLiteral("No file name given."));
  const QByteArray bytes = encode(image, format);
  if (bytes.isEmpty()) return fail(QStringLiteral("The picture could not be encoded."));
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return fail(f.errorString());
  if (f.write(bytes) != bytes.size()) {
    const QString why = f.errorString();
    f.cancelWriting();
    return fail(why);
  }
  if (!f.commit()) return fail(f.errorString());
  if (error) error->clear();
  return true;
}

}  // namespace platform
