#pragma once
// Pictures from files and memory. Opening never reports an error: a missing, unreadable
// or non-picture file gives a null QImage. Orientation tags of photos are applied.
//
// Every decoding here first reads the picture's header and refuses, without decoding, a
// picture whose canvas (what the decoder allocates, for every format it reads) is larger
// than kMaxPicturePixels, beyond the decoder's memory limit or absurd for the file's size;
// a JPEG any of whose scans ends before its blocks do (the decoder would fill the rest with
// grey, after allocating the whole picture), and as too large one whose scans ask more
// decoding work than encoders write (kMaxJpegScanPasses).
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class QIODevice;

namespace platform {

// The largest picture opened, in pixels: about 1 GB once decoded, above the largest
// camera photos.
inline constexpr qint64 kMaxPicturePixels = 250'000'000;

// A picture up to this many pixels opens whatever its file's size; a larger one needs a
// byte of file for every kMaxPixelsPerByte pixels. Camera photos carry a byte for every one
// to five pixels, scans of a near-white page one for every ten to twenty; so a file under
// 1 MB never makes the decoder allocate more than about 100 MB.
inline constexpr qint64 kFreePicturePixels = 25'000'000;
inline constexpr qint64 kMaxPixelsPerByte = 25;

// Sets Qt's decoder memory limit to what a picture of kMaxPicturePixels needs; idempotent,
// and done by every open function below, so calling it at start-up is optional.
void raisePictureSizeLimit();

QImage openPicture(const QString& path);
QImage decodePicture(const QByteArray& bytes);

// A picture taken whole or not at all.
enum class PictureStatus { Ok, Unreadable, Incomplete, TooLarge };
struct LoadedPicture {
  QImage image;                                   // null unless Ok
  PictureStatus status = PictureStatus::Unreadable;
  QSize size;                                     // upright canvas, as the header gives it; invalid when unread
};
LoadedPicture loadPictureFile(const QString& path);

// The checks of the header alone, without decoding: Ok, Unreadable or TooLarge, and the
// upright size the picture decodes to (a GIF's logical screen, an icon's first picture).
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
// whole; a JPEG is read into memory first for its check.
LoadedPicture readPicture(QIODevice& device, const DecodeSize& at = {}, int quality = -1);

// True when JPEG bytes run from their start marker through every segment to the end-of-image
// marker, or lack only that marker, and every scan codes all of its blocks within its own data;
// false for anything cut short, also when the end marker was put back after the cut, for bytes
// that are no JPEG, and for scans asking more work than kMaxJpegScanPasses (not walked).
bool jpegDataComplete(const QByteArray& bytes);

// Encodes at the encoder's default quality (PNG at `quality` when given); empty bytes when
// the image is null or fails. JPEG holds no transparency: a transparent picture is encoded
// as shown, on white. What they and savePicture write always passes the checks above: a flat
// picture that compresses below the bytes its size asks for gets comment filler (JPEG) or is
// stored uncompressed (PNG).
QByteArray encodeJpeg(const QImage& image);
QByteArray encodePng(const QImage& image, int quality = -1);

// Writes the picture atomically as "JPEG" or "PNG" (by format); false with error text on failure.
bool savePicture(const QImage& image, const QString& path, const char* format,
                 QString* error = nullptr);

}  // namespace platform
