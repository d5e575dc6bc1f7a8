#pragma once
// PNGs of grey or colour with a transparent colour (tRNS), written sample by sample, and
// what the format defines each pixel to be, for comparing a decoding against.
#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRgba64>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/PictureFixtures.h"

namespace keyedpngs {

using Samples = std::array<quint16, 3>;  // grey in the first only

struct KeyedPng {
  int width = 0, height = 0;
  int colourType = 2;  // 0 grey, 2 colour
  int depth = 16;
  bool interlaced = false;
  std::function<Samples(int x, int y)> at;
  QByteArray trns;        // the tRNS body; empty for none
  QByteArray before = {};  // chunks put before the tRNS
  bool trnsAfterData = false;  // the tRNS after the picture data, where the format ignores it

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
    const QByteArray key = trns.isEmpty() ? QByteArray() : picturefixtures::pngChunk("tRNS", trns);
    const QByteArray data = picturefixtures::pngChunk("IDAT", qCompress(raw, 9).mid(4));
    return png + (trnsAfterData ? data + key : key + data) + picturefixtures::pngChunk("IEND", {});
  }

  // The key's samples, when the tRNS body is one the format takes.
  std::optional<Samples> key() const {
    if (trnsAfterData || trns.size() != 2 * channels()) return std::nullopt;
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

inline QByteArray be16s(std::initializer_list<quint16> values) {
  QByteArray out;
  for (quint16 v : values) out += char(v >> 8), out += char(v & 0xFF);
  return out;
}

// Where the picture differs from what the format defines: the first few places, or empty.
inline std::string differences(const QImage& image, const KeyedPng& png) {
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
inline Samples colourAt(int x, int y) {
  if ((x + y) % 3 == 0) return {0x1234, 0x5678, 0x9ABC};
  if ((x + 2 * y) % 7 == 0) return {0x1234, 0x5678, 0x9ABD};
  return {quint16(x * 2003), quint16(y * 1999), quint16(0xFFFF - x * y * 7)};
}
inline Samples greyAt(int x, int y) {
  return {quint16((x + y) % 3 == 0 ? 0x4242 : (x + 2 * y) % 7 == 0 ? 0x4243 : x * 2000 + y)};
}

// Such colours, keyed, as PngSuite's 16-bit colour pictures with a transparent colour are.
inline KeyedPng colourKeyed(int width, int height, bool interlaced = false) {
  return {width, height, 2, 16, interlaced, colourAt, be16s({0x1234, 0x5678, 0x9ABC})};
}
inline KeyedPng greyKeyed(int width, int height, bool interlaced = false) {
  return {width, height, 0, 16, interlaced, greyAt, be16s({0x4242})};
}

}  // namespace keyedpngs
