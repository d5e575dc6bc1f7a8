// The picture checks: any bytes, read as a picture file the way every entry point reads one.
//
// Findings:
// - reading the header, or the checked decoding from memory or from a device, costs more
//   than a few times what a real 12 MP photo's decoding costs (CPU time or peak heap);
// - the three disagree: the header refuses what the decoding opens, the decoding opens a
//   picture of another size than its header gave, or the device path and the memory path
//   come to different ends;
// - a picture said to be Ok has no image; and any crash or sanitizer report;
// - what the program stores of a picture that opens (a PNG row, a JPEG file) costs more to
//   show than decoding it plainly does: more heap than its decoded pixels hold and the
//   drawing copy, or more than a few times the plain decoding's CPU time.
#include "FuzzSupport.h"

#include "photostore/PhotoSet.h"
#include "photostore/PictureCodec.h"
#include "platform/Pictures.h"

#include <QBuffer>

#include <cstring>

namespace {

fuzzsupport::Cost gYard;

QByteArray statusName(platform::PictureStatus s) {
  switch (s) {
    case platform::PictureStatus::Ok: return "Ok";
    case platform::PictureStatus::Unreadable: return "Unreadable";
    case platform::PictureStatus::Incomplete: return "Incomplete";
    case platform::PictureStatus::TooLarge: return "TooLarge";
  }
  return "?";
}

QByteArray describe(const platform::LoadedPicture& p) {
  return statusName(p.status) + ' ' + QByteArray::number(p.size.width()) + 'x' + QByteArray::number(p.size.height()) +
         " image " + QByteArray::number(p.image.width()) + 'x' + QByteArray::number(p.image.height());
}

// Stored as the program stores it and shown as a slot shows it: the cost of the drawing
// copy held against the cost of decoding the stored bytes whole, which is what their pixels
// ask. A heap above the decoded pixels (a whole 32-bit copy of a grey or palette picture) or
// a time far above the decoding is a finding.
void checkShowing(const QImage& opened, const char* mode) {
  const QByteArray stored =
      std::strcmp(mode, "row") == 0 ? photostore::encodePng(opened) : photostore::encodeJpeg(opened);
  // JPEG holds no side past 65500 pixels: the save says the photo could not be encoded.
  if (stored.isEmpty() && std::strcmp(mode, "file") == 0 && qMax(opened.width(), opened.height()) > 65500) return;
  fuzzsupport::check(!stored.isEmpty(), "a picture that opens cannot be stored", mode);
  QImage plain;
  const fuzzsupport::Cost decoding = fuzzsupport::costOf([&] { plain = photostore::decodePicture(stored); });
  fuzzsupport::check(plain.size() == opened.size(), "a stored picture opens at another size", mode);
  QImage copy;
  QSize full;
  auto show = [&] { copy = photostore::decodePreview(stored, photostore::kPreviewWidth, &full); };
  // Time by the pixels: the reduction is compiled with the fuzzer's instrumentation, the
  // decoders are not, so it may take as long a pixel as the checked decoding of the 12 MP
  // photo does, kCostFactor times over.
  const double pixels = double(plain.width()) * plain.height();
  const double cpuBound =
      3 * decoding.cpuSeconds + fuzzsupport::kCostFactor * gYard.cpuSeconds * pixels / 12e6 + 0.05;
  auto over = [&](const fuzzsupport::Cost& c) {
    const long long bound = plain.sizeInBytes() * 5 / 4 + copy.sizeInBytes() + (2 << 20);
    return c.peakBytes > bound || c.cpuSeconds > cpuBound;
  };
  fuzzsupport::Cost showing = fuzzsupport::costOf(show);
  if (over(showing)) showing = fuzzsupport::costOf(show);  // a busy machine, once
  fuzzsupport::check(!copy.isNull() && full == plain.size(), "a stored picture does not show", mode);
  const QByteArray detail = QByteArray(mode) + ' ' + QByteArray::number(plain.width()) + 'x' +
                            QByteArray::number(plain.height()) + " format " + QByteArray::number(int(plain.format())) +
                            ": showing " + QByteArray::number(showing.cpuSeconds, 'f', 3) + " s, " +
                            QByteArray::number(showing.peakBytes >> 10) + " KB; decoding " +
                            QByteArray::number(decoding.cpuSeconds, 'f', 3) + " s, " +
                            QByteArray::number(plain.sizeInBytes() >> 10) + " KB of pixels";
  fuzzsupport::check(!over(showing), "showing a stored picture costs more than decoding it", detail);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::startQt();
  fuzzsupport::quietQt();
  platform::raisePictureSizeLimit();
  gYard = fuzzsupport::yardstick([](const QByteArray& photo) { (void)platform::readPicture(photo); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::PictureStatus;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

  platform::LoadedPicture header;
  fuzzsupport::checkCost("costly header", gYard,
                         [&] { header = platform::readPictureHeader(bytes.left(128 * 1024), bytes.size()); }, bytes.size());
  fuzzsupport::check(header.image.isNull(), "the header read gives an image", describe(header));

  platform::LoadedPicture fromMemory;
  fuzzsupport::checkCost("costly decoding from memory", gYard, [&] { fromMemory = platform::readPicture(bytes); },
                         bytes.size());
  platform::LoadedPicture fromDevice;
  fuzzsupport::checkCost("costly decoding from a device", gYard,
                         [&] {
                           QByteArray copy = bytes;
                           QBuffer device(&copy);
                           device.open(QIODevice::ReadOnly);
                           fromDevice = platform::readPicture(device);
                         },
                         bytes.size());

  for (const platform::LoadedPicture* p : {&fromMemory, &fromDevice}) {
    fuzzsupport::check((p->status == PictureStatus::Ok) == !p->image.isNull(), "an image without Ok, or Ok without one",
                       describe(*p));
    if (p->status != PictureStatus::Ok) continue;
    // What opens passed the header's checks first, at the size the header gave.
    fuzzsupport::check(header.status == PictureStatus::Ok, "the decoding opens what the header refuses",
                       describe(header) + " / " + describe(*p));
    fuzzsupport::check(p->image.size() == header.size && p->size == header.size,
                       "the picture opens at another size than its header gave", describe(header) + " / " + describe(*p));
  }
  // A header the checks refuse (too large, or a PNG chunk claiming more than the file holds)
  // is refused by both decodings before they decode.
  if (header.status == PictureStatus::TooLarge) {
    fuzzsupport::check(fromMemory.status == PictureStatus::TooLarge && fromDevice.status == PictureStatus::TooLarge,
                       "a picture too large by its header is not refused as such",
                       describe(fromMemory) + " / " + describe(fromDevice));
  }
  if (header.status == PictureStatus::Incomplete) {
    fuzzsupport::check(fromMemory.status != PictureStatus::Ok && fromDevice.status != PictureStatus::Ok,
                       "a picture cut short by its header opens", describe(fromMemory) + " / " + describe(fromDevice));
  }
  // Both paths read the same picture the same way.
  fuzzsupport::check(fromMemory.status == fromDevice.status, "memory and device come to different ends",
                     describe(fromMemory) + " / " + describe(fromDevice));
  if (fromMemory.status == PictureStatus::Ok) {
    fuzzsupport::check(fromMemory.image == fromDevice.image, "memory and device decode different pictures");
    checkShowing(fromMemory.image, "row");
    checkShowing(fromMemory.image, "file");
  }
  return 0;
}
