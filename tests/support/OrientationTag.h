#pragma once
// JPEGs carrying an EXIF orientation tag, as cameras write for a photo held turned. (Qt's
// writer turns the pixels instead of writing the tag.)
#include <QByteArray>

namespace orientationtag {

// The JPEG with an APP1 segment after its start marker whose one entry is the orientation
// (1 to 8) given.
inline QByteArray tagged(const QByteArray& jpeg, int orientation) {
  QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08", 8);        // big-endian, the first entries at 8
  tiff += QByteArray("\x00\x01", 2);                        // one entry
  tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8);  // Orientation, a SHORT
  tiff += char(orientation >> 8);
  tiff += char(orientation & 0xFF);
  tiff += QByteArray("\x00\x00", 2);
  tiff += QByteArray("\x00\x00\x00\x00", 4);  // no more entries
  const QByteArray body = QByteArray("Exif\x00\x00", 6) + tiff;
  QByteArray segment("\xFF\xE1", 2);
  segment += char((body.size() + 2) >> 8);
  segment += char((body.size() + 2) & 0xFF);
  return jpeg.left(2) + segment + body + jpeg.mid(2);
}

}  // namespace orientationtag
