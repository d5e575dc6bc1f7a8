#pragma once
// Decoding and encoding of slot pictures from and to bytes in memory. Decoding turns the
// picture upright by its orientation tag and refuses pictures beyond a memory limit.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace photostore {

// A picture from bytes in any supported format; a null picture when they hold none.
QImage decodePicture(const QByteArray& bytes);
// A copy for drawing, reduced as far as the decoder does it cheaply (JPEG at 1/2, 1/4 or
// 1/8) while staying at least minWidth wide; formats the decoder cannot reduce come whole.
// *fullSize receives the upright size of the full picture.
QImage decodePreview(const QByteArray& bytes, int minWidth, QSize* fullSize);
// A picture read from a file; a null picture when the file is missing or holds none.
QImage readPictureFile(const QString& path);

// Empty on failure. Quality -1 is the encoder's default.
QByteArray encodeJpeg(const QImage& picture);
QByteArray encodePng(const QImage& picture);

bool looksLikeJpeg(const QByteArray& bytes);
bool looksLikePng(const QByteArray& bytes);

}  // namespace photostore
