#include "platform/Pictures.h"

#include "platform/SafeWrite.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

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

namespace {

bool startsLikeJpeg(const QByteArray& bytes) {
  return bytes.size() >= 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 && uchar(bytes[2]) == 0xFF;
}

// Whether decoding a picture of this size would pass the decoder's memory limit, counted
// at four bytes a pixel as for colour photos.
bool beyondAllocationLimit(const QSize& size) {
  const int limitMb = QImageReader::allocationLimit();
  if (limitMb <= 0 || !size.isValid()) return false;
  return qint64(size.width()) * qint64(size.height()) * 4 > qint64(limitMb) * 1024 * 1024;
}

}  // namespace

bool jpegDataComplete(const QByteArray& bytes) {
  const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
  const qsizetype n = bytes.size();
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
  qsizetype pos = 2;
  while (pos < n) {
    // To the next marker; stray bytes between segments are passed over as the decoder does.
    if (d[pos] != 0xFF) {
      ++pos;
      continue;
    }
    while (pos < n && d[pos] == 0xFF) ++pos;  // fill bytes
    if (pos >= n) return false;
    const uchar marker = d[pos++];
    if (marker == 0xD9) return true;  // end of image
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (pos + 2 > n) return false;
    const qsizetype length = (qsizetype(d[pos]) << 8) | d[pos + 1];
    if (length < 2 || pos + length > n) return false;
    pos += length;
    if (marker != 0xDA) continue;
    // Scan data runs to the next marker that is neither a stuffed zero nor a restart.
    while (pos < n) {
      if (d[pos] != 0xFF) {
        ++pos;
        continue;
      }
      if (pos + 1 >= n) return false;
      const uchar next = d[pos + 1];
      if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
        pos += 2;
        continue;
      }
      if (next == 0xFF) {
        ++pos;
        continue;
      }
      break;
    }
  }
  return false;
}

LoadedPicture loadPictureFile(const QString& path) {
  raisePictureSizeLimit();
  LoadedPicture out;
  if (path.isEmpty() || !QFileInfo(path).isFile()) return out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return out;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError || bytes.isEmpty()) return out;

  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  out.size = reader.size();
  QImage image = reader.read();
  if (image.isNull()) {
    out.status = beyondAllocationLimit(out.size) ? PictureStatus::TooLarge : PictureStatus::Unreadable;
    return out;
  }
  if (startsLikeJpeg(bytes) && !jpegDataComplete(bytes)) {
    out.status = PictureStatus::Incomplete;
    return out;
  }
  out.image = std::move(image);
  out.status = PictureStatus::Ok;
  return out;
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
  QString why;
  if (!writeWholeFile(path, bytes, &why)) return fail(why);
  if (error) error->clear();
  return true;
}

}  // namespace platform
