#include "photostore/PictureCodec.h"

#include "platform/pictures/Pictures.h"

namespace photostore {

QImage decodePicture(const QByteArray& bytes) { return platform::decodePicture(bytes); }

namespace {

// The largest of the reductions JPEG decodes natively (1/8, 1/4, 1/2) that keeps the copy
// at least minWidth wide once upright; no smoothing pass is needed after it. Other formats
// are reduced by the same factor as they decode.
platform::DecodeSize previewSize(int minWidth) {
  return [minWidth](QSize raw, bool turned, const QByteArray&) {
    const int uprightWidth = turned ? raw.height() : raw.width();
    if (minWidth > 0)
      for (int d : {8, 4, 2})
        if ((uprightWidth + d - 1) / d >= minWidth) return QSize((raw.width() + d - 1) / d, (raw.height() + d - 1) / d);
    return QSize();
  };
}

QImage previewOf(const platform::LoadedPicture& loaded, QSize* fullSize, QString* refusal) {
  if (refusal) *refusal = platform::refusalReason(loaded);
  if (loaded.status != platform::PictureStatus::Ok) return {};
  if (fullSize) *fullSize = loaded.size;
  return loaded.image;
}

}  // namespace

QImage decodePreview(const QByteArray& bytes, int minWidth, QSize* fullSize, QString* refusal) {
  if (fullSize) *fullSize = QSize();
  return previewOf(platform::readPicture(bytes, previewSize(minWidth)), fullSize, refusal);
}

QImage decodePreview(QIODevice& device, int minWidth, QSize* fullSize, QString* refusal) {
  if (fullSize) *fullSize = QSize();
  return previewOf(platform::readPicture(device, previewSize(minWidth)), fullSize, refusal);
}

QSize storedPictureSize(const QByteArray& bytes, qint64 totalBytes) {
  if (bytes.isEmpty()) return {};
  const platform::LoadedPicture header = platform::readPictureHeader(bytes, totalBytes < 0 ? bytes.size() : totalBytes);
  return header.status == platform::PictureStatus::Ok ? header.size : QSize();
}

QImage readPictureFile(const QString& path) { return platform::openPicture(path); }

QByteArray encodeJpeg(const QImage& picture) { return platform::encodeJpeg(picture); }
// The fastest zlib level: a 12-megapixel photo takes about a fifth of the default's time
// for a few percent more bytes.
QByteArray encodePng(const QImage& picture) { return platform::encodePng(picture, kPngQuality); }

bool looksLikeJpeg(const QByteArray& bytes) {
  return bytes.size() >= 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 && uchar(bytes[2]) == 0xFF;
}

bool looksLikePng(const QByteArray& bytes) {
  return bytes.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8));
}

}  // namespace photostore
