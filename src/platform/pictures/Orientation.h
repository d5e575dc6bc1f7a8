#pragma once
// Turning a decoded picture the way its orientation tag asks, in its own memory.
//
// Qt's own turn (QImageReader's auto-transform) makes a second whole picture for a quarter
// turn (tags 5 to 8): a 200 MP portrait photo held 1.55 GB where its landscape twin holds
// 0.79 GB. Here a picture of 4, 8 or 16 bytes a pixel is turned where it lies, holding beside
// it a band of a sixteenth of its rows (kTurnScratchShare; one row of a picture of fewer than
// 32, a thin strip no photo is) for the turn; a picture of fewer bytes a pixel
// (grey, palette, 1-bit) is turned into a copy, which at most doubles what is a quarter or
// less of the widest picture, so it stays within what a picture of four bytes a pixel takes.
// Measured (Release, peak memory added, CPU time), a 200 MP camera photo of 24 MB chosen
// whole: tagged 6, 814 MB and 10.1 s; its untagged twin, 767 MB and 10.5 s; Qt's own turn,
// 1,528 MB and 20 s. A flat one of 3 MB: 814 MB and 9.4 s, untagged 766 MB and 7.2 s.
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
