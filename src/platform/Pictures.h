#pragma once
// Pictures from files and memory. Opening never reports an error: a missing, unreadable
// or non-picture file gives a null QImage. Orientation tags of photos are applied.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace platform {

// Raises Qt's decoder limit so large camera photos open; idempotent, and done by every
// open function below, so calling it at start-up is optional.
void raisePictureSizeLimit();

QImage openPicture(const QString& path);
QImage decodePicture(const QByteArray& bytes);

// A picture file taken whole or not at all. The decoder fills what is missing from a cut-off
// JPEG with grey and says nothing, so such a file counts as incomplete here.
enum class PictureStatus { Ok, Unreadable, Incomplete, TooLarge };
struct LoadedPicture {
  QImage image;                                   // null unless Ok
  PictureStatus status = PictureStatus::Unreadable;
  QSize size;                                     // as the header gives it; invalid when unread
};
LoadedPicture loadPictureFile(const QString& path);

// True when JPEG bytes run from their start marker through every segment and scan to the
// end-of-image marker; false for anything cut short (and for bytes that are no JPEG).
bool jpegDataComplete(const QByteArray& bytes);

// Encodes at the encoder's default quality; empty bytes when the image is null or fails.
QByteArray encodeJpeg(const QImage& image);
QByteArray encodePng(const QImage& image);

// Writes the picture atomically as "JPEG" or "PNG" (by format); false with error text on failure.
bool savePicture(const QImage& image, const QString& path, const char* format,
                 QString* error = nullptr);

}  // namespace platform
