#include "platform/Pictures.h"

#include "platform/SafeWrite.h"
#include "platform/TextFiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

void raisePictureSizeLimit() {
  // Qt counts its limit in MiB of decoded picture at four bytes a pixel; its default (256)
  // would refuse pictures above 64 megapixels that the stated limit takes.
  static const bool done = [] {
    const int needed = int((kMaxPicturePixels * 4 + 1024 * 1024 - 1) / (1024 * 1024));
    if (QImageReader::allocationLimit() < needed) QImageReader::setAllocationLimit(needed);
    return true;
  }();
  (void)done;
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

// What a JPEG's frame header says about the blocks its scans must cover.
struct JpegFrame {
  bool seen = false;
  bool huffman = true;  // arithmetic coding can spend less than a bit on a block
  int width = 0, height = 0;
  int hMax = 1, vMax = 1;
  std::vector<std::pair<int, int>> sampling;  // per component

  void read(uchar marker, const uchar* p, qsizetype length) {
    if (length < 8) return;
    const int count = p[7];
    if (length < 8 + 3 * count || count == 0) return;
    seen = true;
    huffman = (marker & 0x08) == 0;
    height = (p[3] << 8) | p[4];
    width = (p[5] << 8) | p[6];
    sampling.clear();
    for (int c = 0; c < count; ++c) {
      const int h = qMax(1, p[8 + 3 * c + 1] >> 4), v = qMax(1, p[8 + 3 * c + 1] & 0x0F);
      sampling.emplace_back(h, v);
      hMax = qMax(hMax, h);
      vMax = qMax(vMax, v);
    }
  }

  // Every block has its DC value coded in some scan, in at least one bit of a Huffman code;
  // scans shorter than that leave the rest of the picture to the decoder's grey.
  bool coveredBy(qint64 scanBytes) const {
    if (!seen || !huffman || width == 0 || height == 0) return true;
    qint64 most = 0;
    for (const auto& [h, v] : sampling) {
      const qint64 across = (qint64(width) * h + hMax - 1) / hMax, down = (qint64(height) * v + vMax - 1) / vMax;
      most = qMax(most, ((across + 7) / 8) * ((down + 7) / 8));
    }
    return scanBytes * 8 >= most;
  }
};

bool isFrameMarker(uchar marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

bool jpegDataComplete(const QByteArray& bytes) {
  const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
  const qsizetype n = bytes.size();
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
  JpegFrame frame;
  qint64 scanBytes = 0;
  // The next 0xFF at or after pos, or n.
  auto nextFF = [&](qsizetype pos) {
    const void* at = pos < n ? std::memchr(d + pos, 0xFF, size_t(n - pos)) : nullptr;
    return at ? static_cast<const uchar*>(at) - d : n;
  };
  qsizetype pos = 2;
  while (pos < n) {
    // To the next marker; stray bytes between segments are passed over as the decoder does.
    pos = nextFF(pos);
    while (pos < n && d[pos] == 0xFF) ++pos;  // fill bytes
    if (pos >= n) return false;
    const uchar marker = d[pos++];
    if (marker == 0xD9) return frame.coveredBy(scanBytes);  // end of image
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (pos + 2 > n) return false;
    const qsizetype length = (qsizetype(d[pos]) << 8) | d[pos + 1];
    if (length < 2 || pos + length > n) return false;
    if (isFrameMarker(marker)) frame.read(marker, d + pos, length);
    pos += length;
    if (marker != 0xDA) continue;
    // Scan data runs to the next marker that is neither a stuffed zero nor a restart.
    const qsizetype start = pos;
    while (true) {
      pos = nextFF(pos);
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
    scanBytes += pos - start;
  }
  return false;
}

namespace {

// The checks and the decoding from a device; whole holds all of the device's bytes when
// they are at hand, which a JPEG needs for its completeness check.
LoadedPicture decodeFrom(QIODevice& device, const QByteArray* whole, const DecodeSize& at, int quality) {
  raisePictureSizeLimit();
  LoadedPicture out;
  QImageReader reader(&device);
  reader.setAutoTransform(true);
  if (quality >= 0) reader.setQuality(quality);
  const QSize stored = reader.size();
  const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
  const bool jpeg = whole != nullptr && startsLikeJpeg(*whole);
  if (stored.isValid()) {
    out.size = turned ? stored.transposed() : stored;
    // From the header alone: neither of these is worth a decoder's allocation.
    if (qint64(stored.width()) * stored.height() > kMaxPicturePixels) {
      out.status = PictureStatus::TooLarge;
      return out;
    }
    if (jpeg && !jpegDataComplete(*whole)) {
      out.status = PictureStatus::Incomplete;
      return out;
    }
    if (at) {
      const QSize want = at(stored, turned, reader.format());
      if (want.isValid() && !want.isEmpty() && (want.width() < stored.width() || want.height() < stored.height()))
        reader.setScaledSize(want);
    }
  }
  QImage image = reader.read();
  if (image.isNull()) {
    out.status = beyondAllocationLimit(out.size) ? PictureStatus::TooLarge : PictureStatus::Unreadable;
    return out;
  }
  // Bytes no header sizes (none of the formats used) are checked after all.
  if (!stored.isValid() && jpeg && !jpegDataComplete(*whole)) {
    out.status = PictureStatus::Incomplete;
    return out;
  }
  if (!out.size.isValid()) out.size = image.size();
  out.image = std::move(image);
  out.status = PictureStatus::Ok;
  return out;
}

}  // namespace

LoadedPicture readPicture(const QByteArray& bytes, const DecodeSize& at, int quality) {
  if (bytes.isEmpty()) return {};
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return decodeFrom(buffer, &bytes, at, quality);
}

LoadedPicture readPicture(QIODevice& device, const DecodeSize& at, int quality) {
  const QByteArray head = device.peek(3);
  if (head.isEmpty()) return {};
  // A JPEG is checked whole before it is decoded; it is read into memory for that.
  if (startsLikeJpeg(head)) return readPicture(device.readAll(), at, quality);
  return decodeFrom(device, nullptr, at, quality);
}

LoadedPicture loadPictureFile(const QString& path) {
  if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
  const std::optional<QByteArray> bytes = readBytes(path);
  if (!bytes) return {};
  return readPicture(*bytes);
}

QImage openPicture(const QString& path) { return loadPictureFile(path).image; }

QImage decodePicture(const QByteArray& bytes) { return readPicture(bytes).image; }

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
