#include "platform/Pictures.h"

#include "platform/JpegEntropy.h"
#include "platform/SafeWrite.h"
#include "platform/TextFiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>

#include <cstring>
#include <limits>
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

// Whether a canvas of this many pixels, at this many bytes a pixel, passes the decoder's
// memory limit.
bool beyondAllocationLimit(qint64 pixels, int bytesPerPixel) {
  const int limitMb = QImageReader::allocationLimit();
  if (limitMb <= 0 || pixels <= 0) return false;
  return pixels > qint64(limitMb) * 1024 * 1024 / bytesPerPixel;
}

}  // namespace

bool jpegDataComplete(const QByteArray& bytes) { return judgeJpegScans(bytes) == JpegScans::Whole; }

namespace {

// Enough of a picture for its header: a JPEG's APP segments before its frame header, a
// GIF's extensions before its first frame, an icon's directory and first picture's header.
constexpr qsizetype kHeadBytes = 128 * 1024;

quint32 le16(const uchar* p) { return quint32(p[0]) | (quint32(p[1]) << 8); }
quint32 le32(const uchar* p) { return le16(p) | (le16(p + 2) << 16); }
quint32 be32(const uchar* p) { return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]; }

// A canvas as the decoder allocates it, in 64 bits: a header may claim more than an int holds.
struct Canvas {
  qint64 width = 0, height = 0;
  bool known() const { return width > 0 && height > 0; }
};

// Qt's GIF decoder allocates the logical screen, not the frame (which its size() reports);
// a screen of no width or height takes the first frame's extent.
Canvas gifCanvas(const QByteArray& bytes) {
  const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
  const qsizetype n = bytes.size();
  if (n < 13 || !bytes.startsWith("GIF8")) return {};
  qint64 width = le16(d + 6), height = le16(d + 8);
  qsizetype pos = 13;
  if (d[10] & 0x80) pos += 3 * (qsizetype(2) << (d[10] & 0x07));
  while (pos < n && d[pos] == '!') {
    pos += 2;
    while (pos < n && d[pos] != 0) pos += d[pos] + 1;
    ++pos;
  }
  if (pos + 9 < n && d[pos] == ',') {
    const qint64 left = le16(d + pos + 1), top = le16(d + pos + 3), w = le16(d + pos + 5), h = le16(d + pos + 7);
    if (width <= 0) width = left + w;
    if (height <= 0) height = top + h;
  }
  return {width, height};
}

// An icon's first picture, which is the one read: an embedded PNG's own size, or for a
// bitmap the directory's size where it gives one (0 stands for larger) and the bitmap
// header's otherwise, as Qt's icon decoder allocates it.
Canvas iconCanvas(const QByteArray& bytes) {
  const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
  const qsizetype n = bytes.size();
  if (n < 22) return {};
  const qint64 offset = le32(d + 18);
  if (offset + 24 <= n && std::memcmp(d + offset, "\x89PNG\r\n\x1a\n", 8) == 0)
    return {be32(d + offset + 16), be32(d + offset + 20)};
  if (offset + 12 > n) return {};
  const qint64 width = d[6] ? d[6] : qint64(le32(d + offset + 4));
  const qint64 height = d[7] ? d[7] : qint64(qint32(le32(d + offset + 8))) / 2;
  return {width, height};
}

// The fewest bytes a picture of this many pixels may take without being refused as absurd
// for its size.
qint64 leastBytesFor(qint64 pixels) { return pixels > kFreePicturePixels ? pixels / kMaxPixelsPerByte : 0; }

// What the header says, for the decoding that follows it.
struct Header {
  LoadedPicture checked;  // status Ok, Unreadable or TooLarge; size upright
  QSize stored;           // before the orientation tag turns it
  bool turned = false;
  QByteArray format;
};

// Reads the header through the reader and judges the canvas its decoder will allocate.
// bytes holds the first bytes of the picture (all of them, for formats other than PNG and
// JPEG), total the length of all of them, or -1 when unknown.
Header inspect(QImageReader& reader, const QByteArray& bytes, qint64 total) {
  Header h;
  h.format = reader.format();  // before the size: some handlers tell it only at the start
  const QSize reported = reader.size();
  h.turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
  Canvas canvas{reported.width(), reported.height()};
  if (h.format == "gif")
    canvas = gifCanvas(bytes);
  else if (h.format == "ico" || h.format == "cur")
    canvas = iconCanvas(bytes);
  // Nothing is decoded whose canvas is not known first.
  if (!canvas.known()) return h;
  const auto side = [](qint64 v) { return int(qMin<qint64>(v, std::numeric_limits<int>::max())); };
  h.stored = QSize(side(canvas.width), side(canvas.height));
  h.checked.size = h.turned ? h.stored.transposed() : h.stored;
  const qint64 pixels = canvas.width * canvas.height;
  // Every picture is drawn and stored at four bytes a pixel; some decode wider still.
  const QImage::Format decodedAs = reader.imageFormat();
  const int bytesPerPixel =
      qMax(4, decodedAs == QImage::Format_Invalid ? 4 : QImage::toPixelFormat(decodedAs).bitsPerPixel() / 8);
  const bool absurd = total >= 0 && total < leastBytesFor(pixels);
  const bool tooLarge = canvas.width > std::numeric_limits<int>::max() || canvas.height > std::numeric_limits<int>::max() ||
                        pixels > kMaxPicturePixels || beyondAllocationLimit(pixels, bytesPerPixel) || absurd;
  h.checked.status = tooLarge ? PictureStatus::TooLarge : PictureStatus::Ok;
  return h;
}

// The checks and the decoding from a device; whole holds all of the device's bytes when
// they are at hand, which a JPEG needs for its completeness check.
LoadedPicture decodeFrom(QIODevice& device, const QByteArray* whole, const DecodeSize& at, int quality) {
  raisePictureSizeLimit();
  QImageReader reader(&device);
  reader.setAutoTransform(true);
  if (quality >= 0) reader.setQuality(quality);
  const Header header = whole ? inspect(reader, *whole, whole->size())
                              : inspect(reader, device.peek(kHeadBytes), device.isSequential() ? -1 : device.size());
  LoadedPicture out = header.checked;
  // From the header alone: none of these is worth a decoder's allocation.
  if (out.status != PictureStatus::Ok) return out;
  out.status = PictureStatus::Unreadable;
  if (whole != nullptr && startsLikeJpeg(*whole)) {
    const JpegScans scans = judgeJpegScans(*whole);
    if (scans != JpegScans::Whole) {
      out.status = scans == JpegScans::Cut ? PictureStatus::Incomplete : PictureStatus::TooLarge;
      return out;
    }
  }
  const QSize stored = header.stored;
  if (at) {
    const QSize want = at(stored, header.turned, header.format);
    if (want.isValid() && !want.isEmpty() && (want.width() < stored.width() || want.height() < stored.height()))
      reader.setScaledSize(want);
  }
  QImage image = reader.read();
  if (image.isNull()) {
    // Refused by the decoder's memory limit, at the widest pixels it decodes to.
    if (beyondAllocationLimit(qint64(stored.width()) * stored.height(), 8)) out.status = PictureStatus::TooLarge;
    return out;
  }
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
  const QByteArray head = device.peek(8);
  if (head.isEmpty()) return {};
  // Only a PNG is decoded as it is read, its size being at a fixed place; the checks of the
  // other formats read their bytes whole (a JPEG's completeness, a GIF's first frame).
  if (!head.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) return readPicture(device.readAll(), at, quality);
  return decodeFrom(device, nullptr, at, quality);
}

LoadedPicture readPictureHeader(const QByteArray& head, qint64 totalBytes) {
  if (head.isEmpty()) return {};
  raisePictureSizeLimit();
  QBuffer buffer;
  buffer.setData(head);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  return inspect(reader, head, totalBytes).checked;
}

LoadedPicture readPictureHeaderFile(const QString& path) {
  QFile file(path);
  if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return {};
  const qint64 total = file.size();
  QByteArray head = file.read(kHeadBytes);
  LoadedPicture header = readPictureHeader(head, total);
  // A JPEG's frame header may follow more metadata than the head holds.
  if (header.status == PictureStatus::Unreadable && startsLikeJpeg(head) && total > head.size()) {
    head += file.readAll();
    header = readPictureHeader(head, total);
  }
  return header;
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

QByteArray write(const QImage& image, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (quality >= 0) writer.setQuality(quality);
  if (!writer.write(image)) return QByteArray();
  return bytes;
}

// How many bytes our own reader wants the encoded picture to have beyond its length; 0 when
// its header passes.
qint64 bytesShort(const QByteArray& bytes) {
  const QSize canvas = readPictureHeader(bytes, bytes.size()).size;
  if (!canvas.isValid()) return 0;
  return qMax<qint64>(0, leastBytesFor(qint64(canvas.width()) * canvas.height()) - bytes.size());
}

// Comment segments of filler, at least `missing` bytes of them, after the start marker and
// the application segments that must lead; decoders pass comments over.
QByteArray withJpegFiller(const QByteArray& jpeg, qint64 missing) {
  qsizetype at = 2;
  while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF && (uchar(jpeg[at + 1]) & 0xF0) == 0xE0)
    at += 2 + ((qsizetype(uchar(jpeg[at + 2])) << 8) | uchar(jpeg[at + 3]));
  if (at > jpeg.size()) at = 2;
  constexpr qint64 kMostData = 65533;  // a segment's length counts its own two bytes
  QByteArray filler;
  filler.reserve(qsizetype(missing + 4 * (missing / kMostData + 1)));
  while (missing > 0) {
    const qint64 data = qBound<qint64>(0, missing - 4, kMostData);
    filler += char(0xFF);
    filler += char(0xFE);
    filler += char((data + 2) >> 8);
    filler += char((data + 2) & 0xFF);
    filler += QByteArray(qsizetype(data), ' ');
    missing -= data + 4;
  }
  return jpeg.left(at) + filler + jpeg.mid(at);
}

// PNG's chunk checksum, the CRC-32 of ISO 3309, over a chunk's type and data.
quint32 pngChunkCrc(const QByteArray& typeAndData) {
  quint32 c = 0xFFFFFFFFu;
  for (const char ch : typeAndData) {
    c ^= uchar(ch);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// A private ancillary chunk of filler, at least `missing` bytes of it, just before the end
// chunk: after the picture data, so that reading the header never runs into it; decoders pass
// over chunks they do not know whose name marks them ancillary.
QByteArray withPngFiller(const QByteArray& png, qint64 missing) {
  static const QByteArray kEnd("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
  constexpr qint64 kChunkFrame = 12;  // length, type and checksum
  const qint64 data = qMax<qint64>(0, missing - kChunkFrame);
  if (!png.endsWith(kEnd) || data > 0x7FFFFFFF) return QByteArray();
  QByteArray typeAndData("fiLl");  // ancillary, private, safe to copy
  typeAndData += QByteArray(qsizetype(data), '\0');
  QByteArray chunk(4, Qt::Uninitialized);
  qToBigEndian(quint32(data), chunk.data());
  chunk += typeAndData;
  QByteArray crc(4, Qt::Uninitialized);
  qToBigEndian(pngChunkCrc(typeAndData), crc.data());
  chunk += crc;
  return png.left(png.size() - kEnd.size()) + chunk + kEnd;
}

QByteArray encode(const QImage& image, const char* format, int quality = -1) {
  if (image.isNull()) return QByteArray();
  const bool jpeg = qstricmp(format, "JPEG") == 0;
  QImage flat;
  // JPEG has no transparency: its encoder would keep the colour under it, black mostly.
  // The picture goes on the white it is shown on.
  if (image.hasAlphaChannel() && jpeg) {
    flat = QImage(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter(&flat).drawImage(0, 0, image);
  }
  const QImage& picture = flat.isNull() ? image : flat;
  QByteArray bytes = write(picture, format, quality);
  if (bytes.isEmpty()) return bytes;
  // A flat picture above the free size can compress below what our reader takes for a
  // canvas that size: the file is made to vouch for it, the picture left as it is.
  if (qint64(picture.width()) * picture.height() <= kFreePicturePixels) return bytes;
  const qint64 missing = bytesShort(bytes);
  if (missing == 0) return bytes;
  if (jpeg)
    bytes = withJpegFiller(bytes, missing);
  else if (qstricmp(format, "PNG") == 0)
    bytes = withPngFiller(bytes, missing);
  return bytesShort(bytes) == 0 ? bytes : QByteArray();
}

}  // namespace

QByteArray encodeJpeg(const QImage& image) { return encode(image, "JPEG"); }
QByteArray encodePng(const QImage& image, int quality) { return encode(image, "PNG", quality); }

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
