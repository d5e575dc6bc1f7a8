// PNGs whose tRNS chunk names a transparent colour (a key): the picture read has exactly the
// samples written, the key's pixels transparent, the same on every decoding and from every
// reader, and a save stores those pixels. 16-bit colour is the case the decoder got wrong.
#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "photostore/PictureCodec.h"
#include "platform/Pictures.h"
#include "platform/TextFiles.h"
#include "support/PictureFixtures.h"

using namespace platform;

namespace {

using Samples = std::array<quint16, 3>;  // grey in the first only

struct KeyedPng {
  int width = 0, height = 0;
  int colourType = 2;  // 0 grey, 2 colour
  int depth = 16;
  bool interlaced = false;
  std::function<Samples(int x, int y)> at;
  QByteArray trns;        // the tRNS body; empty for none
  QByteArray before = {};  // chunks put before the tRNS

  int channels() const { return colourType == 2 ? 3 : 1; }

  // One row of the given pixels, packed as the format packs them at this depth.
  QByteArray row(const std::vector<QPoint>& pixels) const {
    QByteArray out(1, '\0');  // filter: none
    quint32 bits = 0;
    int filled = 0;
    for (QPoint p : pixels) {
      const Samples s = at(p.x(), p.y());
      for (int c = 0; c < channels(); ++c) {
        if (depth == 16) {
          out += char(s[size_t(c)] >> 8);
          out += char(s[size_t(c)] & 0xFF);
        } else {
          bits = (bits << depth) | s[size_t(c)];
          filled += depth;
          if (filled == 8) out += char(bits), bits = 0, filled = 0;
        }
      }
    }
    if (filled > 0) out += char(bits << (8 - filled));
    return out;
  }

  QByteArray bytes() const {
    QByteArray raw;
    // Adam7: the seven passes, each a picture of its own rows; or the rows as they come.
    using Pass = std::array<int, 4>;  // first column and row, steps across and down
    const std::vector<Pass> passes = interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                                : std::vector<Pass>{{0, 0, 1, 1}};
    for (const Pass& pass : passes) {
      for (int y = pass[1]; y < height; y += pass[3]) {
        std::vector<QPoint> pixels;
        for (int x = pass[0]; x < width; x += pass[2]) pixels.push_back({x, y});
        if (!pixels.empty()) raw += row(pixels);
      }
    }
    QByteArray png = picturefixtures::pngHead(quint32(width), quint32(height), depth, colourType);
    png[8 + 8 + 12] = char(interlaced ? 1 : 0);
    png = png.left(8) + picturefixtures::pngChunk("IHDR", png.mid(16, 13));
    png += before;
    if (!trns.isEmpty()) png += picturefixtures::pngChunk("tRNS", trns);
    return png + picturefixtures::pngChunk("IDAT", qCompress(raw, 9).mid(4)) + picturefixtures::pngChunk("IEND", {});
  }

  // The key's samples, when the tRNS body is one the format takes.
  std::optional<Samples> key() const {
    if (trns.size() != 2 * channels()) return std::nullopt;
    Samples k{};
    for (int c = 0; c < channels(); ++c)
      k[size_t(c)] = quint16((uchar(trns[2 * c]) << 8) | uchar(trns[2 * c + 1]));
    return k;
  }

  // The pixel the format defines at (x, y), at 16 bits a sample.
  QRgba64 expected(int x, int y) const {
    const Samples s = at(x, y);
    const std::optional<Samples> k = key();
    bool keyed = k.has_value();
    for (int c = 0; c < channels(); ++c) keyed = keyed && s[size_t(c)] == (*k)[size_t(c)];
    if (keyed) return QRgba64::fromRgba64(0, 0, 0, 0);
    const auto wide = [&](quint16 v) { return quint16(depth == 16 ? v : v * 65535u / ((1u << depth) - 1)); };
    const quint16 r = wide(s[0]), g = wide(colourType == 2 ? s[1] : s[0]), b = wide(colourType == 2 ? s[2] : s[0]);
    return QRgba64::fromRgba64(r, g, b, 65535);
  }
};

QByteArray be16s(std::initializer_list<quint16> values) {
  QByteArray out;
  for (quint16 v : values) out += char(v >> 8), out += char(v & 0xFF);
  return out;
}

// Where the picture differs from what the format defines: the first few places, or empty.
std::string differences(const QImage& image, const KeyedPng& png) {
  if (image.size() != QSize(png.width, png.height)) return "size differs";
  const QImage wide = image.convertToFormat(QImage::Format_RGBA64);
  std::string out;
  int count = 0;
  for (int y = 0; y < png.height; ++y)
    for (int x = 0; x < png.width; ++x) {
      const QRgba64 got = reinterpret_cast<const QRgba64*>(wide.constScanLine(y))[x];
      const QRgba64 want = png.expected(x, y);
      const bool same = want.alpha() == 0 ? got.alpha() == 0 : got == want;
      if (!same && count++ < 3)
        out += QStringLiteral("(%1,%2): %3 not %4; ")
                   .arg(x)
                   .arg(y)
                   .arg(got, 16, 16, QLatin1Char('0'))
                   .arg(want, 16, 16, QLatin1Char('0'))
                   .toStdString();
    }
  return count ? std::to_string(count) + " pixels differ: " + out : std::string();
}

// Colours across the picture, a third of its pixels the key, and some a single step of one
// sample away from it (a comparison at 8 bits would take them for it).
Samples colourAt(int x, int y) {
  if ((x + y) % 3 == 0) return {0x1234, 0x5678, 0x9ABC};
  if ((x + 2 * y) % 7 == 0) return {0x1234, 0x5678, 0x9ABD};
  return {quint16(x * 2003), quint16(y * 1999), quint16(0xFFFF - x * y * 7)};
}
Samples greyAt(int x, int y) { return {quint16((x + y) % 3 == 0 ? 0x4242 : (x + 2 * y) % 7 == 0 ? 0x4243 : x * 2000 + y)}; }
std::function<Samples(int, int)> smallGrey(int depth) {
  return [depth](int x, int y) { return Samples{quint16((x + 3 * y) % (1 << depth))}; };
}

std::vector<std::pair<std::string, KeyedPng>> keyedPngs() {
  const QByteArray colourKey = be16s({0x1234, 0x5678, 0x9ABC});
  return {
      {"16-bit colour", {32, 32, 2, 16, false, colourAt, colourKey}},
      {"16-bit colour, interlaced", {13, 11, 2, 16, true, colourAt, colourKey}},
      {"16-bit colour, one pixel wide", {1, 9, 2, 16, false, colourAt, colourKey}},
      {"16-bit colour with a gamma chunk", {17, 5, 2, 16, false, colourAt, colourKey,
                                             picturefixtures::pngChunk("gAMA", QByteArray("\0\0\xB1\x8F", 4))}},
      {"16-bit colour whose key no pixel has", {9, 9, 2, 16, false, colourAt, be16s({1, 2, 3})}},
      {"16-bit colour whose tRNS is too short to be taken", {9, 9, 2, 16, false, colourAt, be16s({0x1234, 0x5678})}},
      {"16-bit grey", {32, 32, 0, 16, false, greyAt, be16s({0x4242})}},
      {"16-bit grey, interlaced", {13, 11, 0, 16, true, greyAt, be16s({0x4242})}},
      {"8-bit colour", {20, 10, 2, 8, false, [](int x, int y) { return Samples{quint16((x * 40) % 256), quint16(y * 20), 10}; },
                        be16s({40, 20, 10})}},
      {"8-bit grey", {20, 10, 0, 8, false, smallGrey(8), be16s({5})}},
      {"4-bit grey", {21, 10, 0, 4, false, smallGrey(4), be16s({5})}},
      {"2-bit grey", {23, 10, 0, 2, false, smallGrey(2), be16s({1})}},
      {"1-bit grey, interlaced", {19, 10, 0, 1, true, smallGrey(1), be16s({1})}},
  };
}

}  // namespace

// Each picture read is the picture its samples define, the same from bytes twice, from a
// device read as it goes, from a file and from an icon holding it.
TEST(PngKey, KeyedPicturesHaveTheirSamplesAndTransparencyEveryTime) {
  QTemporaryDir dir;
  for (const auto& [what, png] : keyedPngs()) {
    SCOPED_TRACE(what);
    const QByteArray bytes = png.bytes();
    const LoadedPicture first = readPicture(bytes), second = readPicture(bytes);
    ASSERT_EQ(first.status, PictureStatus::Ok);
    EXPECT_EQ(differences(first.image, png), "");
    EXPECT_EQ(differences(second.image, png), "");
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    EXPECT_EQ(differences(readPicture(device).image, png), "");
    const QString path = dir.filePath("keyed.png");
    ASSERT_TRUE(writeBytes(path, bytes).ok);
    EXPECT_EQ(differences(openPicture(path), png), "");
    EXPECT_EQ(differences(decodePicture(picturefixtures::iconOfPng(bytes)), png), "");
  }
}

// A keyed picture stored again, as a photo is saved, holds the same pixels; and reduced for a
// slot, the key's pixels stay transparent and the rest keep their colour.
TEST(PngKey, AKeyedPictureSavedOrReducedKeepsItsPixels) {
  QTemporaryDir dir;
  for (const auto& [what, png] : keyedPngs()) {
    SCOPED_TRACE(what);
    const QImage read = decodePicture(png.bytes());
    const QString path = dir.filePath("saved.png");
    ASSERT_TRUE(savePicture(read, path, "PNG"));
    EXPECT_EQ(differences(openPicture(path), png), "");
    EXPECT_EQ(differences(decodePicture(photostore::encodePng(read)), png), "");
  }
  // The left half the key, the right half one colour: reduced to 16 x 16.
  KeyedPng halves{64, 64, 2, 16, false, [](int x, int) {
                    return x < 32 ? Samples{0x1234, 0x5678, 0x9ABC} : Samples{0xC0C0, 0x4040, 0x2020};
                  }, be16s({0x1234, 0x5678, 0x9ABC})};
  QSize full;
  const QImage reduced = photostore::decodePreview(halves.bytes(), 16, &full).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(full, QSize(64, 64));
  ASSERT_EQ(reduced.size(), QSize(16, 16));
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(qAlpha(reduced.pixel(3, y)), 0);
    EXPECT_EQ(reduced.pixel(12, y), qRgba(0xC0, 0x40, 0x20, 255));
  }
}
