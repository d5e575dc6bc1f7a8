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
// - a file's text reaching the picture (any text key but the decoder's own, "_q_..."), or a
//   PNG's text chunks (also an icon's PNG's) changing what the decoding costs or gives: the
//   same bytes with those chunks cut out by this target's own walk must come to the same end,
//   the same picture, within the same heap and nearly the same time. Inflating a text
//   chunk of a few KB takes up to 8 MB and milliseconds, so any inflating shows.
#include "FuzzSupport.h"

#include "photostore/PhotoSet.h"
#include "photostore/PictureCodec.h"
#include "platform/pictures/Pictures.h"

#include <QBuffer>

#include <cstring>

namespace {

fuzzsupport::Cost gYard;

quint32 be32(const uchar* p) { return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]; }

// The bytes with every text chunk (tEXt, zTXt, iTXt) of the PNG at `start` cut out, walking
// chunk by chunk to the end chunk or the end of the bytes; empty when there is none to cut.
// An icon's first picture's length in its directory is cut by as much.
QByteArray withoutTextChunks(const QByteArray& bytes, qsizetype start) {
  const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
  QByteArray out = bytes.left(start + 8);
  bool cut = false;
  qint64 cutBytes = 0;  // of text chunks only: what follows the end chunk is no part of the length
  qsizetype pos = start + 8;
  while (pos < bytes.size()) {
    if (pos + 8 > bytes.size()) {  // a part of a chunk head, the decoder's to find short
      out += bytes.mid(pos);
      break;
    }
    const qint64 end = pos + 12 + qint64(be32(d + pos));
    const QByteArray type = bytes.mid(pos + 4, 4);
    if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
      if (end > bytes.size()) return {};  // a chunk claiming more than the file holds is refused as such
      cut = true;
      cutBytes += end - pos;
    } else {
      out += bytes.mid(pos, qsizetype(qMin<qint64>(end, bytes.size()) - pos));
    }
    if (type == "IEND" || end >= bytes.size()) break;
    pos = qsizetype(end);
  }
  if (!cut) return {};
  if (start > 0) {  // the icon's directory gives its picture's length
    const quint32 length = quint32(d[14]) | (quint32(d[15]) << 8) | (quint32(d[16]) << 16) | (quint32(d[17]) << 24);
    quint32 cutLength = length > cutBytes ? quint32(length - cutBytes) : 0;
    // The icon decoder takes a picture of fewer than 40 bytes for no icon at all.
    if (length >= 40) cutLength = qMax<quint32>(cutLength, 40);
    for (int k = 0; k < 4; ++k) out[14 + k] = char((cutLength >> (8 * k)) & 0xFF);
  }
  return out;
}

// Where the PNG the decoder reads begins: the file, or an icon's first picture.
qsizetype pngAt(const QByteArray& bytes) {
  static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
  if (bytes.startsWith(signature)) return 0;
  if (bytes.size() < 22 || !bytes.startsWith(QByteArray("\0\0", 2))) return -1;
  const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
  const qint64 offset = qint64(d[18]) | (qint64(d[19]) << 8) | (qint64(d[20]) << 16) | (qint64(d[21]) << 24);
  return offset >= 22 && offset + 8 <= bytes.size() && bytes.mid(qsizetype(offset), 8) == signature ? qsizetype(offset) : -1;
}

QByteArray fileTexts(const QImage& image) {
  QByteArray keys;
  for (const QString& key : image.textKeys())
    if (!key.startsWith(QLatin1String("_q_"))) keys += key.toUtf8() + ' ';
  return keys;
}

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
// ask. A heap above the plain decoding's (a whole 32-bit copy of a grey or palette picture)
// or a time far above it is a finding.
void checkShowing(const QImage& opened, const char* mode) {
  const QByteArray stored =
      std::strcmp(mode, "row") == 0 ? photostore::encodePng(opened) : photostore::encodeJpeg(opened);
  // JPEG holds no side past 65500 pixels, and the PNG writer none past a million rows or
  // columns (its own limit): the save says the photo could not be encoded.
  const int side = qMax(opened.width(), opened.height());
  if (stored.isEmpty() && side > (std::strcmp(mode, "file") == 0 ? 65500 : 1'000'000)) return;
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
    // The decoder's own working memory counts on both sides (a JPEG a pixel tall and 65000
    // wide holds 16 rows of every component while it decodes either way).
    const long long bound = qMax<long long>(plain.sizeInBytes(), decoding.peakBytes) * 5 / 4 + copy.sizeInBytes() + (2 << 20);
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

  for (const platform::LoadedPicture* p : {&fromMemory, &fromDevice, &header}) {
    // Every refusal says why, a picture too large by what is too large.
    fuzzsupport::check((p->status == PictureStatus::Ok) == platform::refusalReason(*p).isEmpty() &&
                           (p->status != PictureStatus::TooLarge || p->tooLargeFor != platform::TooLargeFor::None),
                       "a refusal without its reason", describe(*p));
  }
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
  for (const platform::LoadedPicture* p : {&fromMemory, &fromDevice})
    fuzzsupport::check(fileTexts(p->image).isEmpty(), "a file's text reaches the picture", fileTexts(p->image));

  // Text chunks cost nothing and change nothing.
  const qsizetype png = pngAt(bytes);
  const QByteArray bare = png < 0 ? QByteArray() : withoutTextChunks(bytes, png);
  platform::LoadedPicture plain;
  if (!bare.isEmpty()) plain = platform::readPicture(bare);
  // A large picture's text may vouch for its pixels like any bytes of its file (the filler
  // the program once wrote): without them it is too large; nothing else to hold it to.
  if (!bare.isEmpty() && !(plain.status == PictureStatus::TooLarge && fromMemory.status != PictureStatus::TooLarge)) {
    fuzzsupport::Cost withText, without;
    auto measure = [&] {
      without = fuzzsupport::costOf([&] { (void)platform::readPicture(bare); });
      withText = fuzzsupport::costOf([&] { (void)platform::readPicture(bytes); });
    };
    auto over = [&] {
      return withText.peakBytes > without.peakBytes + (256 << 10) ||
             withText.cpuSeconds > 2 * without.cpuSeconds + 0.005;
    };
    measure();
    if (over()) measure();  // a busy moment, or the allocator's own
    fuzzsupport::check(!over(), "text chunks cost the decoding",
                       QByteArray::number(withText.cpuSeconds, 'f', 4) + " s, " + QByteArray::number(withText.peakBytes) +
                           " bytes of heap; without them " + QByteArray::number(without.cpuSeconds, 'f', 4) + " s, " +
                           QByteArray::number(without.peakBytes) + " bytes");
    // Some 16-bit pictures with a transparent colour decode differently each time (the decoder
    // leaves part of them unset): only a picture that decodes alike twice is compared.
    const bool steady = plain.image == platform::readPicture(bare).image;
    // Only the size of a picture that opens is held to be the same: a refused one's is
    // whatever its header gave. An icon's canvas is read where its PNG's header chunk should
    // be, whichever chunk is there, so cutting chunks before it may turn one refusal into
    // another: of an icon, only whether it opens is held to be the same.
    const bool ok = plain.status == PictureStatus::Ok;
    fuzzsupport::check((png > 0 ? ok == (fromMemory.status == PictureStatus::Ok) : plain.status == fromMemory.status) &&
                           (!ok || plain.size == fromMemory.size) && (!steady || plain.image == fromMemory.image),
                       "text chunks change the picture", describe(fromMemory) + " / without them " + describe(plain));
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
