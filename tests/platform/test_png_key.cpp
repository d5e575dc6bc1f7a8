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
#include "platform/pictures/Pictures.h"
#include "platform/TextFiles.h"
#include "support/KeyedPngs.h"
#include "support/PictureFixtures.h"

using namespace platform;
using keyedpngs::KeyedPng;
using keyedpngs::Samples;
using keyedpngs::be16s;
using keyedpngs::colourAt;
using keyedpngs::differences;

namespace {

std::function<Samples(int, int)> smallGrey(int depth) {
  return [depth](int x, int y) { return Samples{quint16((x + 3 * y) % (1 << depth))}; };
}

std::vector<std::pair<std::string, KeyedPng>> keyedPngs() {
  const QByteArray colourKey = be16s({0x1234, 0x5678, 0x9ABC});
  return {
      {"16-bit colour", keyedpngs::colourKeyed(32, 32)},
      {"16-bit colour, interlaced", keyedpngs::colourKeyed(13, 11, true)},
      {"16-bit colour, one pixel wide", {1, 9, 2, 16, false, colourAt, colourKey}},
      {"16-bit colour with a gamma chunk", {17, 5, 2, 16, false, colourAt, colourKey,
                                             picturefixtures::pngChunk("gAMA", QByteArray("\0\0\xB1\x8F", 4))}},
      {"16-bit colour whose key no pixel has", {9, 9, 2, 16, false, colourAt, be16s({1, 2, 3})}},
      {"16-bit colour whose tRNS is too short to be taken", {9, 9, 2, 16, false, colourAt, be16s({0x1234, 0x5678})}},
      // Opaque, as the format and the decoder have them: a third of these pixels are the key.
      {"16-bit colour whose tRNS is too long to be taken",
       {9, 9, 2, 16, false, colourAt, be16s({0x1234, 0x5678, 0x9ABC, 0})}},
      {"16-bit colour whose tRNS comes after its data",
       {9, 9, 2, 16, false, colourAt, colourKey, {}, true}},
      {"16-bit grey", keyedpngs::greyKeyed(32, 32)},
      {"16-bit grey, interlaced", keyedpngs::greyKeyed(13, 11, true)},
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
