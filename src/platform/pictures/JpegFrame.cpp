#include "platform/pictures/JpegFrame.h"

#include "platform/ByteOrder.h"

#include <algorithm>

namespace platform {

JpegFrame readJpegFrame(const QByteArray& bytes) {
  const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
  const qsizetype n = bytes.size();
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return {};
  qsizetype pos = 2;
  while (pos + 4 <= n) {
    if (d[pos] != 0xFF) return {};
    const uchar marker = d[pos + 1];
    if (marker == 0xFF) {  // fill
      ++pos;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      pos += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return {};
    const qsizetype length = be16(d + pos + 2);
    if (length < 2 || pos + 2 + length > n) return {};
    const uchar* p = d + pos + 4;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 8) return {};
      const qint64 height = be16(p + 1), width = be16(p + 3);
      const int count = p[5];
      if (width == 0 || height == 0 || count == 0 || length < 8 + 3 * count) return {};
      int hMax = 1, vMax = 1;
      for (int c = 0; c < count; ++c) {
        hMax = std::max(hMax, std::clamp(p[7 + 3 * c] >> 4, 1, 4));
        vMax = std::max(vMax, std::clamp(p[7 + 3 * c] & 0x0F, 1, 4));
      }
      const qint64 mcusWide = (width + 8 * hMax - 1) / (8 * hMax), mcusHigh = (height + 8 * vMax - 1) / (8 * vMax);
      qint64 blocks = 0, samples = 0, ownBlocks = 0;
      for (int c = 0; c < count; ++c) {
        const int h = std::clamp(p[7 + 3 * c] >> 4, 1, 4), v = std::clamp(p[7 + 3 * c] & 0x0F, 1, 4);
        blocks += mcusWide * h * mcusHigh * v;
        // The component's own samples and blocks, without the MCUs' padding: what a scan of it
        // alone codes.
        const qint64 wide = (width * h + hMax - 1) / hMax, high = (height * v + vMax - 1) / vMax;
        samples += wide * high;
        ownBlocks += ((wide + 7) / 8) * ((high + 7) / 8);
      }
      JpegFrame frame;
      frame.found = true;
      frame.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      frame.sequential = marker == 0xC0 || marker == 0xC1;
      frame.coefficientBytes = blocks * 128;
      for (int c = 0; c < count; ++c) frame.sampling.append({p[7 + 3 * c] >> 4, p[7 + 3 * c] & 0x0F});
      // A Huffman code is at least a bit long, and every block of every component is coded:
      // in a sequential scan by its DC difference and the end of its AC band, two codes; in a
      // progressive picture by its first DC scan, one code (its AC scans may pass over 32,767
      // blocks in one run of a few bits, or be left out). Restart markers only add bytes. A
      // lossless picture codes every sample's difference. Arithmetic coding packs a flat
      // picture into next to nothing, and a hierarchical frame may stand for a fraction of
      // the canvas: no bound.
      if (marker == 0xC0 || marker == 0xC1)
        frame.leastBytes = (ownBlocks * 2 + 7) / 8;
      else if (marker == 0xC2)
        frame.leastBytes = (ownBlocks + 7) / 8;
      else if (marker == 0xC3)
        frame.leastBytes = (samples + 7) / 8;
      return frame;
    }
    pos += 2 + length;
  }
  return {};
}

}  // namespace platform
