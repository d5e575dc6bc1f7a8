#pragma once
// Reads a JPEG's segments, its frame header and the coded data of its scans, Huffman codes and
// all, without transforming any block: whether the data hold every block the decoder will
// read, and how much decoding work its scans ask.
#include <QByteArray>
#include <QtGlobal>

namespace platform {

// The most decoding work a JPEG's scans may ask, in passes over every block of its picture: a
// baseline picture's one scan is one pass, a scan of one component of three the share of the
// blocks that component holds.
// Real files: the standard progressive script of the JPEG library's tools (jpegtran and cjpeg
// -progressive, Qt's progressive writer, ImageMagick's -interlace Plane) makes 10 scans and
// 5.3 passes (colour, 4:2:0), 4.7 (4:4:4) and 6 scans, 6 passes (grey); a jpegtran -scans
// script splitting the luma into 9 bands at three bit levels, 34 scans, 21.7 passes; those
// tools write at most 100 scans, so at most 100 passes.
// Hostile: a 5000 x 5000 grey picture of one DC scan and the same AC scan 10,000 times in
// 469 KB, 10,001 passes, takes the decoder 18.6 s (1.9 ms a pass); 100 passes of it cost
// about 0.2 s, the decoding of a 12 MP photo.
inline constexpr qint64 kMaxJpegScanPasses = 100;

enum class JpegScans {
  Whole,        // every scan codes all of its blocks within its data; the end marker may lack
  Cut,          // a scan's data end first (at a marker or the file's end), or no JPEG
  TooMuchWork,  // its scans ask more than kMaxJpegScanPasses, or its canvas is past
                // kMaxPicturePixels; not walked
};

// Counts the scans' work first, from their headers alone, then decodes every scan's codes from
// the first on (a progressive refinement scan is read by what the earlier ones left), each
// restart interval within its own data. Arithmetic coding is counted, not walked (Whole).
JpegScans judgeJpegScans(const QByteArray& bytes);

}  // namespace platform
