// The JPEG completeness check against the decoder: the check must accept only what the decoder
// reads whole, and must not refuse what it reads whole.
//
// The decoder is handed the input with an end-of-image marker after it: a JPEG that lacks
// only that marker then decodes without a word, and a cut one makes the decoder say it ran
// out of data in a scan (a cut file with the marker appended is just what some repair tools
// make). Findings:
// - the check accepts bytes whose decoding warns of data ending early or of a bad Huffman
//   code (the decoder fills the rest with grey);
// - the decoder reads the bytes without any warning, yet the check refuses them (unless it
//   refuses them unwalked, as asking more work than encoders write, or a segment runs past
//   the file's end, which Qt's decoder passes over in silence);
// - the check accepts what judgeJpegScans does not judge whole;
// - the check, on what the header passes, costs more than a few times a 12 MP photo's
//   decoding; and any crash.
// Arithmetic-coded frames are left out (the check does not walk them), and so are frames
// above 16 MP, to keep the runs fast.
#include "FuzzSupport.h"

#include "platform/ByteOrder.h"
#include "platform/JpegEntropy.h"
#include "platform/Pictures.h"

#include <QImageReader>
#include <QLoggingCategory>

namespace {

fuzzsupport::Cost gYard;
QByteArrayList* gWarnings = nullptr;
QtMessageHandler gPrevious = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (gWarnings != nullptr && type == QtWarningMsg) {
    gWarnings->append(text.toUtf8());
    return;
  }
  if (gPrevious != nullptr) gPrevious(type, context, text);
}

// The frame marker before the first scan, 0 when none is found.
int frameMarker(const QByteArray& b) {
  const auto* d = reinterpret_cast<const uchar*>(b.constData());
  qsizetype pos = 2;
  while (pos + 4 <= b.size()) {
    if (d[pos] != 0xFF) return 0;
    const uchar m = d[pos + 1];
    if (m == 0xFF) {
      ++pos;
      continue;
    }
    if (m == 0xDA || m == 0xD9) return 0;
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) return m;
    pos += 2 + qsizetype(platform::be16(d + pos + 2));
  }
  return 0;
}

// Whether every segment's length stays within the bytes (scan data passed over up to the
// next marker). Qt's decoder reads a file that ends inside a segment after its last scan
// without a warning, so only files whose segments fit can show that the check refuses too
// much.
bool segmentsFit(const QByteArray& b) {
  const auto* d = reinterpret_cast<const uchar*>(b.constData());
  const qsizetype n = b.size();
  qsizetype pos = 2;
  while (pos + 1 < n) {
    if (d[pos] != 0xFF) return false;
    const uchar m = d[pos + 1];
    if (m == 0xFF) {
      ++pos;
      continue;
    }
    if (m == 0xD9) return true;
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      pos += 2;
      continue;
    }
    if (pos + 4 > n) return false;
    pos += 2 + qsizetype(platform::be16(d + pos + 2));
    if (pos > n) return false;
    if (m != 0xDA) continue;
    while (pos + 1 < n && !(d[pos] == 0xFF && d[pos + 1] != 0x00 && !(d[pos + 1] >= 0xD0 && d[pos + 1] <= 0xD7))) ++pos;
    if (pos + 1 >= n) return true;  // the data end in a scan: only the end marker lacks
  }
  return pos >= n;
}

bool warnsOfMissingData(const QByteArrayList& warnings) {
  for (const QByteArray& w : warnings)
    if (w.contains("Premature end") || w.contains("premature end") || w.contains("bad Huffman code")) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::startQt();
  platform::raisePictureSizeLimit();
  gPrevious = qInstallMessageHandler(collect);
  gYard = fuzzsupport::yardstick([](const QByteArray& photo) { (void)platform::readPicture(photo); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  // The check runs only on what the header passes (the picture's size against its bytes):
  // its cost is held to the bound there. Before that, a frame of 65,000 x 65,000 in a few
  // hundred bytes costs it seconds and half a GB, and so any caller skipping the header.
  const platform::LoadedPicture header = platform::readPictureHeader(bytes.left(128 * 1024), bytes.size());
  bool complete = false;
  if (header.status == platform::PictureStatus::Ok)
    fuzzsupport::checkCost("costly completeness check", gYard, [&] { complete = platform::jpegDataComplete(bytes); },
                           bytes.size());
  else
    complete = platform::jpegDataComplete(bytes);
  if (!bytes.startsWith("\xFF\xD8")) {
    fuzzsupport::check(!complete, "bytes that are no JPEG pass as complete");
    return 0;
  }
  // The check is the scans' judgement; a JPEG asking more work than encoders write is refused
  // unwalked, so whether it decodes whole says nothing about the walk.
  const platform::JpegScans scans = platform::judgeJpegScans(bytes);
  fuzzsupport::check(!complete || scans == platform::JpegScans::Whole, "complete, but its scans are not judged whole");
  if (scans == platform::JpegScans::TooMuchWork) return 0;
  const int marker = frameMarker(bytes);
  const bool arithmetic = marker >= 0xC9 && marker != 0xCC;
  const qint64 pixels = qint64(header.size.width()) * header.size.height();
  if (arithmetic || header.status != platform::PictureStatus::Ok || pixels <= 0 || pixels > 16'000'000) return 0;

  QByteArray marked = bytes + "\xFF\xD9";
  QBuffer device(&marked);
  device.open(QIODevice::ReadOnly);
  QImageReader reader(&device, "jpeg");
  reader.setAutoTransform(false);
  // Every block's data is still read at an eighth of the size; only the transform is spared.
  const QSize small(qMax(1, header.size.width() / 8), qMax(1, header.size.height() / 8));
  if (header.size.width() >= 64 && header.size.height() >= 64) reader.setScaledSize(small);
  QByteArrayList warnings;
  gWarnings = &warnings;
  const QImage image = reader.read();
  gWarnings = nullptr;
  if (image.isNull()) return 0;  // the decoder refuses it: either answer of the check is safe

  const QByteArray said = warnings.join(" | ");
  if (complete)
    fuzzsupport::check(!warnsOfMissingData(warnings), "accepted as complete, but the decoder ran out of data", said);
  else if (segmentsFit(bytes))
    fuzzsupport::check(!warnings.isEmpty(), "refused as cut, but the decoder reads it whole without a warning");
  return 0;
}
