#pragma once
// Pictures from files and memory. Opening never reports an error: a missing, unreadable
// or non-picture file gives a null QImage. Orientation tags of photos are applied, a quarter
// turn in the picture's own memory (platform/pictures/Orientation.h). Every decoding takes its
// share of the one budget of the decodings at once (platform/pictures/DecodeBudget.h), waiting
// for it off the window's thread.
//
// Every decoding here first reads the picture's header and refuses, without decoding, a
// picture whose canvas (what the decoder allocates, for every format it reads) is larger
// than kMaxPicturePixels, beyond the decoder's memory limit or more than its file's bytes
// can hold; a JPEG any of whose scans ends before its blocks do (the decoder would fill the
// rest with grey, after allocating the whole picture) or whose scans leave a coefficient
// without its first scan (a progression missing its DC scans), and as too large one whose
// scans ask more decoding work or memory than encoders write (kMaxJpegScanBlocks and
// kMaxJpegCoefficientBytes); and a PNG any of whose chunks claims more bytes than the file
// holds (the decoder allocates what a chunk claims before reading it); a GIF whose first
// frame's codes stand for far more pixels than the frame has, or more than kMaxPicturePixels
// (GifCodes.h), which the decoder would walk one by one. The PNG decoder, also
// for an icon's PNG, is given only the chunks it makes the picture of: never a file's texts,
// which it would inflate whole (8 MB a chunk) and keep with the picture; nothing after the
// end chunk either, nor a 16-bit colour picture's transparent colour, applied here (PngKey.h).
//
// A bitmap's pixels that its data leave unset (run-length skips, lines or data ended early, a
// cut file) take index 0, its palette's first colour (black, or transparent, without one),
// the same every time; indices past its palette have the colour they are drawn in.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class QIODevice;

namespace platform {

// The largest picture opened, in pixels: 954 MiB once decoded at four bytes a pixel, above
// the largest camera photos and scans (200 MP). The decoder's memory limit is set to that
// many bytes and counts the bytes a pixel really takes: a 16-bit PNG decodes at eight, so
// half as many of its pixels open. That limit is the bound on what any file, small or not,
// makes the decoder allocate; choosing or saving a picture can hold one converted copy at
// four bytes a pixel besides (a 16-bit 5000 x 5000 PNG: 200 MB decoded, 100 MB copied).
// A GIF whose first frame is to be restored to the picture before it (disposal 3) makes the
// decoder copy that frame's area of the screen aside, also at four bytes a pixel: the screen
// and that area count together. Measured (Release, CPU time, peak memory): a flat frame over a
// screen of 15811 x 15811 (92 KB) holds 956 MB in 7-11 s, as a plain picture of 250 MP does;
// restored, 1.9 GB in 14-23 s, now refused; 11180 x 11180 restored, at the bound, 956 MB in
// 9-12 s. Animations restoring every frame as gifsicle, GraphicsMagick and Pillow write them,
// of a screen's size, open.
inline constexpr qint64 kMaxPicturePixels = 250'000'000;

// A picture up to this many pixels opens whatever its file's size. A larger one may claim
// no more pixels for each byte of its file than its format's encoders write for the
// flattest real picture, which bounds a small file's canvas by its bytes, not by its word.
// Measured at 40 MP (px/byte), the real pictures each limit takes, and what it refuses:
//  - JPEG: no flatness bound but what its coding can pack (leastJpegFileBytes): at most 512,
//    a grey progressive picture's one DC bit a block. White from Qt and libjpeg at q75 gives
//    64 in colour and 85 in grey, 170 optimised or progressive, 256 optimised grey; a blank
//    page whose DC sits in one full-precision scan 510.
//  - PNG: no flatness bound but what deflate can hold (leastPngFileBytes): a file smaller
//    than that is cut short or damaged, never a picture that compresses well.
//  - GIF 3000: an LZW code stands for at most 4096 pixels in 9-12 bits, so no frame passes
//    2730. Refused: a screen around a frame of one pixel, 6.9 million.
//  - BMP 128: a run codes at most 255 pixels in two bytes, a 1-bit row 8 pixels a byte.
//    Refused: run-length data that skips to its end, 208,000.
//  - the others (PPM, PBM, PGM, XBM, XPM) store every pixel: 8 at most. 25.
inline constexpr qint64 kFreePicturePixels = 25'000'000;
inline constexpr qint64 kJpegMostPixelsPerByte = 512;
inline constexpr qint64 kGifPixelsPerByte = 3000;
inline constexpr qint64 kBmpPixelsPerByte = 128;
inline constexpr qint64 kOtherPixelsPerByte = 25;
// The most pixels a byte of a picture of this format ("jpeg", "gif", ...) may claim; for a
// PNG, of one bit a pixel (what deflate packs of one-colour rows); for a JPEG, of one grey
// component coded progressively (one bit a block of 8 x 8).
qint64 mostPixelsPerByte(const QByteArray& format);

// The fewest bytes a JPEG of this frame header (head holds the JPEG from its start marker
// through its frame header) can take: its scans' coded data at a bit for every code they
// cannot leave out. Every block of every component is coded: a sequential scan gives each its
// DC difference and the end of its band, two codes of at least a bit; a progressive picture
// its first DC scan, one code, while its AC scans may pass over 32,767 blocks in one run of
// 15 bits or be left out. Counted over each component's own blocks (a 4:2:0 colour picture
// 1.5 blocks for every 64 pixels), without the padding of whole MCUs, headers, or the bytes
// restart markers add. A JPEG above kFreePicturePixels in fewer bytes cannot hold its picture
// and is refused as damaged; one that compresses well, never. 0 for no frame header in head,
// and for arithmetic coding and hierarchical frames, which may code a flat picture in next
// to nothing (and are not decoded: JpegEntropy.h). This is the whole rule for JPEG, as the
// flattest JPEG costs no more to decode than a real picture of its size, within the bounds
// on its scans (kMaxJpegScanBlocks, kMaxJpegCoefficientBytes).
qint64 leastJpegFileBytes(const QByteArray& head);

// Deflate codes at most 258 bytes in two bits (the longest match at the nearest distance, each
// code one bit long): 1032 bytes in one, whatever compresses them.
inline constexpr qint64 kDeflateMostBytesPerByte = 1032;
// The fewest bytes a PNG of this header chunk's body (13 bytes: sides, bit depth, colour type,
// interlace) can take: its rows' bytes, a filter byte each, deflated at
// kDeflateMostBytesPerByte. A PNG above kFreePicturePixels in fewer bytes cannot hold its
// picture and is refused as damaged. This is the whole rule for PNG, as the decoding of the
// flattest PNG costs no more than a real picture of its size: the decoder allocates the canvas
// at its own bits a pixel (one for a 1-bit page) and inflates the rows a few at a time.
// Measured (px/byte; Release, CPU time, memory added at the peak):
//  - taken: pages drawn at 600 dpi as a scanner gives them, 1 bit at zlib's level 9: signature
//    pages A4 1,396-1,501, A3 1,866 (real scans of such pages: 1,385-2,237), letters 300-390;
//    2-bit 170-690, 4-bit 100; a blank A4 page 3,070 (grey, 1 black) and 8,030 (a palette
//    whose 0 is white), where the bound is 8,244. An A4 page opens in 0.10-0.14 s and 4-8 MB,
//    A3 0.12 s and 9 MB; Qt's plain reader 0.08-0.16 s and 4-8 MB.
//  - the costliest taken: white 1-bit, 15811 x 15811 (250 MP) in 30 KB, 0.42 s and 34 MB
//    (the plain reader 0.50 s and 33 MB; at a slot's size 8.8 s and 1 GB, ours 0.50 s).
//  - refused, as damaged: that picture cut to its first kilobyte (0.02 s), a page cut to its
//    first 2 KB, a header claiming 8-bit colour over a blank 1-bit page's data.
qint64 leastPngFileBytes(const QByteArray& header);

// An icon's directory counts sides up to 256: a picture in an icon file larger than that
// (a 15000 x 15000 PNG) is refused whatever the file's size.
inline constexpr int kMaxIconSide = 256;

// Sets Qt's decoder memory limit to what a picture of kMaxPicturePixels needs; idempotent,
// and done by every open function below, so calling it at start-up is optional.
void raisePictureSizeLimit();

QImage openPicture(const QString& path);
QImage decodePicture(const QByteArray& bytes);

// A picture taken whole or not at all.
enum class PictureStatus { Ok, Unreadable, Incomplete, TooLarge };
// What makes a picture TooLarge.
enum class TooLargeFor {
  None,
  Pixels,            // more pixels than kMaxPicturePixels (or a side no picture has)
  IconSide,          // a picture in an icon past kMaxIconSide
  DecoderMemory,     // its pixels, at the bytes each decodes to, past the decoder's memory limit
  FileSize,          // far more pixels than its file's bytes can hold (mostPixelsPerByte)
  JpegScanWork,      // scans asking more decoding work than kMaxJpegScanBlocks
  JpegCoefficients,  // scans making the decoder hold more than kMaxJpegCoefficientBytes
  KeptFrame,         // with the copy of a frame its decoder keeps aside, past kMaxPicturePixels
  GifCodes,          // a GIF frame's codes standing for far more pixels than it has (mostGifCodedPixels)
  GifCodedWork,      // a GIF frame's codes standing for more pixels than kMaxPicturePixels
};
// What makes a picture whose header reads Unreadable, where the program knows.
enum class UnreadableFor {
  None,           // damaged, cut short, or no picture the program reads
  JpegArithmetic, // a JPEG coded arithmetically (its frame SOF9 to SOF11)
  JpegCoding,     // a JPEG of the lossless or hierarchical processes
  JpegLayout,     // a JPEG whose components' sampling the decoder does not take
  NoMemory,       // the memory to turn it as its orientation tag asks was not to be had
};
struct LoadedPicture {
  QImage image;                                   // null unless Ok
  PictureStatus status = PictureStatus::Unreadable;
  UnreadableFor unreadableFor = UnreadableFor::None;
  QSize size;                                     // upright canvas, as the header gives it; invalid when unread
  TooLargeFor tooLargeFor = TooLargeFor::None;
  qint64 neededBytes = 0;  // DecoderMemory, JpegCoefficients: the memory its decoding asks
  qint64 fileBytes = 0;    // FileSize: the length of its file
  qint64 keptPixels = 0;   // KeptFrame: the pixels of the frame kept aside
  qint64 codedPixels = 0;  // GifCodes, GifCodedWork: the pixels the decoded frame's codes stand for
  QSize frame;             // GifCodes: that frame's sides
  // TooLarge for the decoding work a JPEG's scans ask, not its canvas.
  bool tooManyScans() const { return tooLargeFor == TooLargeFor::JpegScanWork; }
};

// Why a picture was not taken, as a user reads it ("it has 20000 x 15000 pixels, more than
// ..."), from any status but Ok; empty for Ok.
QString refusalReason(const LoadedPicture& picture);
LoadedPicture loadPictureFile(const QString& path);

// The checks of the header alone, without decoding: Ok, Unreadable, TooLarge, or Incomplete
// for a PNG a chunk of which claims more than totalBytes; and the upright size the picture
// decodes to (a GIF's logical screen, an icon's first picture).
// head holds the picture's first bytes (a JPEG's frame header and a GIF's first frame
// header lie within 128 KiB), totalBytes the length of all of them.
LoadedPicture readPictureHeader(const QByteArray& head, qint64 totalBytes);
// The same for a file, reading no more of it than its header needs.
LoadedPicture readPictureHeaderFile(const QString& path);

// The size to decode a picture at, from the size it is stored at (before its orientation
// tag turns it), whether the tag turns it a quarter, and its format ("jpeg", "png", ...).
// An invalid size, or one no smaller than stored, decodes it whole.
using DecodeSize = std::function<QSize(QSize stored, bool turned, const QByteArray& format)>;

// The checked decoding behind every function here: the header first (size, limit, and for
// a JPEG that its data is whole), then the picture at the size `at` gives, upright. A
// quality from 0 to 100 is handed to the decoder (below 50 JPEG decodes faster, a little
// less exactly); -1 leaves its default.
LoadedPicture readPicture(const QByteArray& bytes, const DecodeSize& at = {}, int quality = -1);
// The same from an open device, read as the decoder goes, so a large PNG is never held
// whole, nor a sequential JPEG asked at 1/2, 1/4 or 1/8 (JpegReduced.h: its decoder's own
// warnings tell a cut); any other JPEG is read into memory first for its check.
LoadedPicture readPicture(QIODevice& device, const DecodeSize& at = {}, int quality = -1);

// True when JPEG bytes run from their start marker through every segment to the end-of-image
// marker, or lack only that marker, every scan codes all of its blocks within its own data and
// the scans come in an order the decoder takes; false for anything cut short, also when the end marker was put back after the cut, for bytes
// that are no JPEG, and for scans asking more work than kMaxJpegScanBlocks (not walked).
bool jpegDataComplete(const QByteArray& bytes);

// Encodes at the encoder's default quality (PNG at `quality` when given); empty bytes when
// the image is null or fails. JPEG holds no transparency: a transparent picture is encoded
// as shown, on white. What they and savePicture write always passes the checks above, as
// the encoder gives it. Pictures written earlier with filler (comment segments, a
// "fiLl" chunk) still open. Nothing is written of the texts a picture was read with (a
// JPEG's comments): only the picture is stored.
QByteArray encodeJpeg(const QImage& image);
QByteArray encodePng(const QImage& image, int quality = -1);

// Writes the picture atomically as "JPEG" or "PNG" (by format); false with error text on failure.
bool savePicture(const QImage& image, const QString& path, const char* format,
                 QString* error = nullptr);

}  // namespace platform
