#pragma once
// Smaller copies of decoded pictures at a cost bounded by the picture's own pixels.
//
// QImage::scaled(..., Qt::SmoothTransformation) first converts a picture of any format but
// 32-bit colour to a full-size 32-bit copy: a grey, palette or 1-bit picture of 100 MP takes
// 400 MB more, and seconds, for a copy a few hundred pixels wide. These read the picture a
// row at a time instead, so what they hold beyond it is the copy they make and one row.
#include <QImage>
#include <QSize>

namespace platform {

// The picture reduced to size (not kept in proportion), averaged over the pixels each of
// the copy's pixels stands for; in 32-bit colour (ARGB32_Premultiplied when the picture has
// transparency, else RGB32), the formats drawing takes without converting. A size no
// smaller than the picture in both directions, or invalid, gives the picture as it is.
QImage reducePicture(const QImage& picture, QSize size);

// The picture in the 32-bit colour format above, converted a row at a time for a picture
// that is no such format; as it is otherwise.
QImage drawableCopy(const QImage& picture);

}  // namespace platform
