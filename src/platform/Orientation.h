#pragma once
// Turning a decoded picture the way its orientation tag asks, in its own memory.
//
// Qt's own turn (QImageReader's auto-transform) makes a second whole picture for a quarter
// turn (tags 5 to 8): a 200 MP portrait photo held 1.55 GB where its landscape twin holds
// 0.79 GB. Here a picture of 4 or 8 bytes a pixel is turned where it lies, holding beside it
// a sixteenth of it (kTurnScratchShare) for the turn; a picture of fewer bytes a pixel
// (grey, palette, 1-bit) is turned into a copy, which at most doubles what is a quarter or
// less of the widest picture, so it stays within what a picture of four bytes a pixel takes.
#include <QImage>
#include <QImageIOHandler>
#include <QSize>

namespace platform {

// The part of a picture the in-place quarter turn holds beside it at its peak.
inline constexpr int kTurnScratchShare = 16;

// The picture as its tag shows it; `how` as QImageReader::transformation() reads the tag.
// A null image stays null; a picture that cannot be given the memory for its turn gives null.
QImage orientedPicture(QImage picture, QImageIOHandler::Transformations how);

// The bytes the turn of a picture stored at `stored`, decoded at `bytesPerPixel`, holds
// besides the picture itself, for the decoding's budget.
qint64 turnCostBytes(QSize stored, int bytesPerPixel, QImageIOHandler::Transformations how);

}  // namespace platform
