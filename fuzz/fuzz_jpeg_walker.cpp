// The JPEG completeness check against the decoder: the check must accept only what the decoder
// reads whole, and must not refuse what it reads whole.
//
// The decoder is handed the input with an end-of-image marker after it: a JPEG that lacks
// only that marker then decodes without a word, and a cut one makes the decoder say it ran
// out of data in a scan (a cut file with the marker appended is just what some repair tools
// make). Findings:
// - the check accepts bytes whose decoding warns of data ending early or of a bad Huffman
//   code (the decoder fills the rest with grey), or of scans out of order (a progression
//   without its DC scans, a refinement without its first scan: the decoder shows it wrong);
// - the decoder reads the bytes without any warning, yet the check refuses them (unless it
//   refuses them unwalked, as asking more work than encoders write, a segment runs past
//   the file's end, which Qt's decoder passes over in silence, or a component has no scan at
//   all, which the decoder shows flat without a word);
// - the check accepts what judgeJpegScans does not judge whole;
// - the check accepts a JPEG whose scans, counted here over every component, decode more
//   blocks than kMaxJpegScanBlocks for each block of its canvas, or that makes the decoder hold
//   more coefficients than kMaxJpegCoefficientBytes; or one coded arithmetically, lossless or
//   hierarchically, which no walk judges;
// - the check, on what the header passes, costs more than a few times a 12 MP photo's
//   decoding; the checked decoding of what it accepts (up to 16 MP) more than a few times a
//   photo's of its size; and any crash.
// Frames above 16 MP are not decoded, to keep the runs fast.
#include "FuzzSupport.h"

#include "platform/ByteOrder.h"
#include "platform/pictures/JpegEntropy.h"
#include "platform/pictures/Pictures.h"

#include <QImageReader>
#include <QLoggingCategory>

#include <algorithm>
#include <vector>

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

// The decoder's warnings of a picture it shows otherwise than its file would whole: data
// missing, or scans out of order. It gives only its first warning of a picture.
bool warnsOfDamage(const QByteArrayList& warnings) {
  for (const QByteArray& w : warnings)
    if (w.contains("Premature end") || w.contains("premature end") || w.contains("bad Huffman code") ||
        w.contains("instead of RST") || w.contains("Inconsistent progression"))
      return true;
  return false;
}

// The decoding work the scans ask, counted here from the frame and scan headers alone.
struct Work {
  int frameMarker = 0;      // the first frame's, 0 for none
  qint64 blocks = 0;        // decoded, over every scan and component
  qint64 canvasBlocks = 0;  // of the canvas at full resolution, whole MCUs
  qint64 heldBytes = 0;     // the coefficients the decoder holds for a picture of several scans
  bool everyComponentScanned = false;  // each component of the frame is in some scan
};

Work workOf(const QByteArray& b) {
  const auto* d = reinterpret_cast<const uchar*>(b.constData());
  const qsizetype n = b.size();
  struct Part {
    int id, h, v;
  };
  std::vector<Part> parts;
  std::vector<bool> scanned;
  int width = 0, height = 0, hMax = 1, vMax = 1, scans = 0;
  bool progressive = false, held = false;
  Work w;
  qsizetype pos = 2;
  while (pos + 4 <= n) {
    if (d[pos] != 0xFF) {
      ++pos;
      continue;
    }
    const uchar m = d[pos + 1];
    if (m == 0xFF || m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      pos += m == 0xFF ? 1 : 2;
      continue;
    }
    if (m == 0xD9) break;
    const qsizetype length = platform::be16(d + pos + 2);
    if (length < 2 || pos + 2 + length > n) break;
    const uchar* body = d + pos + 4;
    pos += 2 + length;
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC && parts.empty() && length >= 8) {
      w.frameMarker = m;
      progressive = m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
      height = int(platform::be16(body + 1));
      width = int(platform::be16(body + 3));
      for (int c = 0; c < body[5] && 8 + 3 * c + 3 <= length; ++c) {
        const Part p{body[6 + 3 * c], qBound(1, body[7 + 3 * c] >> 4, 4), qBound(1, body[7 + 3 * c] & 15, 4)};
        hMax = qMax(hMax, p.h);
        vMax = qMax(vMax, p.v);
        parts.push_back(p);
      }
    } else if (m == 0xDA && !parts.empty() && length >= 3) {
      const qint64 mcusWide = (width + 8 * hMax - 1) / (8 * hMax), mcusHigh = (height + 8 * vMax - 1) / (8 * vMax);
      w.canvasBlocks = mcusWide * hMax * mcusHigh * vMax;
      qint64 all = 0;
      for (const Part& p : parts) all += mcusWide * p.h * mcusHigh * p.v;
      std::vector<const Part*> inScan;
      scanned.resize(parts.size());
      for (int i = 0; i < body[0] && 3 + 2 * i < length; ++i)
        for (size_t k = 0; k < parts.size(); ++k)
          if (parts[k].id == body[1 + 2 * i]) {
            inScan.push_back(&parts[k]);
            scanned[k] = true;
          }
      if (inScan.size() == 1) {
        const Part& p = *inScan.front();
        w.blocks += ((qint64(width) * p.h + hMax - 1) / hMax + 7) / 8 * (((qint64(height) * p.v + vMax - 1) / vMax + 7) / 8);
      } else {
        for (const Part* p : inScan) w.blocks += mcusWide * mcusHigh * p->h * p->v;
      }
      held = held || progressive || inScan.size() < parts.size() || ++scans > 1;
      if (held) w.heldBytes = all * 128;
      // Past the scan's data, to the next marker that is neither a stuffed zero nor a restart.
      while (pos + 1 < n && !(d[pos] == 0xFF && d[pos + 1] != 0x00 && !(d[pos + 1] >= 0xD0 && d[pos + 1] <= 0xD7))) ++pos;
    }
  }
  w.everyComponentScanned = !parts.empty() && std::find(scanned.begin(), scanned.end(), false) == scanned.end() &&
                            scanned.size() == parts.size();
  return w;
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
  // The frame as the walker finds it, stray bytes between segments passed over.
  const Work work = workOf(bytes);
  const bool judged = work.frameMarker == 0xC0 || work.frameMarker == 0xC1 || work.frameMarker == 0xC2;
  if (complete) {
    fuzzsupport::check(judged, "complete, but coded in a way no walk judges", QByteArray::number(work.frameMarker, 16));
    const QByteArray counted = QByteArray::number(work.blocks) + " blocks over a canvas of " +
                               QByteArray::number(work.canvasBlocks) + ", holding " +
                               QByteArray::number(work.heldBytes) + " bytes";
    fuzzsupport::check(work.blocks <= platform::kMaxJpegScanBlocks * work.canvasBlocks,
                       "complete, but its scans ask more work than the bound", counted);
    fuzzsupport::check(work.heldBytes <= platform::kMaxJpegCoefficientBytes,
                       "complete, but it makes the decoder hold more coefficients than the bound", counted);
  }
  if (scans != platform::JpegScans::Whole && scans != platform::JpegScans::Cut &&
      scans != platform::JpegScans::Inconsistent)
    return 0;
  const qint64 pixels = qint64(header.size.width()) * header.size.height();
  if (!judged || header.status != platform::PictureStatus::Ok || pixels <= 0 || pixels > 16'000'000) return 0;
  // What is accepted costs, decoded whole and checked, no more than a few times a photo of its
  // size, whatever its scans.
  if (complete)
    fuzzsupport::checkCost("costly decoding of what the check accepts", gYard, [&] { (void)platform::readPicture(bytes); },
                           bytes.size(), double(pixels) / 12'000'000);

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
    fuzzsupport::check(!warnsOfDamage(warnings), "accepted as complete, but the decoder lacks data or scans", said);
  else if (segmentsFit(bytes) && work.everyComponentScanned)
    fuzzsupport::check(!warnings.isEmpty(), "refused as cut, but the decoder reads it whole without a warning");
  return 0;
}
