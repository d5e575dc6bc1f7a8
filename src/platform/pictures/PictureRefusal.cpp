// The reasons a picture is not taken, as the user reads them.
#include "platform/pictures/JpegEntropy.h"
#include "platform/pictures/Pictures.h"

#include <QImageReader>
#include <QLocale>

namespace platform {

namespace {

// The English locale is fixed, so digits group with commas whatever the system's locale: 1234567
// reads 1,234,567.
QString grouped(qint64 n) { return QLocale(QLocale::English).toString(n); }

// Bytes in whole megabytes (10^6): a need rounded up, so one just past its limit never reads
// as equal to it; a limit to the nearest.
QString megabytes(qint64 bytes, bool up = true) {
  // Adding one less than the divisor rounds up, adding half rounds to the nearest: 1,000,001 bytes
  // give 2 MB as a need but 1 MB as a limit.
  return grouped((bytes + (up ? 999'999 : 500'000)) / 1'000'000) + QStringLiteral(" MB");
}

QString sides(QSize size) { return QStringLiteral("%1 x %2 pixels").arg(size.width()).arg(size.height()); }

}  // namespace

// Gives a clause without a capital or full stop, for a caller to set into its own sentence. The
// status is judged first, and the reason fields are read only under the status they belong to.
QString refusalReason(const LoadedPicture& picture) {
  switch (picture.status) {
    case PictureStatus::Ok:
      return {};
    case PictureStatus::Unreadable:
      switch (picture.unreadableFor) {
        case UnreadableFor::JpegArithmetic:
          return QStringLiteral("it is a JPEG coded arithmetically, a coding the program does not read");
        case UnreadableFor::JpegCoding:
          return QStringLiteral("it is a lossless or hierarchical JPEG, a coding the program does not read");
        case UnreadableFor::JpegLayout:
          return QStringLiteral("it is a JPEG whose colours are sampled in a layout the program cannot read");
        case UnreadableFor::NoMemory:
          // Needs its own reason: the size is already known by then, so the fallback below would
          // call the picture damaged.
          return QStringLiteral("the memory to turn it as its orientation tag asks could not be had");
        // Leaves only the inner switch, so the size decides: inspect sets it once the header has
        // given a canvas.
        case UnreadableFor::None:
          break;
      }
      // A header that read, and data the decoder could not: a damaged picture.
      if (picture.size.isValid()) return QStringLiteral("its data are cut short or damaged");
      return QStringLiteral("it is not a picture in a format the program reads, or it is damaged");
    // No size is named, because a PNG with a chunk claiming more than its file holds gets this
    // status before its size is read.
    case PictureStatus::Incomplete:
      return QStringLiteral("its data are cut short or damaged");
    // The one status that goes on to the second switch.
    case PictureStatus::TooLarge:
      break;
  }
  switch (picture.tooLargeFor) {
    case TooLargeFor::Pixels:
      return QStringLiteral("it has %1, more than the %2 million a picture may have")
          .arg(sides(picture.size), grouped(kMaxPicturePixels / 1'000'000));
    case TooLargeFor::IconSide:
      // The side limit fills both places marked %2, so it is passed once.
      return QStringLiteral("it is a picture of %1 in an icon, whose pictures are at most %2 x %2")
          .arg(sides(picture.size))
          .arg(kMaxIconSide);
    // Qt's limit is in MiB and is turned into bytes first, so a limit of 256 reads as 268 MB, in
    // the same unit as the need.
    case TooLargeFor::DecoderMemory:
      return QStringLiteral("decoding its %1 would take %2 of memory, more than the %3 a picture may take")
          .arg(sides(picture.size), megabytes(picture.neededBytes),
               megabytes(qint64(QImageReader::allocationLimit()) * 1024 * 1024, false));
    case TooLargeFor::FileSize:
      return QStringLiteral("it claims %1, far more than its file of %2 bytes can hold: the file is damaged")
          .arg(sides(picture.size), grouped(picture.fileBytes));
    case TooLargeFor::JpegScanWork:
      return QStringLiteral("it is stored in far more passes than a picture needs");
    case TooLargeFor::JpegCoefficients:
      return QStringLiteral("it is stored in several passes, and decoding its %1 would hold %2 of memory at once, "
                            "more than the %3 a picture may take")
          .arg(sides(picture.size), megabytes(picture.neededBytes), megabytes(kMaxJpegCoefficientBytes, false));
    // The canvas alone is within the limit here; only together with the pixels kept aside does it
    // pass it.
    case TooLargeFor::KeptFrame:
      return QStringLiteral("it has %1, and its first frame is to be restored later, so decoding it would keep "
                            "%2 more pixels aside: more than the %3 million a picture may have in all")
          .arg(sides(picture.size), grouped(picture.keptPixels), grouped(kMaxPicturePixels / 1'000'000));
    case TooLargeFor::GifCodes:
      // Names the frame, not the whole picture, since the coded pixels were judged against the
      // frame's own area.
      return QStringLiteral("its data code %1 pixels for a frame of %2: far more than it shows, as only damaged "
                            "data do")
          .arg(grouped(picture.codedPixels), sides(picture.frame));
    // Reached when the codes are in proportion to their frame but pass the overall limit, as
    // inspect tests the proportion first.
    case TooLargeFor::GifCodedWork:
      return QStringLiteral("its data code %1 pixels, more than the %2 million a picture may have")
          .arg(grouped(picture.codedPixels), grouped(kMaxPicturePixels / 1'000'000));
    case TooLargeFor::None:
      break;
  }
  // Covers a status of TooLarge that came without a reason.
  return QStringLiteral("it is too large to be opened (%1)").arg(sides(picture.size));
}

}  // namespace platform
