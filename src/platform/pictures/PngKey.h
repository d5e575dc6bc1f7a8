#pragma once
// The transparent colour (tRNS) of a 16-bit colour PNG, applied by the program.
//
// Qt's decoder gives such a picture eight bytes a pixel but has the six of its samples
// written into them unexpanded: rows run short and shift, the opaque colours come out wrong,
// the rest of each row keeps whatever its memory held (two decodings differ), and a save
// stores that memory in the photo. Without the chunk it decodes the picture opaque, every
// pixel written; the key is then applied here on the 16-bit samples, as the format defines
// it. 16-bit grey with a key, and every key of 8 bits or fewer, the decoder gets right.
#include <QByteArray>
#include <QImage>

#include <optional>

namespace platform {

struct PngColourKey {
  quint16 red = 0, green = 0, blue = 0;
};

// Whether a PNG of this header chunk's body (13 bytes) has its tRNS chunk held back from the
// decoder: 16-bit colour without alpha.
bool pngKeyHeldBack(const QByteArray& header);

// The key of such a picture's tRNS chunk body; nothing for a body the decoder would ignore
// (not six bytes).
std::optional<PngColourKey> pngColourKey(const QByteArray& body);

// The picture as decoded without its key (16-bit colour, opaque), its pixels of exactly the
// key's samples made transparent; in place, at the same eight bytes a pixel. Any other
// format is given back as it is.
QImage withPngKey(QImage opaque, const PngColourKey& key);

}  // namespace platform
