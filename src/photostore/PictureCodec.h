#pragma once
// Decoding and encoding of slot pictures from and to bytes in memory. Decoding turns the
// picture upright by its orientation tag and refuses, from the header, pictures beyond the
// size limits and JPEG data that ends before its picture (platform::readPicture).
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

namespace photostore {

// A picture from bytes in any supported format; a null picture when they hold none.
QImage decodePicture(const QByteArray& bytes);
// A copy for drawing, reduced as far as the decoder does it cheaply (JPEG at 1/2, 1/4 or
// 1/8) while staying at least minWidth wide; other formats are reduced by the same factor.
// *fullSize receives the upright size of the full picture; both are null when refused, and
// *refusal then says why (platform::refusalReason).
QImage decodePreview(const QByteArray& bytes, int minWidth, QSize* fullSize, QString* refusal = nullptr);
// The same read from a device as the decoder goes (a large PNG row is never held whole).
QImage decodePreview(QIODevice& device, int minWidth, QSize* fullSize, QString* refusal = nullptr);
// The upright size the bytes decode to, read from the picture's header without decoding
// it; invalid when the header does not read or the picture is refused by it (too large, or
// absurd for totalBytes, the length of the whole picture when bytes are its head only).
// Bytes whose header reads may still fail to decode.
QSize storedPictureSize(const QByteArray& bytes, qint64 totalBytes = -1);
// A picture read from a file; a null picture when the file is missing or holds none.
QImage readPictureFile(const QString& path);

// The PNG writer's quality for photo rows: zlib level 1, lossless like every level.
inline constexpr int kPngQuality = 80;

// Empty on failure. JPEG at the encoder's default quality; PNG at kPngQuality.
QByteArray encodeJpeg(const QImage& picture);
QByteArray encodePng(const QImage& picture);

bool looksLikeJpeg(const QByteArray& bytes);
bool looksLikePng(const QByteArray& bytes);

}  // namespace photostore
