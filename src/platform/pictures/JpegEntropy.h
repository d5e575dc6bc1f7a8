#pragma once
// Reads a JPEG's segments, its frame header and the coded data of its scans, Huffman codes and
// all, without transforming any block: whether the data hold every block the decoder will
// read, and how much decoding work its scans ask.
#include <QByteArray>
#include <QtGlobal>

#include "platform/pictures/Pictures.h"

namespace platform {

// The most decoding work a JPEG's scans may ask: the blocks they decode, over every scan and
// component, for each block of its canvas (8 x 8 pixels). A baseline photo asks 1.5 (colour,
// 4:2:0) to 4 (CMYK); a scan of one component of a quarter of the canvas, a quarter.
// Real files (the JPEG library's standard progressive script, as cjpeg and jpegtran
// -progressive and Qt's progressive writer write it): colour
// 4:2:0, 10 scans, 8; 4:4:4, 14; grey, 6 scans, 6; CMYK, 18 scans, 24. Decoding them (CPU time
// on a loaded machine, peak memory): at 12 MP, 0.4 s and 47 MB (4:2:0 baseline), 0.8-1.3 s and
// 81 MB (4:2:0), 1.5 s and 115 MB (4:4:4), 0.7 s and 35 MB (grey), 1.8-2.5 s and 139 MB
// (CMYK); at 200 MP, 6.9 s and 764 MB (4:2:0 baseline), 14 s and 1.3 GB (4:2:0), 35 s and
// 2.3 GB (CMYK, refused by kMaxJpegCoefficientBytes below).
// Hostile: scans that make the decoder visit every block of a component and code nothing, a
// few hundred bytes each whatever the canvas (no DC scan: the decoder warns and goes on). A
// 640 KB CMYK picture of 15811 x 15811 and 400 of them, 100 passes over every component, took
// 36 s and 2.9 GB. At this bound the costliest take, grey at 250 MP: 5.1 s and 718 MB, 14 s
// refining every coefficient; CMYK at 125 MP (the most kMaxJpegCoefficientBytes holds): 11-14
// s and 1.4 GB, 16 s refining; no more than a real progressive photo of their size.
inline constexpr qint64 kMaxJpegScanBlocks = 32;

// A JPEG of more than one scan (progressive, or sequential scans of one component each) makes
// the decoder hold every coefficient of every component until the last scan, 128 bytes a
// block, beside the picture: at most what the largest canvas takes. Real files: 2 bytes a
// pixel (grey), 3 (colour 4:2:0), 4 (4:2:2), 6 (4:4:4), 8 (CMYK), so a progressive photo
// opens up to kMaxPicturePixels in 4:2:0 and 4:2:2, up to 166 MP in 4:4:4, 125 MP in CMYK.
inline constexpr qint64 kMaxJpegCoefficientBytes = kMaxPicturePixels * 4;

enum class JpegScans {
  Whole,        // every scan codes all of its blocks within its data; the end marker may lack
  Cut,          // a scan's data end first (at a marker or the file's end), a restart comes out
                // of turn, or no JPEG
  TooMuchWork,  // its scans ask more than kMaxJpegScanBlocks; not walked
  TooLarge,     // more coefficients to hold than kMaxJpegCoefficientBytes, or a canvas past
                // kMaxPicturePixels; not walked
  Arithmetic,   // arithmetic-coded (its frame SOF9 to SOF11, or hierarchical SOF13 to SOF15): no
                // walk tells a cut from the end of its data; not walked
  Unjudged,     // lossless or hierarchical, Huffman-coded: the same; no camera, phone or browser
                // writes either
  Layout,       // components sampled in a way the decoder refuses (below); not walked
  Inconsistent, // its scans leave a component without its first DC scan (AC scans before it, or
                // none at all), or refine coefficients no first scan coded or out of turn: the
                // decoder warns and shows the picture wrong. Judged from the scan headers; not
                // walked
};

// The sampling the decoder takes: one, three or four components (grey, colour, CMYK), each
// factor from 1 to 4 and a whole fraction of the largest (its upsampling takes no other
// ratio: 3 beside 2 is refused), and at most 10 blocks in the MCU of a scan of several
// components. Real files: 1x1, 2x1, 1x2 and 2x2 beside 1x1 (what cameras, phones and
// encoders write), 4x1 and 4x2 beside 1x1 (some video and scanner encoders).
inline constexpr int kMaxJpegBlocksInMcu = 10;

// Counts the scans' work and checks their progression first, from their headers alone, then
// decodes every scan's codes from the first on (a progressive refinement scan is read by what
// the earlier ones left), each restart interval within its own data.
JpegScans judgeJpegScans(const QByteArray& bytes);

}  // namespace platform
