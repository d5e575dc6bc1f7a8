#pragma once
// Pictures that must be refused cheaply, and a measure of what refusing them costs.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QFont>
#include <QFontMetrics>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QSize>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "platform/pictures/DecodeBudget.h"
#include "support/ProcessMemory.h"

namespace picturefixtures {

// One JPEG marker segment: the marker, the length counting itself, and the body.
inline QByteArray jpegSegment(uchar marker, const QByteArray& body) {
  QByteArray s;
  s += char(0xFF);
  s += char(marker);
  s += char((body.size() + 2) >> 8);
  s += char((body.size() + 2) & 0xFF);
  return s + body;
}

// A progressive colour JPEG as a fuzzer finds them: a valid header claiming width x height,
// its first scan begun and the file cut after `length` bytes. With endMarker the cut data is
// closed with an end-of-image marker, so only the scan's length shows that it is short.
inline QByteArray cutProgressiveJpeg(int width, int height, int length = 200, bool endMarker = false) {
  QByteArray bytes("\xFF\xD8", 2);
  bytes += jpegSegment(0xDB, QByteArray(1, 0) + QByteArray(64, 1));  // one quantisation table
  QByteArray frame;
  frame += char(8);
  frame += char(height >> 8);
  frame += char(height & 0xFF);
  frame += char(width >> 8);
  frame += char(width & 0xFF);
  frame += char(3);
  const char components[] = {1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0};  // 4:2:0
  frame += QByteArray(components, sizeof components);
  bytes += jpegSegment(0xC2, frame);  // progressive
  const uchar counts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  QByteArray table(1, 0);
  table += QByteArray(reinterpret_cast<const char*>(counts), 16);
  for (char symbol = 0; symbol < 12; ++symbol) table += symbol;
  bytes += jpegSegment(0xC4, table);
  const char scan[] = {3, 1, 0, 2, 0, 3, 0, 0, 0, 0};  // the first DC scan of all three
  bytes += jpegSegment(0xDA, QByteArray(scan, sizeof scan));
  std::minstd_rand rng(7);
  while (bytes.size() < length - (endMarker ? 2 : 0)) bytes += char(rng() % 255);  // no 0xFF
  if (endMarker) bytes += QByteArray("\xFF\xD9", 2);
  return bytes;
}

// A GIF of 35 bytes whose logical screen is width x height around a frame of one pixel at
// (left, top): the decoder allocates the screen, and where a side of it is 0, the frame's
// extent.
inline QByteArray gifScreenBomb(int width = 16000, int height = 15000, int left = 0, int top = 0) {
  QByteArray b("GIF89a");
  auto le16 = [&](int v) { b += char(v & 0xFF); b += char(v >> 8); };
  le16(width);
  le16(height);
  b += char(0x80);  // a global colour table of two entries
  b += char(0);
  b += char(0);
  b += QByteArray("\0\0\0\xFF\xFF\xFF", 6);
  b += ',';
  le16(left), le16(top), le16(1), le16(1);
  b += char(0);
  b += char(2);                               // LZW code size
  b += QByteArray("\x02\x44\x01\x00", 4);  // clear, index 0, end
  b += ';';
  return b;
}

// A GIF of one frame of one colour, frameWidth x frameHeight at (left, top) on a screen of
// width x height, its graphic control block giving `disposal` (3: restore to the picture
// before it; -1 for no block). Coded as encoders code one colour: each code the longest run
// the table holds, and once the table is full, codes of 4091 pixels each: a frame of
// 15811 x 15811 takes about 95 KB. With `coded` its codes stand for that many pixels
// instead, fewer or far more than the frame has: 2.25 billion take 812 KB; `clears` clear
// codes before them take 3 bits each.
inline QByteArray flatGif(int width, int height, int frameWidth, int frameHeight, int disposal = 3, int left = 0,
                          int top = 0, qint64 coded = -1, int clears = 0) {
  QByteArray b("GIF89a");
  auto le16 = [&](int v) { b += char(v & 0xFF); b += char((v >> 8) & 0xFF); };
  le16(width);
  le16(height);
  b += char(0x80);  // a global colour table of two entries
  b += char(0);
  b += char(0);
  b += QByteArray("\xC8\xB4\xA0\xFF\xFF\xFF", 6);
  if (disposal >= 0) b += QByteArray("\x21\xF9\x04", 3) + char(disposal << 2) + QByteArray(4, '\0');
  b += ',';
  le16(left), le16(top), le16(frameWidth), le16(frameHeight);
  b += char(0);
  b += char(2);  // LZW code size: clear 4, end 5, the first free code 6
  QByteArray data;
  quint64 acc = 0;
  int filled = 0, bits = 3, next = 6;
  auto put = [&](int code) {
    acc |= quint64(code) << filled;
    for (filled += bits; filled >= 8; filled -= 8, acc >>= 8) data += char(acc & 0xFF);
    // The width grows one code late, as the decoder's does.
    if (next >= (1 << bits) && bits < 12) ++bits;
  };
  std::vector<int> codeOf(2, 0);  // the code of a run of each length; a run of 1 is index 0
  for (int i = 0; i < clears; ++i) put(4);
  put(4);
  qint64 remaining = (coded >= 0 ? coded : qint64(frameWidth) * frameHeight) - 1;
  qint64 run = 1;
  while (remaining > 0) {
    const qint64 more = std::min<qint64>(qint64(codeOf.size()) - 1 - run, remaining);
    run += more;
    remaining -= more;
    if (remaining == 0) break;
    put(codeOf[size_t(run)]);
    if (next < 4096) codeOf.push_back(next++);
    run = 1;
    --remaining;
  }
  put(codeOf[size_t(run)]);
  put(5);
  if (filled > 0) data += char(acc & 0xFF);
  for (qsizetype at = 0; at < data.size(); at += 255) {
    const QByteArray block = data.mid(at, 255);
    b += char(block.size());
    b += block;
  }
  b += char(0);
  b += ';';
  return b;
}

// A run-length BMP of 1,080 bytes claiming width x height: its data is only the end marker.
inline QByteArray rleBmpBomb(int width = 15000, int height = 15000) {
  QByteArray b(1080, '\0');
  auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); };
  auto put16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, b.data() + at); };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, 1080);
  put32(10, 14 + 40 + 1024);
  put32(14, 40);
  put32(18, quint32(width));
  put32(22, quint32(height));
  put16(26, 1);
  put16(28, 8);
  put32(30, 1);  // RLE8
  put32(34, 2);
  put32(46, 256);
  b[1078] = 0;
  b[1079] = 1;  // end of bitmap
  return b;
}

inline quint32 crc32Of(const QByteArray& bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (char ch : bytes) {
    crc ^= uchar(ch);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// One PNG chunk: its length, type, body and checksum.
inline QByteArray pngChunk(const char* type, const QByteArray& body) {
  QByteArray c(4, '\0');
  qToBigEndian<quint32>(quint32(body.size()), c.data());
  const QByteArray typed = QByteArray(type, 4) + body;
  QByteArray crc(4, '\0');
  qToBigEndian<quint32>(crc32Of(typed), crc.data());
  return c + typed + crc;
}

// A PNG's signature and header chunk: width x height at this bit depth and colour type.
inline QByteArray pngHead(quint32 width, quint32 height, int depth = 1, int colourType = 0) {
  QByteArray header(13, '\0');
  qToBigEndian<quint32>(width, header.data());
  qToBigEndian<quint32>(height, header.data() + 4);
  header[8] = char(depth);
  header[9] = char(colourType);  // no interlace
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header);
}

// A whole PNG of one colour, one bit a pixel: 15000 x 15000 of it deflates to about 28 KB.
inline QByteArray flatPng(int width = 15000, int height = 15000) {
  const QByteArray rows(qsizetype(height) * (1 + (width + 7) / 8), '\0');
  const QByteArray zlib = qCompress(rows, 9).mid(4);  // without Qt's length prefix
  return pngHead(quint32(width), quint32(height)) + pngChunk("IDAT", zlib) + pngChunk("IEND", {});
}

// A whole PNG of 64 x 48 one bit a pixel whose header claims width x height.
inline QByteArray hugePng(quint32 width, quint32 height) {
  const QByteArray rows(48 * (1 + 8), '\0');
  return pngHead(width, height) + pngChunk("IDAT", qCompress(rows, 9).mid(4)) + pngChunk("IEND", {});
}

// A PNG of 64 x 48 in which a chunk of `type` claims `claimed` bytes the file does not hold,
// before the picture data (where reading the header meets it) or after it (a whole picture
// before it): 51 bytes in the first case.
inline QByteArray pngChunkBomb(const char* type = "tEXt", bool beforeData = true, quint32 claimed = 0x7FFFFFF0) {
  QByteArray claim(4, '\0');
  qToBigEndian<quint32>(claimed, claim.data());
  claim += QByteArray(type, 4) + QByteArray("Comment\0a", 10);
  QByteArray bytes = pngHead(64, 48);
  if (!beforeData) {
    const QByteArray rows(48 * (1 + 8), '\0');
    bytes += pngChunk("IDAT", qCompress(rows, 9).mid(4));
  }
  return bytes + claim;
}

// The PNG with these chunks put in after its header chunk (before the picture data), or
// before its end chunk.
inline QByteArray pngWithChunks(const QByteArray& png, const QByteArray& chunks, bool beforeData = true) {
  const qsizetype afterHeader = 8 + 25;
  return beforeData ? png.left(afterHeader) + chunks + png.mid(afterHeader) : png.chopped(12) + chunks + png.right(12);
}

// Text chunks as image tools write them: plain, compressed, international; each keyed `key`.
inline QByteArray pngTextChunks(const QByteArray& key = "Provenance") {
  const QByteArray text = "taken at the depot, shelf 4";
  return pngChunk("tEXt", key + '\0' + text) + pngChunk("zTXt", key + QByteArray("\0\0", 2) + qCompress(text, 9).mid(4)) +
         pngChunk("iTXt", key + QByteArray("\0\1\0en\0\0", 7) + qCompress(text, 9).mid(4));
}

// `count` compressed text chunks of about 8 KB, zTXt and iTXt in turn, each inflating to
// 7.9 MB, just under what the decoder takes of one.
inline QByteArray pngTextBomb(int count) {
  static const QByteArray packed = qCompress(QByteArray(7'900'000, 'a'), 9).mid(4);
  QByteArray chunks;
  for (int i = 0; i < count; ++i)
    chunks += i % 2 ? pngChunk("zTXt", QByteArray("Comment\0\0", 9) + packed)
                    : pngChunk("iTXt", QByteArray("Comment\0\1\0\0\0", 12) + packed);
  return chunks;
}

// `count` colour profile chunks (iCCP) of about 8 KB, each inflating to a profile of 7.9 MB
// whose header passes the decoder's checks and whose tag table is empty.
inline QByteArray pngProfileBomb(int count) {
  static const QByteArray packed = [] {
    QByteArray profile(7'900'000, '\0');
    auto put32 = [&](int at, quint32 v) { qToBigEndian<quint32>(v, profile.data() + at); };
    put32(0, quint32(profile.size()));
    put32(8, 0x02100000);  // version 2.1
    profile.replace(12, 4, "mntr");
    profile.replace(16, 4, "RGB ");
    profile.replace(20, 4, "XYZ ");
    profile.replace(36, 4, "acsp");
    put32(68, 0xF6D6);  // the D50 white
    put32(72, 0x10000);
    put32(76, 0xD32D);
    return qCompress(profile, 9).mid(4);
  }();
  QByteArray chunks;
  for (int i = 0; i < count; ++i) chunks += pngChunk("iCCP", QByteArray("profile\0\0", 9) + packed);
  return chunks;
}

// A bitmap stored top down (a negative height), as many tools write it: 24 bits a pixel, or
// 8 with a palette of the picture's colours (at most 256).
inline QByteArray topDownBmp(const QImage& picture, int bits) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  QList<QRgb> palette;
  if (bits == 8)
    for (int y = 0; y < rgb.height(); ++y)
      for (int x = 0; x < rgb.width(); ++x)
        if (!palette.contains(rgb.pixel(x, y))) palette << rgb.pixel(x, y);
  const int rowBytes = (rgb.width() * bits / 8 + 3) / 4 * 4;
  const int tableBytes = int(palette.size()) * 4;
  QByteArray b(14 + 40 + tableBytes + rowBytes * rgb.height(), '\0');
  auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); };
  auto put16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, b.data() + at); };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, quint32(b.size()));
  put32(10, quint32(14 + 40 + tableBytes));
  put32(14, 40);
  put32(18, quint32(rgb.width()));
  put32(22, quint32(-rgb.height()));
  put16(26, 1);
  put16(28, quint16(bits));
  put32(34, quint32(rowBytes * rgb.height()));
  put32(46, quint32(palette.size()));
  for (int i = 0; i < palette.size(); ++i) put32(54 + 4 * i, palette[i] & 0xFFFFFF);
  for (int y = 0; y < rgb.height(); ++y) {
    char* row = b.data() + 14 + 40 + tableBytes + y * rowBytes;  // the first row is the top one
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb c = rgb.pixel(x, y);
      if (bits == 8) {
        row[x] = char(palette.indexOf(c));
      } else {
        row[3 * x] = char(qBlue(c));
        row[3 * x + 1] = char(qGreen(c));
        row[3 * x + 2] = char(qRed(c));
      }
    }
  }
  return b;
}

// An icon file whose one picture is the PNG `png`, its directory giving `side` (0 for 256).
inline QByteArray iconOfPng(const QByteArray& png, int side = 0) {
  QByteArray b(6 + 16, '\0');
  auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); };
  auto put16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, b.data() + at); };
  put16(2, 1);  // icon
  put16(4, 1);  // one picture
  b[6] = char(side);
  b[7] = char(side);
  put16(6 + 4, 1);
  put16(6 + 6, 32);
  put32(6 + 8, quint32(png.size()));
  put32(6 + 12, 22);
  return b + png;
}

// A JPEG frame header segment (marker 0xC0 baseline, 0xC2 progressive, ...) of width x height,
// its components numbered from 1 with the given sampling bytes (horizontal in the high half),
// all on quantisation table 0.
inline QByteArray frameSegment(int marker, int width, int height, const QByteArray& samplings) {
  QByteArray frame;
  frame += char(8);
  frame += char(height >> 8);
  frame += char(height & 0xFF);
  frame += char(width >> 8);
  frame += char(width & 0xFF);
  frame += char(samplings.size());
  for (int c = 0; c < samplings.size(); ++c) frame += QByteArray(1, char(c + 1)) + samplings[c] + char(0);
  return jpegSegment(marker, frame);
}

// The start of a progressive JPEG of width x height: its quantisation table and frame, of one
// component (grey) or more, each with a block for every 8 x 8 pixels.
inline QByteArray progressiveHeader(int width, int height, int components = 1) {
  QByteArray bytes("\xFF\xD8", 2);
  bytes += jpegSegment(0xDB, QByteArray(1, 0) + QByteArray(64, 1));
  bytes += frameSegment(0xC2, width, height, QByteArray(components, 0x11));
  return bytes;
}
inline QByteArray greyProgressiveHeader(int width, int height) { return progressiveHeader(width, height); }

// A whole progressive grey JPEG of one colour: one DC scan of a bit a block, then the end
// marker. 15000 x 15000 of it takes about 440 KB.
inline QByteArray flatProgressiveJpeg(int width = 15000, int height = 15000) {
  QByteArray bytes = greyProgressiveHeader(width, height);
  QByteArray table(1, 0);  // DC table 0: the one code "0" for a difference of nothing
  table += char(1);
  table += QByteArray(15, 0);
  table += char(0);
  bytes += jpegSegment(0xC4, table);
  bytes += jpegSegment(0xDA, QByteArray("\x01\x01\x00\x00\x00\x00", 6));
  const qint64 blocks = qint64((width + 7) / 8) * ((height + 7) / 8);
  QByteArray data(qsizetype((blocks + 7) / 8), '\0');
  if (blocks % 8) data[data.size() - 1] = char(0xFF >> (blocks % 8));  // padded with ones
  return bytes + data + QByteArray("\xFF\xD9", 2);
}

// Bits written into a JPEG scan's data: stuffed after every 0xFF, padded with ones.
class JpegBits {
 public:
  void put(quint32 value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      byte_ = (byte_ << 1) | ((value >> i) & 1u);
      if (++filled_ == 8) flush();
    }
  }
  QByteArray finish() {
    while (filled_ != 0) put(1, 1);
    return bytes_;
  }

 private:
  void flush() {
    bytes_ += char(byte_);
    if (byte_ == 0xFF) bytes_ += char(0);
    byte_ = 0;
    filled_ = 0;
  }
  QByteArray bytes_;
  quint32 byte_ = 0;
  int filled_ = 0;
};

// A whole progressive JPEG of one colour whose DC scan is followed by acScans AC scans, each a
// few runs of empty blocks of one component, the components in turn: every scan makes the
// decoder visit every block of its component. 5000 x 5000 grey with 10,000 of them takes about
// 470 KB. Without its DC scan (a few hundred bytes a scan, whatever the size: the decoder warns
// and goes on, and the checks refuse its order) or with its AC scans refining (the decoder looks
// at every coefficient of every block again), as files asking the most work for their bytes do.
struct ScanBomb {
  int width = 640, height = 480;
  int acScans = 1;
  int components = 1;
  bool endMarker = true;
  bool dcScan = true;
  bool refining = false;
};
inline QByteArray manyScanJpeg(const ScanBomb& b) {
  QByteArray bytes = progressiveHeader(b.width, b.height, b.components);
  // DC table 0: the one code "0" for no difference; AC table 0: "0" for a run of 2^14 and more
  // empty blocks, its 14 extra bits saying how many more.
  QByteArray dc(1, 0x00), ac(1, 0x10);
  for (QByteArray* table : {&dc, &ac}) {
    *table += char(1);
    *table += QByteArray(15, 0);
  }
  dc += char(0);
  ac += char(0xE0);
  bytes += jpegSegment(0xC4, dc + ac);
  const qint64 blocks = qint64((b.width + 7) / 8) * ((b.height + 7) / 8);
  if (b.dcScan) {
    JpegBits dcBits;
    for (qint64 k = 0; k < blocks * b.components; ++k) dcBits.put(0, 1);
    QByteArray header(1, char(b.components));
    for (int c = 1; c <= b.components; ++c) header += QByteArray(1, char(c)) + QByteArray(1, '\0');
    bytes += jpegSegment(0xDA, header + QByteArray(3, '\0')) + dcBits.finish();
  }
  JpegBits acBits;
  for (qint64 left = blocks; left > 0;) {
    const qint64 run = std::clamp<qint64>(left, 16384, 32767);  // a run may reach past the last block
    acBits.put(0, 1);
    acBits.put(quint32(run - 16384), 14);
    left -= run;
  }
  const QByteArray acData = acBits.finish();
  for (int i = 0; i < b.acScans; ++i) {
    // Bands 1-63, first at bit 1, then refined to bit 0 again and again.
    const char approximation = !b.refining ? 0x00 : i < b.components ? 0x01 : 0x10;
    const char header[] = {1, char(1 + i % b.components), 0x00, 1, 63, approximation};
    bytes += jpegSegment(0xDA, QByteArray(header, sizeof header)) + acData;
  }
  if (b.endMarker) bytes += QByteArray("\xFF\xD9", 2);
  return bytes;
}
inline QByteArray manyScanJpeg(int width, int height, int acScans, bool endMarker = true) {
  return manyScanJpeg({.width = width, .height = height, .acScans = acScans, .endMarker = endMarker});
}

// A JPEG coded as tightly as its coding allows, as an encoder choosing its Huffman codes for a
// page does: every block flat (no AC coefficient), a DC difference of nothing coded in one
// bit (others in five, and their bits), the end of a block's band in one; progressive, its DC
// in one full-precision scan of all components, then for each component an AC scan of runs
// of 16,384 to 32,767 empty blocks, 15 bits a run. Each block takes the grey of the picture's
// pixel at its corner; a colour picture's colour components are flat. With a restart interval
// of N units (MCUs, or blocks in a scan of one component), each interval's data are padded to
// a byte and followed by its restart marker.
struct TightJpeg {
  QByteArray samplings = QByteArray(1, 0x11);  // one byte a component, horizontal in the high half
  bool progressive = false;
  int restartInterval = 0;
  bool acScans = true;
};
inline QByteArray tightJpeg(const QImage& picture, const TightJpeg& t = {}) {
  const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
  const int width = grey.width(), height = grey.height(), count = int(t.samplings.size());
  QByteArray bytes("\xFF\xD8", 2);
  bytes += jpegSegment(0xDB, QByteArray(1, 0) + QByteArray(64, 1));
  bytes += frameSegment(t.progressive ? 0xC2 : 0xC0, width, height, t.samplings);
  QByteArray dc(1, 0x00), ac(1, 0x10);
  const char dcCounts[16] = {1, 0, 0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  dc += QByteArray(dcCounts, 16);
  for (char category = 0; category < 12; ++category) dc += category;
  ac += char(1);
  ac += QByteArray(15, 0);
  ac += char(t.progressive ? 0xE0 : 0x00);  // a run of empty blocks, or the end of a block
  bytes += jpegSegment(0xC4, dc + ac);
  if (t.restartInterval > 0)
    bytes += jpegSegment(0xDD, QByteArray(1, char(t.restartInterval >> 8)) + char(t.restartInterval & 0xFF));
  int hMax = 1, vMax = 1;
  for (char s : t.samplings) {
    hMax = std::max(hMax, (uchar(s) >> 4));
    vMax = std::max(vMax, (uchar(s) & 0x0F));
  }
  const int mcusWide = (width + 8 * hMax - 1) / (8 * hMax), mcusHigh = (height + 8 * vMax - 1) / (8 * vMax);
  auto h = [&](int c) { return uchar(t.samplings[c]) >> 4; };
  auto v = [&](int c) { return uchar(t.samplings[c]) & 0x0F; };
  auto ownWide = [&](int c) { return ((width * h(c) + hMax - 1) / hMax + 7) / 8; };
  auto ownHigh = [&](int c) { return ((height * v(c) + vMax - 1) / vMax + 7) / 8; };
  auto dcOf = [&](int c, int bx, int by) {
    if (c != 0) return 0;
    const int x = std::min(bx * 8 * hMax / h(c), width - 1), y = std::min(by * 8 * vMax / v(c), height - 1);
    return 8 * (int(grey.constScanLine(y)[x]) - 128);
  };
  // One scan's data: `units` units, each coding its blocks through `unit`, with restarts.
  auto scanData = [&](qint64 units, const std::function<void(qint64, JpegBits&)>& unit,
                      const std::function<void()>& restart) {
    QByteArray data;
    JpegBits bits;
    int restarts = 0;
    for (qint64 u = 0; u < units; ++u) {
      if (t.restartInterval > 0 && u > 0 && u % t.restartInterval == 0) {
        data += bits.finish() + char(0xFF) + char(0xD0 + (restarts++ & 7));
        bits = JpegBits();
        restart();
      }
      unit(u, bits);
    }
    return data + bits.finish();
  };
  std::vector<int> predicted(size_t(count), 0);
  auto codeDc = [&](int c, int bx, int by, JpegBits& bits) {
    const int value = dcOf(c, bx, by), diff = value - predicted[size_t(c)];
    predicted[size_t(c)] = value;
    int category = 0;
    while ((std::abs(diff) >> category) != 0) ++category;
    if (category == 0) {
      bits.put(0, 1);
    } else {
      bits.put(quint32(0x10 + category - 1), 5);
      bits.put(quint32(diff > 0 ? diff : diff + (1 << category) - 1), category);
    }
    if (!t.progressive) bits.put(0, 1);  // the end of its band
  };
  auto resetDc = [&] { std::fill(predicted.begin(), predicted.end(), 0); };
  // The first scan: every component, in MCUs (one component: its own blocks in rows).
  QByteArray header(1, char(count));
  for (int c = 1; c <= count; ++c) header += QByteArray(1, char(c)) + QByteArray(1, '\0');
  header += t.progressive ? QByteArray(3, '\0') : QByteArray("\x00\x3F\x00", 3);
  QByteArray data;
  if (count == 1) {
    data = scanData(
        qint64(ownWide(0)) * ownHigh(0),
        [&](qint64 u, JpegBits& bits) { codeDc(0, int(u % ownWide(0)), int(u / ownWide(0)), bits); }, resetDc);
  } else {
    data = scanData(
        qint64(mcusWide) * mcusHigh,
        [&](qint64 u, JpegBits& bits) {
          const int mx = int(u % mcusWide), my = int(u / mcusWide);
          for (int c = 0; c < count; ++c)
            for (int by = 0; by < v(c); ++by)
              for (int bx = 0; bx < h(c); ++bx) codeDc(c, mx * h(c) + bx, my * v(c) + by, bits);
        },
        resetDc);
  }
  bytes += jpegSegment(0xDA, header) + data;
  if (t.progressive && t.acScans) {
    for (int c = 0; c < count; ++c) {
      const qint64 blocks = qint64(ownWide(c)) * ownHigh(c);
      const qint64 interval = t.restartInterval > 0 ? t.restartInterval : blocks;
      qint64 left = 0;
      const QByteArray acData = scanData(
          blocks,
          [&](qint64 u, JpegBits& bits) {
            if (left > 0) {
              --left;
              return;
            }
            // A run over the rest of the interval's blocks, past them where fewer are left.
            const qint64 rest = std::min(interval - u % interval, blocks - u);
            const qint64 run = std::clamp<qint64>(rest, 16384, 32767);
            bits.put(0, 1);
            bits.put(quint32(run - 16384), 14);
            left = std::min(run, std::min<qint64>(rest, 32767)) - 1;
          },
          [&] { left = 0; });
      const char acHeader[] = {1, char(c + 1), 0x00, 1, 63, 0x00};
      bytes += jpegSegment(0xDA, QByteArray(acHeader, sizeof acHeader)) + acData;
    }
  }
  return bytes + QByteArray("\xFF\xD9", 2);
}

// A JPEG cut into its head (up to its first scan), its scans (each with the table segments
// before it) and what follows the last scan's data.
struct ScanParts {
  QByteArray head, end;
  std::vector<QByteArray> scans;
};

inline ScanParts scanParts(const QByteArray& jpeg) {
  ScanParts parts;
  auto marker = [&](qsizetype at) { return uchar(jpeg[at + 1]); };
  auto length = [&](qsizetype at) { return 2 + ((qsizetype(uchar(jpeg[at + 2])) << 8) | uchar(jpeg[at + 3])); };
  qsizetype at = 2, from = -1;
  while (at + 4 <= jpeg.size() && marker(at) != 0xD9) {
    const bool frame = marker(at) == 0xC0 || marker(at) == 0xC1 || marker(at) == 0xC2;
    const bool scan = marker(at) == 0xDA;
    at += length(at);
    if (frame) {
      parts.head = jpeg.left(at);
      from = at;
    }
    if (!scan) continue;
    while (at + 1 < jpeg.size() && !(uchar(jpeg[at]) == 0xFF && marker(at) != 0x00 && (marker(at) < 0xD0 || marker(at) > 0xD7)))
      ++at;
    parts.scans.push_back(jpeg.mid(from, at - from));
    from = at;
  }
  parts.end = jpeg.mid(from);
  return parts;
}

// The picture with these of its scans, in this order.
inline QByteArray withScans(const ScanParts& parts, const std::vector<int>& order) {
  QByteArray bytes = parts.head;
  for (const int i : order) bytes += parts.scans[size_t(i)];
  return bytes + parts.end;
}

// An icon whose directory says "256 or more" and whose bitmap header claims width x height.
inline QByteArray iconBomb(int width = 15000, int height = 15000) {
  QByteArray b(6 + 16 + 40 + 8, '\0');
  auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); };
  auto put16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, b.data() + at); };
  put16(2, 1);
  put16(4, 1);
  put16(6 + 4, 1);
  put16(6 + 6, 1);
  put32(6 + 8, 48);
  put32(6 + 12, 22);
  put32(22, 40);
  put32(26, quint32(width));
  put32(30, quint32(height * 2));
  put16(34, 1);
  put16(36, 1);
  return b;
}

// A noisy colour photo as a camera gives it: about a byte for every three pixels.
inline QByteArray noisyPhoto(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  quint32 seed = 12345;
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = int(seed >> 27);
      line[x] = qRgb((x / 16 + grain) & 0xFF, (y / 12 + grain) & 0xFF, ((x + y) / 24 + grain) & 0xFF);
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "JPEG");
  writer.setQuality(85);
  writer.write(image);
  return bytes;
}

// A scan of a mostly white page: white, with a few dark lines across it. At 6000 x 5000 it
// compresses to far less than a byte for every 25 pixels.
inline QImage whitePageScan(int width = 6000, int height = 5000, QImage::Format format = QImage::Format_RGB32) {
  QImage image(width, height, format);
  image.fill(Qt::white);
  for (int line = 1; line <= 6; ++line)
    for (int y = height * line / 8; y < height * line / 8 + 14; ++y)
      for (int x = width / 10; x < width * 9 / 10; ++x) image.setPixelColor(x, y, QColor(40, 40, 40));
  return image;
}

// A page as a scanner gives it at 600 dpi, in grey: a letter (a letterhead, an address, three
// paragraphs, a signature) or a signature page (two lines, a signature on its rule, a name).
// A4 is 4960 x 7016, A3 7016 x 9920.
enum class Page { Letter, Signature };
inline QImage scannedPage(QSize size, Page page) {
  QImage image(size, QImage::Format_Grayscale8);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font(QStringLiteral("Serif"));
  font.setPixelSize(92);  // 11 points at 600 dpi
  p.setPen(QColor(25, 25, 25));
  const int margin = 600, lineHeight = 150, measure = size.width() - 2 * margin - 400;
  static const char* words[] = {"the", "inventory", "of", "household", "contents", "was", "taken", "on", "site",
                                "and", "each", "item", "listed", "with", "its", "value", "receipt", "serial", "number"};
  quint32 seed = quint32(size.width());
  int y = margin;
  auto line = [&](int width, int x = 0) {
    QString text;
    while (p.fontMetrics().horizontalAdvance(text) < width) {
      seed = seed * 1664525u + 1013904223u;
      text += QLatin1String(words[(seed >> 8) % (sizeof words / sizeof *words)]) + QLatin1Char(' ');
    }
    y += lineHeight;
    p.drawText(margin + x, y, text.trimmed());
  };
  font.setPixelSize(140);
  font.setBold(true);
  p.setFont(font);
  if (page == Page::Letter) line(measure / 2);
  font.setPixelSize(92);
  font.setBold(false);
  p.setFont(font);
  y += lineHeight * 2;
  if (page == Page::Letter) {
    for (int k = 0; k < 4; ++k) line(measure / 3);
    y += lineHeight * 2;
    line(measure / 4, measure * 2 / 3);
    y += lineHeight;
    for (int paragraph : {5, 7, 4}) {
      for (int k = 0; k < paragraph; ++k) line(k + 1 < paragraph ? measure : measure / 2);
      y += lineHeight;
    }
    line(measure / 5);
  } else {
    for (int k = 0; k < 2; ++k) line(measure);
  }
  // A signature: a loop of a pen some 1,500 pixels long over its rule, and a name under it.
  y += lineHeight * 4;
  QPainterPath pen(QPointF(margin + 100, y));
  for (int k = 1; k <= 60; ++k) pen.lineTo(margin + 100 + k * 25, y - 120 * std::sin(k * 0.7) - 40 * std::cos(k * 1.9));
  p.setPen(QPen(QColor(10, 10, 60), 9));
  p.drawPath(pen);
  p.setPen(QPen(QColor(25, 25, 25), 4));
  p.drawLine(margin, y + 30, margin + 2200, y + 30);
  y += 60;
  line(measure / 4);
  return image;
}

// A grey picture as a PNG of `bits` (1, 2 or 4) a pixel, grey (0 black) or with a palette of
// greys from white (0 white, as scanner software writes one), deflated at zlib's level 9, its
// rows filtered as libpng filters them.
inline QByteArray lowBitPng(const QImage& grey, int bits, bool palette) {
  const int w = grey.width(), h = grey.height(), levels = 1 << bits;
  const qsizetype rowBytes = (qsizetype(w) * bits + 7) / 8;
  QByteArray raw(qsizetype(h) * (1 + rowBytes), '\0');
  QByteArray row(rowBytes, '\0'), above(rowBytes, '\0');
  for (int y = 0; y < h; ++y) {
    const uchar* in = grey.constScanLine(y);
    row.fill('\0');
    for (int x = 0; x < w; ++x) {
      int level = (in[x] * (levels - 1) + 127) / 255;
      if (palette) level = levels - 1 - level;
      row[x * bits / 8] = char(uchar(row[x * bits / 8]) | uchar(level << (8 - bits - (x * bits) % 8)));
    }
    // Each row filtered as libpng chooses: none, or less the row above where that sums smaller.
    qint64 plain = 0, up = 0;
    for (qsizetype i = 0; i < rowBytes; ++i) {
      plain += std::abs(int(qint8(row[i])));
      up += std::abs(int(qint8(row[i] - above[i])));
    }
    char* out = raw.data() + qsizetype(y) * (1 + rowBytes);
    out[0] = char(up < plain ? 2 : 0);
    for (qsizetype i = 0; i < rowBytes; ++i) out[1 + i] = up < plain ? char(row[i] - above[i]) : row[i];
    above = row;
  }
  QByteArray bytes = pngHead(quint32(w), quint32(h), bits, palette ? 3 : 0);
  if (palette) {
    QByteArray colours;
    for (int i = 0; i < levels; ++i) colours += QByteArray(3, char(255 - i * 255 / (levels - 1)));
    bytes += pngChunk("PLTE", colours);
  }
  return bytes + pngChunk("IDAT", qCompress(raw, 9).mid(4)) + pngChunk("IEND", {});
}

// A picture as a scanner may write it: a PNG without compression.
inline QByteArray uncompressedPng(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "PNG");
  writer.setQuality(100);  // zlib level 0
  writer.write(image);
  return bytes;
}

// A 12-megapixel photo of 4000 x 3000, made once.
inline const QByteArray& realPhoto() {
  static const QByteArray bytes = noisyPhoto(4000, 3000);
  return bytes;
}

// Pictures under 1 MB whose decoding would allocate a canvas of hundreds of megapixels.
struct Bomb {
  const char* what;
  QByteArray bytes;
  QSize canvas;  // what the decoder would allocate
};
inline const std::vector<Bomb>& bombs() {
  static const std::vector<Bomb> all = {
      {"GIF whose screen is 16000 x 15000 around one pixel", gifScreenBomb(), {16000, 15000}},
      {"run-length BMP of 15000 x 15000", rleBmpBomb(), {15000, 15000}},
      {"one-colour 1-bit PNG of 15000 x 15000 cut to its first kilobyte", flatPng().left(1024), {15000, 15000}},
      {"one-colour progressive JPEG of 15000 x 15000 cut to half its bytes",
       flatProgressiveJpeg().left(flatProgressiveJpeg().size() / 2), {15000, 15000}},
      {"100 MP progressive JPEG header cut at 200 bytes", cutProgressiveJpeg(8280, 12074), {8280, 12074}},
      {"GIF of no screen width around one pixel at x = 14000", gifScreenBomb(0, 14000, 14000), {14001, 14000}},
      {"GIF of 15811 x 15811 whose one flat frame is kept aside to be restored", flatGif(15811, 15811, 15811, 15811, 3),
       {15811, 15811}},
      {"icon whose PNG is 15000 x 15000", iconOfPng(flatPng()), {15000, 15000}},
      // The decoder walks every pixel a frame's codes stand for: 18 s and 7 s of Qt's plain reader.
      {"GIF of 1 x 1 whose 812 KB of codes stand for 2.25 billion pixels", flatGif(1, 1, 1, 1, -1, 0, 0, 2'250'000'000),
       {1, 1}},
      {"GIF of 64 x 64 whose 371 KB of codes stand for 1 billion pixels",
       flatGif(64, 64, 64, 64, -1, 0, 0, 1'025'000'000), {64, 64}},
  };
  return all;
}

// Headers of the text formats Qt's readers are asked in turn, a few bytes claiming a canvas
// their file cannot hold. Qt's XBM reader decodes the whole picture to say whether it reads it.
inline const std::vector<Bomb>& textHeaderBombs() {
  static const std::vector<Bomb> all = {
      {"PPM header of 15000 x 15000", QByteArray("P6\n15000 15000\n255\n\x01\x02\x03"), {15000, 15000}},
      {"PBM header of 15000 x 15000", QByteArray("P4\n15000 15000\n\x01\x02\x03"), {15000, 15000}},
      {"XBM header of 15000 x 15000",
       QByteArray("#define b_width 15000\n#define b_height 15000\nstatic char b_bits[] = {0x00};\n"), {15000, 15000}},
      {"XBM header of 15000 x 15000 after a comment, its lines ended CR LF",
       QByteArray("/* drawn */\r\n#define b_width 15000\r\n#define b_height 15000\r\nstatic char b_bits[] = {\r\n 0xff };\r\n"),
       {15000, 15000}},
      {"XPM header of 15000 x 15000",
       QByteArray("/* XPM */\nstatic char *x[] = {\n\"15000 15000 1 1\",\n\"a c #ffffff\",\n\"aaaa\"};\n"),
       {15000, 15000}},
  };
  return all;
}

// PNGs of a few bytes a chunk of which claims 2 GB the file does not hold: the decoder would
// allocate it, and read into it, before finding the file short.
inline const std::vector<Bomb>& pngChunkBombs() {
  static const std::vector<Bomb> all = {
      {"tEXt claiming 2 GB before the picture data", pngChunkBomb("tEXt"), {64, 48}},
      {"zTXt claiming 2 GB before the picture data", pngChunkBomb("zTXt"), {64, 48}},
      {"iTXt claiming 2 GB before the picture data", pngChunkBomb("iTXt"), {64, 48}},
      {"tEXt claiming 2 GB after the picture data", pngChunkBomb("tEXt", false), {64, 48}},
      {"a chunk claiming more than the largest a chunk may", pngChunkBomb("tEXt", true, 0xFFFFFFF0u), {64, 48}},
  };
  return all;
}

// What a call costs: the memory the process added at its peak. Its time, which a shared
// machine's load stretches, is held in bench/, beside a reference measured in the same run.
struct Cost {
  double addedMb = 0;
};

inline Cost costOf(const std::function<void()>& call) {
  processmemory::PeakMemory memory;
  memory.start();
  call();
  Cost c;
  c.addedMb = memory.addedMb();
  return c;
}

// The most the decodings a call made held of the decode budget at once, in bytes as they
// asked (what the decoder allocates): 0 for a picture refused before any decoder.
template <typename Call>
qint64 reservedBy(Call&& call) {
  platform::resetDecodeBudgetHighWater();
  call();
  return platform::decodeBudgetHighWater();
}

}  // namespace picturefixtures
