/*
 * Decides from a PNG's header whether its transparent colour is applied here, reads that colour
 * from the chunk's body, and clears the alpha of the matching pixels once the picture is decoded.
 */
#include "platform/pictures/PngKey.h"

#include "platform/ByteOrder.h"

#include <QRgba64>

namespace platform {

bool pngKeyHeldBack(const QByteArray& header) {
  return header.size() >= 13 && uchar(header[8]) == 16 && uchar(header[9]) == 2;
}

std::optional<PngColourKey> pngColourKey(const QByteArray& body) {
  if (body.size() != 6) return std::nullopt;
  const auto* d = reinterpret_cast<const uchar*>(body.constData());
  return PngColourKey{quint16(be16(d)), quint16(be16(d + 2)), quint16(be16(d + 4))};
}

QImage withPngKey(QImage opaque, const PngColourKey& key) {
  if (opaque.format() != QImage::Format_RGBX64 || !opaque.reinterpretAsFormat(QImage::Format_RGBA64))
    return opaque;
  for (int y = 0; y < opaque.height(); ++y) {
    auto* row = reinterpret_cast<QRgba64*>(opaque.scanLine(y));
    // All three samples must match in their full 16 bits: a red of 0x1234 against a key's 0x1235
    // stays opaque.
    for (int x = 0; x < opaque.width(); ++x)
      if (row[x].red() == key.red && row[x].green() == key.green && row[x].blue() == key.blue) row[x].setAlpha(0);
  }
  return opaque;
}

}  // namespace platform
