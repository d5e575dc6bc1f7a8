#include "platform/pictures/Pictures.h"

#include "platform/ByteOrder.h"
#include "platform/pictures/DecodeBudget.h"
#include "platform/pictures/GifCodes.h"
#include "platform/pictures/JpegEntropy.h"
#include "platform/pictures/JpegFrame.h"
#include "platform/pictures/JpegReduced.h"
#include "platform/pictures/Orientation.h"
#include "platform/pictures/PngKey.h"
#include "platform/pictures/ReducedPicture.h"
#include "platform/SafeWrite.h"
#include "platform/TextFiles.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

qint64 mostPixelsPerByte(const QByteArray& format) {
  if (format == "jpeg" || format == "jpg") return kJpegMostPixelsPerByte;
  if (format == "png") return 8 * kDeflateMostBytesPerByte;
  if (format == "gif") return kGifPixelsPerByte;
  if (format == "bmp" || format == "dib") return kBmpPixelsPerByte;
  return kOtherPixelsPerByte;
}

qint64 leastJpegFileBytes(const QByteArray& head) { return readJpegFrame(head).leastBytes; }

qint64 leastPngFileBytes(const QByteArray& header) {
  if (header.size() < 13) return 0;
  const auto* d = reinterpret_cast<const uchar*>(header.constData());
  const qint64 width = be32(d), height = be32(d + 4);
  int channels = 0;
  switch (d[9]) {
    case 0: case 3: channels = 1; break;  // grey, palette
    case 4: channels = 2; break;          // grey and alpha
    case 2: channels = 3; break;          // colour
    case 6: channels = 4; break;          // colour and alpha
    default: return 0;                    // the decoder refuses it
  }
  const qint64 bits = qint64(channels) * d[8];
  // Each pass of an interlaced picture (Adam7) is filtered as a picture of its own.
  struct Pass { int x0, y0, dx, dy; };
  static constexpr Pass kWhole[] = {{0, 0, 1, 1}};
  static constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  qint64 raw = 0;
  auto add = [&](const Pass& p) {
    const qint64 w = width > p.x0 ? (width - p.x0 + p.dx - 1) / p.dx : 0;
    const qint64 h = height > p.y0 ? (height - p.y0 + p.dy - 1) / p.dy : 0;
    if (w > 0 && h > 0) raw += h * (1 + (w * bits + 7) / 8);
  };
  if (d[12] == 1)
    for (const Pass& p : kAdam7) add(p);
  else
    add(kWhole[0]);
  return raw / kDeflateMostBytesPerByte;
}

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

bool isJpegFormat(const QByteArray& format) { return format == "jpeg" || format == "jpg"; }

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

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// A canvas as the decoder allocates it, in 64 bits: a header may claim more than an int holds.
struct Canvas {
  qint64 width = 0, height = 0;
  qint64 besides = 0;  // pixels of a second picture the decoder holds while it decodes
  bool known() const { return width > 0 && height > 0; }
};

// Qt's GIF decoder allocates the logical screen, not the frame (which its size() reports);
// a screen of no width or height takes the first frame's extent. A frame to be restored to
// the picture before it when the next one comes (disposal 3) makes it copy that area of the
// screen aside as it begins the frame, at four bytes a pixel too: a flat frame over a screen of
// 15811 x 15811 held 1.9 GB. Only the first frame is decoded; a graphic control block too short
// to give its disposal is taken to ask for this one.
Canvas gifCanvas(const QByteArray& bytes) {
  const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
  const qsizetype n = bytes.size();
  if (n < 13 || !bytes.startsWith("GIF8")) return {};
  qint64 width = le16(d + 6), height = le16(d + 8);
  qsizetype pos = 13;
  if (d[10] & 0x80) pos += 3 * (qsizetype(2) << (d[10] & 0x07));
  bool restores = false;
  while (pos < n && d[pos] == '!') {
    const uchar label = pos + 1 < n ? d[pos + 1] : 0;
    pos += 2;
    // The decoder takes a graphic control or application extension's first block whatever its
    // length, none too, and then the blocks after it.
    if ((label == 0xF9 || label == 0xFF) && pos < n) {
      if (label == 0xF9) restores = d[pos] < 1 || (pos + 1 < n && ((d[pos + 1] >> 2) & 0x07) == 3);
      pos += d[pos] + 1;
    }
    while (pos < n && d[pos] != 0) pos += d[pos] + 1;
    ++pos;
  }
  Canvas canvas{width, height};
  if (pos + 9 < n && d[pos] == ',') {
    const qint64 left = le16(d + pos + 1), top = le16(d + pos + 3), w = le16(d + pos + 5), h = le16(d + pos + 7);
    if (width <= 0) canvas.width = left + w;
    if (height <= 0) canvas.height = top + h;
    // The frame's area within the screen, as the decoder clips it.
    if (restores && canvas.known()) {
      const qint64 right = qMax<qint64>(0, qMin(left + w, canvas.width) - 1);
      const qint64 bottom = qMax<qint64>(0, qMin(top + h, canvas.height) - 1);
      const qint64 across = qMin(canvas.width - 1, right) - qMin(canvas.width - 1, left) + 1;
      const qint64 down = qMin(canvas.height - 1, bottom) - qMin(canvas.height - 1, top) + 1;
      canvas.besides = qMax<qint64>(across, 0) * qMax<qint64>(down, 0);
    }
  }
  return canvas;
}

// An icon's first picture, which is the one read: an embedded PNG's own size, or for a
// bitmap the directory's size where it gives one (0 stands for larger) and the bitmap
// header's otherwise, as Qt's icon decoder allocates it.
Canvas iconCanvas(const QByteArray& bytes) {
  const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
  const qsizetype n = bytes.size();
  if (n < 22) return {};
  const qint64 offset = le32(d + 18);
  if (offset + 24 <= n && std::memcmp(d + offset, kPngSignature, 8) == 0)
    return {be32(d + offset + 16), be32(d + offset + 20)};
  if (offset + 12 > n) return {};
  const qint64 width = d[6] ? d[6] : qint64(le32(d + offset + 4));
  const qint64 height = d[7] ? d[7] : qint64(qint32(le32(d + offset + 8))) / 2;
  return {width, height};
}

bool startsLikePng(const QByteArray& bytes) { return bytes.startsWith(QByteArray(kPngSignature, 8)); }

// The fewest bytes a picture of this many pixels may take without being refused as absurd
// for its size; for a PNG, what its header's rows deflate to at the most (bytes from its
// signature on), for a JPEG what its frame's blocks code to at the least.
qint64 leastBytesFor(qint64 pixels, const QByteArray& format, const QByteArray& bytes) {
  if (pixels <= kFreePicturePixels) return 0;
  if (format == "png") return startsLikePng(bytes) && bytes.size() >= 29 ? leastPngFileBytes(bytes.mid(16, 13)) : 0;
  if (isJpegFormat(format)) return leastJpegFileBytes(bytes);
  return pixels / mostPixelsPerByte(format);
}

// Where the PNG the decoder reads begins in these bytes: at 0 for a PNG, at its first
// picture's offset for an icon whose first picture is a PNG (the icon decoder hands the rest
// of the file from there to the PNG decoder); -1 for none, or none within the bytes at hand.
qint64 pngStart(const QByteArray& bytes) {
  if (startsLikePng(bytes)) return 0;
  const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
  if (bytes.size() < 22 || le16(d) != 0 || (le16(d + 2) != 1 && le16(d + 2) != 2) || le16(d + 4) == 0) return -1;
  const qint64 offset = le32(d + 18);
  return offset >= 22 && offset + 8 <= bytes.size() && std::memcmp(d + offset, kPngSignature, 8) == 0 ? offset : -1;
}

// The chunks of a PNG the decoder is given: the critical ones (a capital first letter: the
// header, palette, picture data and end, and any it does not know, which it refuses), and the
// few ancillary ones it makes the picture of: transparency (but for a 16-bit colour picture's
// key, which walkPng holds back for PngKey), the colour space (gamma,
// primaries, sRGB, and the first ICC profile, the only one it reads) and resolution and
// offset. Texts are never given: the decoder inflates each whole (up to 8 MB from a few KB)
// and keeps it with the picture, which a writer would then store again. Measured: 804
// pictures (a PNG test suite, the same through optimisers and an image tool that add text,
// bitmaps, icons and PNGs of installed programs) decode to the same pixels and colour space
// as the decoder gives of the whole file. 124 text chunks of 8 MB in 960 KB took 43 s and
// 4.8 GB, and 124 ICC profiles of 8 MB 2.8 s; now the texts take 20-60 ms and 2 MB, the one
// profile read 0.1 s and 18 MB, even in a debugging build with the address checker.
bool pngChunkGiven(const uchar* type, bool* profileSeen) {
  if ((type[0] & 0x20) == 0) return true;
  for (const char* kept : {"tRNS", "gAMA", "cHRM", "sRGB", "pHYs", "oFFs"})
    if (std::memcmp(type, kept, 4) == 0) return true;
  if (std::memcmp(type, "iCCP", 4) != 0 || *profileSeen) return false;
  *profileSeen = true;
  return true;
}

// Stretches of a source's bytes, in its offsets, that make up what the decoder reads.
struct Span {
  qint64 from = 0, length = 0;
};

struct PngWalk {
  bool fits = true;         // no chunk claims more than the file holds
  std::vector<Span> given;  // the signature and the chunks the decoder is given, in order
  std::optional<PngColourKey> key;  // a 16-bit colour picture's key, held back from the decoder

  void give(qint64 from, qint64 length) {
    if (length <= 0) return;
    if (!given.empty() && given.back().from + given.back().length == from)
      given.back().length += length;
    else
      given.push_back({from, length});
  }
};

// Walks the chunks of a PNG that starts at `start` in a source through `chunkAt` (the bytes
// at an offset, as many as asked or fewer where the bytes end). `have` is where the
// bytes at hand end, `total` where the whole source ends (-1 when unknown: then the header's
// chunks, before the picture data, must lie within what is at hand). It tells whether any
// chunk claims more than the file holds: the decoder allocates a chunk's claimed length
// before reading it, in reading the header too when the chunk comes before the picture data;
// only the picture data (IDAT) it reads as it goes, so a PNG cut in its data is left to the
// decoding to find. Nothing after the end chunk is given: tools append bytes there.
template <typename ChunkAt>
PngWalk walkPng(const ChunkAt& chunkAt, qint64 start, qint64 have, qint64 total) {
  PngWalk walk;
  walk.give(start, qMin<qint64>(8, have - start));
  bool profileSeen = false, keyed = false, dataSeen = false;
  qint64 pos = start + 8;
  while (true) {
    const QByteArray head = chunkAt(pos, 8);
    if (head.size() < 8) {  // the end of the bytes at hand; a part of a chunk head is the decoder's to find short
      walk.give(pos, head.size());
      return walk;
    }
    const auto* d = reinterpret_cast<const uchar*>(head.constData());
    const qint64 length = be32(d);
    const qint64 end = pos + 12 + length;
    const bool data = std::memcmp(d + 4, "IDAT", 4) == 0;
    if (total < 0 && data && length <= 0x7FFFFFFF) {  // the header is read; the rest is the decoder's
      walk.give(pos, have - pos);
      return walk;
    }
    if (length > 0x7FFFFFFF || (end > (total < 0 ? have : total) && !data)) {
      walk.fits = false;
      return walk;
    }
    if (std::memcmp(d + 4, "IHDR", 4) == 0) keyed = pngKeyHeldBack(chunkAt(pos + 8, 13));
    // The decoder takes the first tRNS of a right length before the picture data.
    if (keyed && std::memcmp(d + 4, "tRNS", 4) == 0) {
      if (!walk.key && !dataSeen) walk.key = pngColourKey(chunkAt(pos + 8, qMin<qint64>(length, 7)));
    } else if (pngChunkGiven(d + 4, &profileSeen)) {
      walk.give(pos, qMin(end, have) - pos);
    }
    dataSeen = dataSeen || data;
    if (std::memcmp(d + 4, "IEND", 4) == 0) return walk;
    pos = end;
  }
}

PngWalk walkPng(const QByteArray& bytes, qint64 start, qint64 total) {
  return walkPng(
      [&](qint64 pos, qint64 count) {
        return pos < bytes.size() ? bytes.mid(qsizetype(pos), qsizetype(count)) : QByteArray();
      },
      start, bytes.size(), total);
}

// The same over a device that can seek, from its place, read chunk head by chunk head; its
// place is kept.
PngWalk walkPng(QIODevice& device) {
  const qint64 origin = device.pos(), total = device.size() - origin;
  PngWalk walk = walkPng(
      [&](qint64 pos, qint64 count) { return device.seek(origin + pos) ? device.read(count) : QByteArray(); }, 0,
      total, total);
  device.seek(origin);
  return walk;
}

// The bytes of a source the decoder reads, spans of it end to end, read from the source as
// the decoder goes: a PNG row of a database is not held whole for this.
class SplicedDevice : public QIODevice {
 public:
  SplicedDevice(QIODevice& source, qint64 origin, std::vector<Span> spans)
      : source_(source), origin_(origin), spans_(std::move(spans)) {
    starts_.reserve(spans_.size());
    for (const Span& s : spans_) {
      starts_.push_back(size_);
      size_ += s.length;
    }
    // Unbuffered, as QBuffer is: pos() in readData is where to read from.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return false; }
  qint64 size() const override { return size_; }

 protected:
  qint64 readData(char* data, qint64 max) override {
    qint64 at = pos(), done = 0;
    auto k = size_t(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin());
    if (k == 0) return 0;
    for (--k; done < max && k < spans_.size(); ++k) {
      const qint64 into = at - starts_[k];
      const qint64 want = qMin(max - done, spans_[k].length - into);
      if (!source_.seek(origin_ + spans_[k].from + into)) break;
      const qint64 got = source_.read(data + done, want);
      if (got <= 0) break;
      done += got;
      at += got;
      if (got < want) break;
    }
    return done;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QIODevice& source_;
  qint64 origin_ = 0;
  std::vector<Span> spans_;
  std::vector<qint64> starts_;
  qint64 size_ = 0;
};

// What the decoder reads of a source: a PNG (or an icon's PNG) without the chunks it is not
// given, or the source itself. `fits` is false for a PNG a chunk of which claims more than
// the file holds, which is refused before any decoder sees it.
struct DecoderInput {
  bool fits = true;
  std::optional<PngColourKey> key;  // applied to the decoded picture
  std::optional<SplicedDevice> spliced;
  QBuffer icon;  // an icon, its PNG without those chunks
  QIODevice* device = nullptr;
};

// From bytes at hand (the whole picture, or its head when total is larger), read through
// `source`, a device over them.
void prepareInput(DecoderInput& in, QIODevice& source, const QByteArray& bytes, qint64 total) {
  in.device = &source;
  const qint64 start = pngStart(bytes);
  if (start < 0) return;
  PngWalk walk = walkPng(bytes, start, total);
  in.fits = walk.fits;
  in.key = walk.key;
  if (!walk.fits) return;
  if (start == 0) {
    in.spliced.emplace(source, source.pos(), std::move(walk.given));
    in.device = &*in.spliced;
    return;
  }
  // An icon: its directory as it is but for the first picture's length, which the icon
  // decoder reads no less of, and takes for no icon below 40 (a bitmap's header).
  QByteArray icon = bytes.left(qsizetype(start));
  for (const Span& s : walk.given) icon += bytes.mid(qsizetype(s.from), qsizetype(s.length));
  const quint32 length = qFromLittleEndian<quint32>(icon.constData() + 14);
  if (length >= 40) qToLittleEndian<quint32>(qMax<quint32>(quint32(icon.size() - start), 40), icon.data() + 14);
  in.icon.setData(icon);
  in.icon.open(QIODevice::ReadOnly);
  in.device = &in.icon;
}

// From a PNG device read as the decoder goes.
void prepareInput(DecoderInput& in, QIODevice& source) {
  PngWalk walk = walkPng(source);
  in.device = &source;
  in.fits = walk.fits;
  in.key = walk.key;
  if (!walk.fits) return;
  in.spliced.emplace(source, source.pos(), std::move(walk.given));
  in.device = &*in.spliced;
}

// Qt's XBM reader, asked whether bytes are an XBM (Qt asks it of every file no reader before
// it claims), decodes the whole picture to answer: it allocates and clears the canvas its two
// #define lines give, up to 32767 x 32767 (128 MB), and does so twice before the reader tells
// a size. A header of 76 bytes claiming 15000 x 15000 cost 0.8-1.6 s under the address
// checker. The header is read here as that reader reads it (a first line beginning with '#',
// within 4 KB of lines shorter than 299 bytes, then "#define name number" on it and the line
// after it), and the reader is named: it then reads only those two lines for the size, which
// the checks judge before any canvas is allocated. Bytes another reader claims first (by their
// signature) are left to Qt's own choice.
bool looksLikeXbm(const QByteArray& bytes) {
  if (bytes.isEmpty()) return false;
  const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
  const qsizetype n = bytes.size();
  if (d[0] == 0xFF || d[0] == 0x89 || d[0] == 0 || bytes.startsWith("GIF8") || bytes.startsWith("BM") ||
      (n >= 2 && d[0] == 'P' && d[1] >= '1' && d[1] <= '7'))
    return false;
  constexpr qsizetype kLine = 300, kMostHeader = 4096;
  // A line as Qt's reader reads it: at most kLine - 1 bytes, up to and with its newline.
  auto lineAt = [&](qsizetype from) {
    const qsizetype end = bytes.indexOf('\n', from);
    const qsizetype length = qMin(end < 0 ? n - from : end + 1 - from, kLine - 1);
    return bytes.mid(from, length);
  };
  // "#define name number": the number, the line's last byte (its newline) left out; 0 for none.
  auto defined = [](const QByteArray& line) -> qint64 {
    const QByteArray text = line.left(line.size() - 1);
    if (!text.startsWith("#define")) return 0;
    qsizetype i = 7;
    auto skip = [&](auto&& in) {
      while (i < text.size() && in(uchar(text[i]))) ++i;
    };
    skip([](uchar c) { return c == ' ' || c == '\t'; });
    skip([](uchar c) { return std::isalnum(c) || c == '_' || c == '.'; });
    skip([](uchar c) { return c == ' ' || c == '\t'; });
    bool ok = false;
    const qint64 value = text.mid(i).trimmed().toLongLong(&ok);
    return ok ? value : 0;
  };
  qsizetype pos = 0, read = 0;
  QByteArray line;
  do {
    if (pos >= n) return false;
    line = lineAt(pos);
    if (line.size() >= kLine - 1) return false;
    read += line.size();
    if (read >= kMostHeader) return false;
    pos += line.size();
  } while (!line.startsWith('#'));
  const qint64 width = defined(line);
  const qint64 height = pos < n ? defined(lineAt(pos)) : 0;
  return width > 0 && width <= 32767 && height > 0 && height <= 32767;
}

// What the header says, for the decoding that follows it.
struct Header {
  LoadedPicture checked;  // status Ok, Unreadable or TooLarge; size upright
  QSize stored;           // before the orientation tag turns it
  QImageIOHandler::Transformations how = QImageIOHandler::TransformationNone;  // the tag's turn
  bool turned() const { return how.testFlag(QImageIOHandler::TransformationRotate90); }
  QByteArray format;
  int bytesPerPixel = 4;       // of the picture as the decoder allocates it
  bool formatKnown = false;    // the decoder told its pixel format before decoding
  int decodedBytesPerPixel = 4;  // of that format (0 for fewer than 8 bits)
  int decodedBits = 32;          // a pixel of that format; 32 where the decoder did not tell
  qint64 besides = 0;          // pixels the decoder holds besides the canvas (a GIF's kept frame)
};

// Reads the header through the reader and judges the canvas its decoder will allocate.
// bytes holds the first bytes of the picture (all of them, for formats other than PNG and
// JPEG), total the length of all of them, or -1 when unknown.
Header inspect(QImageReader& reader, const QByteArray& bytes, qint64 total) {
  Header h;
  if (looksLikeXbm(bytes)) reader.setFormat("xbm");
  h.format = reader.format();  // before the size: some handlers tell it only at the start
  const QSize reported = reader.size();
  h.how = reader.transformation();
  Canvas canvas{reported.width(), reported.height()};
  // A bitmap stored top down gives its height negative; the decoder allocates it upright.
  if (h.format == "bmp" || h.format == "dib") canvas.height = std::abs(canvas.height);
  if (h.format == "gif")
    canvas = gifCanvas(bytes);
  else if (h.format == "ico" || h.format == "cur")
    canvas = iconCanvas(bytes);
  // Nothing is decoded whose canvas is not known first.
  if (!canvas.known()) return h;
  constexpr qint64 kMostSide = std::numeric_limits<int>::max();
  h.stored = QSize(int(qMin(canvas.width, kMostSide)), int(qMin(canvas.height, kMostSide)));
  h.checked.size = h.turned() ? h.stored.transposed() : h.stored;
  h.checked.status = PictureStatus::TooLarge;
  auto tooLarge = [&h](TooLargeFor why) {
    h.checked.tooLargeFor = why;
    return h;
  };
  // A header may claim sides of 2^32 - 1, whose product overflows.
  if (canvas.width > kMostSide || canvas.height > kMostSide) return tooLarge(TooLargeFor::Pixels);
  if ((h.format == "ico" || h.format == "cur") && (canvas.width > kMaxIconSide || canvas.height > kMaxIconSide))
    return tooLarge(TooLargeFor::IconSide);
  const qint64 pixels = canvas.width * canvas.height;
  // Every picture is drawn and stored at four bytes a pixel; some decode wider still.
  const QImage::Format decodedAs = reader.imageFormat();
  const int bytesPerPixel =
      qMax(4, decodedAs == QImage::Format_Invalid ? 4 : QImage::toPixelFormat(decodedAs).bitsPerPixel() / 8);
  h.bytesPerPixel = bytesPerPixel;
  h.formatKnown = decodedAs != QImage::Format_Invalid;
  h.decodedBytesPerPixel = h.formatKnown ? QImage::toPixelFormat(decodedAs).bitsPerPixel() / 8 : 4;
  h.decodedBits = h.formatKnown ? qMax(1, int(QImage::toPixelFormat(decodedAs).bitsPerPixel())) : 32;
  h.besides = canvas.besides;
  if (pixels > kMaxPicturePixels) return tooLarge(TooLargeFor::Pixels);
  // What the decoder holds besides the canvas counts against the same bound.
  if (pixels + canvas.besides > kMaxPicturePixels) {
    h.checked.keptPixels = canvas.besides;
    return tooLarge(TooLargeFor::KeptFrame);
  }
  if (beyondAllocationLimit(pixels, bytesPerPixel)) {
    h.checked.neededBytes = pixels * bytesPerPixel;
    return tooLarge(TooLargeFor::DecoderMemory);
  }
  if (total >= 0 && total < leastBytesFor(pixels, h.format, bytes)) {
    h.checked.fileBytes = total;
    return tooLarge(TooLargeFor::FileSize);
  }
  if (h.format == "gif") {
    // The decoder walks every pixel the frame's codes stand for, kept or not. Of bytes cut
    // short, what is at hand is judged.
    const GifCoding coding = gifFirstFrameCoding(bytes);
    h.checked.codedPixels = coding.coded;
    h.checked.frame = coding.frame;
    if (coding.coded > mostGifCodedPixels(coding.framePixels())) return tooLarge(TooLargeFor::GifCodes);
    if (coding.coded > kMaxPicturePixels) return tooLarge(TooLargeFor::GifCodedWork);
  }
  // A progressive frame makes the decoder hold every coefficient, whatever its scans: its
  // header tells, so every reader of headers refuses it as the decoding would.
  if (isJpegFormat(h.format)) {
    const JpegFrame frame = readJpegFrame(bytes);
    if (frame.progressive && frame.coefficientBytes > kMaxJpegCoefficientBytes) {
      h.checked.neededBytes = frame.coefficientBytes;
      return tooLarge(TooLargeFor::JpegCoefficients);
    }
  }
  h.checked.status = PictureStatus::Ok;
  return h;
}

// Qt's bitmap decoder writes only the pixels the file codes: run-length data may skip some
// (a delta, a line or the bitmap ended early) and a cut file leaves rows short, and those
// kept whatever the allocator gave, a different picture each time, holding the process's
// memory. The decoder reuses a canvas handed to it of its own size and format, so it is given
// one filled with 0: a skipped pixel takes index 0, the palette's first colour, the
// background the format's writers skip to, which keeps the picture opaque and in its own
// palette; a picture of direct colours, which only a cut file leaves short, black
// (transparent where it has alpha). Where the decoder makes a canvas of its own after all (its
// header tells RGB32 where the data ask for alpha, or the reverse), it decodes once more into
// a filled one of the other format; a picture it decodes into no filled canvas is not taken.
QImage readBitmap(QImageReader& reader, QIODevice& device, qint64 origin, QSize size, const QByteArray& format) {
  // Null when the decoding fails, nothing when it made its own canvas.
  auto into = [&](QImageReader& r, QImage::Format as) -> std::optional<QImage> {
    QImage canvas(size, as);
    if (canvas.isNull()) return QImage();
    canvas.fill(0);
    const uchar* bits = canvas.constBits();
    if (!r.read(&canvas)) return QImage();
    if (canvas.constBits() != bits) return std::nullopt;
    return canvas;
  };
  const QImage::Format told = reader.imageFormat();
  if (told == QImage::Format_Invalid) return QImage();
  if (std::optional<QImage> image = into(reader, told)) return *image;
  const bool direct = told == QImage::Format_RGB32 || told == QImage::Format_ARGB32;
  if (!direct || !device.seek(origin)) return QImage();
  QImageReader again(&device, format);
  return into(again, told == QImage::Format_RGB32 ? QImage::Format_ARGB32 : QImage::Format_RGB32).value_or(QImage());
}

// Bitmap data may give indices past the palette its file holds, which Qt draws black (white
// for the second of a 1-bit picture) but leaves without a colour in the picture: comparing it
// reads past its table, and a PNG written of it is invalid. Each index used gets the colour it
// is drawn in.
void completePalette(QImage& image) {
  if (image.format() == QImage::Format_Mono && image.colorCount() < 2) {
    image.setColor(1, qRgb(255, 255, 255));
    return;
  }
  if (image.format() != QImage::Format_Indexed8) return;
  uchar most = 0;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* row = image.constScanLine(y);
    most = std::max(most, *std::max_element(row, row + image.width()));
  }
  for (int i = image.colorCount(); i <= most; ++i) image.setColor(i, qRgb(0, 0, 0));
}

// Run-length data of 8 bits that ends right after a run's count leaves the run's colour to a
// byte of the decoder's own that nothing set: a zero byte after the data makes it index 0, as
// a skipped pixel is. Anywhere else in the data, a zero ends it as its end does, but in a run
// of literal pixels cut one byte short, which takes index 0 for that pixel too.
bool isRunLength8Bitmap(const QByteArray& bytes) {
  return bytes.size() >= 34 && bytes.startsWith("BM") && le32(bytes, 14) >= 40 && le16(bytes, 28) == 8 &&
         le32(bytes, 30) == 1;
}

// Whether Qt's PNG decoder reduces this PNG to `want` as it decodes, holding a few rows of
// it: a picture it decodes to 32-bit colour (8-bit colour, with or without alpha or a
// transparent colour, and grey with alpha), not interlaced, reduced on both sides. Any other
// it decodes whole and then scales through a 32-bit copy. Its sums of a column or a row of
// samples are 32-bit: a side past what they hold is left to the row-at-a-time reduction.
bool pngReducedAsDecoded(const QByteArray& head, QImageReader& reader, QSize stored, QSize want) {
  constexpr int kMostSummedSide = int(std::numeric_limits<quint32>::max() / 255);
  if (head.size() < 29 || !startsLikePng(head) || head.mid(12, 4) != "IHDR") return false;
  const QImage::Format as = reader.imageFormat();
  const bool interlaced = uchar(head[28]) != 0;
  return (as == QImage::Format_RGB32 || as == QImage::Format_ARGB32) && !interlaced &&
         want.width() <= stored.width() && want.height() <= stored.height() && want != stored &&
         stored.width() <= kMostSummedSide && stored.height() <= kMostSummedSide;
}

// The bytes QImage allocates for a picture of this size at this many bits a pixel.
qint64 pictureBytes(QSize size, int bits) {
  return (qint64(size.width()) * bits + 31) / 32 * 4 * size.height();
}

// What the JPEG decoder decodes to when asked for `want`: libjpeg's reduction by M/8 (M from 1
// to 8), the smallest that covers it, which Qt's reader then scales to `want` exactly.
QSize jpegDecodedSize(QSize stored, QSize want) {
  const double f = qMin(double(stored.width()) / want.width(), double(stored.height()) / want.height());
  const qint64 m = qBound(qint64(1), qint64(std::ceil(8 / f)), qint64(8));
  return QSize(int((stored.width() * m + 7) / 8), int((stored.height() * m + 7) / 8));
}

// What a decoding asks, held from the process's budget while it runs: what the decoder
// allocates, a kept frame, a progressive JPEG's coefficients (at full size, whatever the
// reduction), and the turn's memory or the reduced copy and its turned copy. The decoder
// allocates the canvas at its own bits a pixel; reducing as it decodes, a JPEG's canvas at
// libjpeg's reduction (a 200 MP photo at 1/8: 12 MB, not 800) and, off its steps, the smooth
// copy Qt's reader makes of it (through a 32-bit copy for grey), a PNG's rows (Qt's reader
// sums a few of them, 24 bytes a pixel of a row) beside the copy.
qint64 decodingAsks(const Header& header, const QByteArray& head, QSize stored, QSize wanted, QSize scaledBy) {
  qint64 asks = 0;
  if (!scaledBy.isEmpty() && isJpegFormat(header.format)) {
    const QSize decoded = jpegDecodedSize(stored, scaledBy);
    asks += pictureBytes(decoded, header.decodedBits) + qint64(stored.width()) * 4 * 16;  // libjpeg's rows
    if (decoded != scaledBy) asks += pictureBytes(decoded, 32);
  } else if (!scaledBy.isEmpty()) {
    asks += qint64(stored.width()) * 32;
  } else {
    asks += pictureBytes(stored, header.decodedBits);
  }
  asks += header.besides * 4;
  if (isJpegFormat(header.format))
    if (const JpegFrame frame = readJpegFrame(head); frame.progressive) asks += frame.coefficientBytes;
  asks += wanted.isValid() ? qint64(wanted.width()) * wanted.height() * 4 * 2
                           : turnCostBytes(stored, header.decodedBytesPerPixel, header.how);
  return asks;
}

// Whether the decoder takes these components' sampling, as judgeJpegScans asks it (Layout):
// factors from 1 to 4, each a whole fraction of the largest, at most kMaxJpegBlocksInMcu blocks
// in an MCU of them all.
bool samplingTaken(const QVector<QPair<int, int>>& factors) {
  int hMax = 1, vMax = 1, blocks = 0;
  for (const auto& [h, v] : factors) {
    if (h < 1 || h > 4 || v < 1 || v > 4) return false;
    hMax = qMax(hMax, h);
    vMax = qMax(vMax, v);
    blocks += h * v;
  }
  for (const auto& [h, v] : factors)
    if (hMax % h != 0 || vMax % v != 0) return false;
  return factors.size() == 1 || blocks <= kMaxJpegBlocksInMcu;
}

// A sequential JPEG asked at 1/2, 1/4 or 1/8 of its sides, rounded up (a slot's preview),
// read from the device at its place after the checks of its header and decoded in one pass
// (decodeReducedJpeg): the decoder's own warnings tell a cut or damaged scan, so its data are
// neither walked first nor held whole. Nothing where that does not apply, where the header
// refuses it, or where the decoder warned or failed: the device is then back at its place for
// the checked decoding, which judges it as ever.
std::optional<LoadedPicture> reducedJpeg(QIODevice& device, const DecodeSize& at, int quality) {
  if (!at || quality >= 0 || device.isSequential()) return std::nullopt;
  const qint64 origin = device.pos();
  const QByteArray head = device.peek(kHeadBytes);
  const JpegFrame frame = readJpegFrame(head);
  if (!startsLikeJpeg(head) || !frame.found || !frame.sequential || !samplingTaken(frame.sampling))
    return std::nullopt;
  raisePictureSizeLimit();
  Header header;
  {
    QImageReader reader(&device);
    reader.setAutoTransform(false);
    header = inspect(reader, head, device.size() - origin);
  }
  const auto back = [&]() -> std::optional<LoadedPicture> {
    device.seek(origin);
    return std::nullopt;
  };
  if (header.checked.status != PictureStatus::Ok || !isJpegFormat(header.format)) return back();
  const QSize stored = header.stored;
  const QSize want = at(stored, header.turned(), header.format);
  int denominator = 0;
  for (int d : {2, 4, 8})
    if (want == QSize((stored.width() + d - 1) / d, (stored.height() + d - 1) / d)) denominator = d;
  if (denominator == 0 || !device.seek(origin)) return back();
  LoadedPicture out = header.checked;
  const DecodeReservation reserved(decodingAsks(header, head, stored, want, want));
  ReducedJpeg reduced = decodeReducedJpeg(device, denominator);
  if (reduced.result != ReducedJpegResult::Decoded) return back();
  QImage image = orientedPicture(std::move(reduced.image), header.how);
  if (image.isNull()) {
    out.status = PictureStatus::Unreadable;
    out.unreadableFor = UnreadableFor::NoMemory;
    return out;
  }
  out.image = std::move(image);
  out.status = PictureStatus::Ok;
  return out;
}

// The checks and the decoding from a device; whole holds all of the device's bytes when
// they are at hand, which a JPEG needs for its completeness check.
LoadedPicture decodeFrom(QIODevice& device, const QByteArray* whole, const DecodeSize& at, int quality) {
  raisePictureSizeLimit();
  // The device's own head and length, for the checks, before the decoder moves it.
  const QByteArray head = whole ? *whole : device.peek(kHeadBytes);
  const qint64 total = whole ? whole->size() : device.isSequential() ? -1 : device.size();
  DecoderInput input;
  QBuffer padded;
  if (whole && isRunLength8Bitmap(*whole)) {
    padded.setData(*whole + '\0');
    padded.open(QIODevice::ReadOnly);
    prepareInput(input, padded, *whole, whole->size());
  } else if (whole) {
    prepareInput(input, device, *whole, whole->size());
  } else {
    prepareInput(input, device);
  }
  if (!input.fits) {
    LoadedPicture cut;
    cut.status = PictureStatus::Incomplete;
    return cut;
  }
  const qint64 origin = input.device->pos();
  QImageReader reader(input.device);
  // Qt's own turn makes a second whole picture: the tag is applied here (orientedPicture).
  reader.setAutoTransform(false);
  if (quality >= 0) reader.setQuality(quality);
  const Header header = inspect(reader, head, total);
  LoadedPicture out = header.checked;
  // From the header alone: none of these is worth a decoder's allocation.
  if (out.status != PictureStatus::Ok) return out;
  out.status = PictureStatus::Unreadable;
  if (whole != nullptr && startsLikeJpeg(*whole)) {
    switch (judgeJpegScans(*whole)) {
      case JpegScans::Whole:
        break;
      case JpegScans::Cut:
      case JpegScans::Inconsistent:  // shown wrong: a damaged picture
        out.status = PictureStatus::Incomplete;
        return out;
      case JpegScans::TooMuchWork:
        out.tooLargeFor = TooLargeFor::JpegScanWork;
        out.status = PictureStatus::TooLarge;
        return out;
      case JpegScans::TooLarge:
        // Its canvas passed the header's checks: what its scans make the decoder hold did not.
        out.tooLargeFor = TooLargeFor::JpegCoefficients;
        out.neededBytes = readJpegFrame(*whole).coefficientBytes;
        out.status = PictureStatus::TooLarge;
        return out;
      case JpegScans::Arithmetic:
        out.unreadableFor = UnreadableFor::JpegArithmetic;
        return out;
      case JpegScans::Layout:
        // Refused by the decoder after it allocated the picture: refused here before.
        out.unreadableFor = UnreadableFor::JpegLayout;
        return out;
      case JpegScans::Unjudged:
        out.unreadableFor = UnreadableFor::JpegCoding;
        return out;
    }
  }
  const QSize stored = header.stored;
  QSize reduceTo;  // as stored, before the turn
  QSize wanted;
  if (at) {
    const QSize want = at(stored, header.turned(), header.format);
    if (want.isValid() && !want.isEmpty() && (want.width() < stored.width() || want.height() < stored.height())) {
      wanted = want;
      // The JPEG decoder reduces as it decodes, and so does the PNG decoder for 8-bit colour
      // (every photo row). The others decode whole and then scale through a 32-bit copy of
      // the whole picture (four times a grey or palette picture's bytes); they decode at
      // their own size and are reduced a row at a time instead.
      if (isJpegFormat(header.format) || (header.format == "png" && pngReducedAsDecoded(head, reader, stored, want)))
        reader.setScaledSize(want);
      else
        reduceTo = want;
    }
  }
  const qint64 pixels = qint64(stored.width()) * stored.height();
  const qint64 asks = decodingAsks(header, head, stored, wanted, reader.scaledSize());
  const DecodeReservation reserved(asks);
  const bool bitmap = header.format == "bmp" || header.format == "dib";
  QImage image = bitmap ? readBitmap(reader, *input.device, origin, stored, header.format) : reader.read();
  if (bitmap) completePalette(image);
  if (input.key && !image.isNull()) image = withPngKey(std::move(image), *input.key);
  if (image.isNull()) {
    // The checks counted the canvas at the bytes its decoder said it decodes to; where it
    // said nothing, it may have been refused by its memory limit at the widest pixels.
    if (!header.formatKnown && beyondAllocationLimit(pixels, 8)) {
      out.status = PictureStatus::TooLarge;
      out.tooLargeFor = TooLargeFor::DecoderMemory;
      out.neededBytes = pixels * 8;
    }
    return out;
  }
  if (reduceTo.isValid())
    image = reducePicture(image, reduceTo);
  else if (image.format() == QImage::Format_ARGB32 && !reader.scaledSize().isEmpty())
    image.convertTo(QImage::Format_ARGB32_Premultiplied);  // reduced by the decoder; drawn as reducePicture gives it, in place
  if (image.isNull()) return out;
  image = orientedPicture(std::move(image), header.how);
  if (image.isNull()) {
    out.unreadableFor = UnreadableFor::NoMemory;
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
  if (at && startsLikeJpeg(bytes))
    if (std::optional<LoadedPicture> reduced = reducedJpeg(buffer, at, quality)) return std::move(*reduced);
  return decodeFrom(buffer, &bytes, at, quality);
}

LoadedPicture readPicture(QIODevice& device, const DecodeSize& at, int quality) {
  const QByteArray head = device.peek(8);
  if (head.isEmpty()) return {};
  if (at && startsLikeJpeg(head))
    if (std::optional<LoadedPicture> reduced = reducedJpeg(device, at, quality)) return std::move(*reduced);
  // Only a PNG is decoded as it is read, its size being at a fixed place, from a device
  // whose chunks can be walked first; the checks of the other formats read their bytes whole
  // (a JPEG's completeness, a GIF's first frame).
  if (!startsLikePng(head) || device.isSequential()) return readPicture(device.readAll(), at, quality);
  return decodeFrom(device, nullptr, at, quality);
}

namespace {

LoadedPicture headerThrough(const DecoderInput& input, const QByteArray& head, qint64 totalBytes) {
  if (!input.fits) {
    LoadedPicture cut;
    cut.status = PictureStatus::Incomplete;
    return cut;
  }
  raisePictureSizeLimit();
  QImageReader reader(input.device);
  reader.setAutoTransform(true);
  return inspect(reader, head, totalBytes).checked;
}

}  // namespace

LoadedPicture readPictureHeader(const QByteArray& head, qint64 totalBytes) {
  if (head.isEmpty()) return {};
  QBuffer buffer;
  buffer.setData(head);
  buffer.open(QIODevice::ReadOnly);
  DecoderInput input;
  prepareInput(input, buffer, head, totalBytes);
  return headerThrough(input, head, totalBytes);
}

LoadedPicture readPictureHeaderFile(const QString& path) {
  QFile file(path);
  if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return {};
  const qint64 total = file.size();
  QByteArray head = file.read(kHeadBytes);
  // A PNG's header chunks may lie past the head, behind chunks the decoder is not given (an
  // image tool's large text): its chunks are walked in the file, and only those read.
  if (startsLikePng(head) && file.seek(0)) {
    DecoderInput input;
    prepareInput(input, file);
    return headerThrough(input, head, total);
  }
  // A GIF's first frame is judged by all of its codes.
  while (head.startsWith("GIF8") && head.size() < total && !gifFirstFrameCoding(head).dataEnded) {
    const QByteArray more = file.read(qMax<qint64>(head.size(), kHeadBytes));
    if (more.isEmpty()) break;
    head += more;
  }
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

// The same picture without the texts a decoder kept with it (a JPEG's comments), which the
// encoders would write out again: the pixels are shared, not copied, and nothing else of the
// picture is left behind.
QImage withoutText(const QImage& image) {
  if (image.textKeys().isEmpty()) return image;
  auto* held = new QImage(image);
  QImage bare(held->constBits(), held->width(), held->height(), held->bytesPerLine(), held->format(),
              [](void* info) { delete static_cast<QImage*>(info); }, held);
  bare.setColorTable(held->colorTable());
  bare.setColorSpace(held->colorSpace());
  bare.setDotsPerMeterX(held->dotsPerMeterX());
  bare.setDotsPerMeterY(held->dotsPerMeterY());
  bare.setOffset(held->offset());
  bare.setDevicePixelRatio(held->devicePixelRatio());
  return bare;
}

QByteArray encode(const QImage& given, const char* format, int quality = -1) {
  if (given.isNull()) return QByteArray();
  const QImage image = withoutText(given);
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
  return write(picture, format, quality);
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
