#include "platform/pictures/JpegEntropy.h"

#include "platform/ByteOrder.h"
#include "platform/pictures/Pictures.h"

#include <QtEndian>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace platform {
namespace {

bool isRestart(uchar m) { return m >= 0xD0 && m <= 0xD7; }

// Reads the coded bits of one scan as the decoder does: stuffed zeros dropped, and past a
// marker or the end of the bytes, zero bits. A code that needs any of those zero bits is what
// the decoder warns of as a premature end and shows as grey: the scan is cut.
class BitReader {
 public:
  BitReader(const uchar* d, qsizetype n, qsizetype pos) : d_(d), n_(n), pos_(pos) {}

  // A code needed bits past the data, or a restart came out of turn.
  bool overran() const { return overran_; }
  qsizetype pos() const { return pos_; }

  uint32_t peek16() {
    fill();
    return uint32_t(acc_ >> 48);
  }
  // At least 48 bits at hand (real or the zeros past the data), for a code and its extra bits.
  void ensure() {
    if (count_ <= 48) fill();
  }
  uint64_t bitsAtHand() const { return acc_; }
  void skip(int k) {
    if (k > real_) {
      overran_ = true;
      real_ = 0;
    } else {
      real_ -= k;
    }
    acc_ <<= k;
    count_ -= k;
  }
  uint32_t get(int k) {
    if (k <= 0) return 0;
    fill();
    const auto v = uint32_t(acc_ >> (64 - k));
    skip(k);
    return v;
  }
  // A restart: the bits left of the byte are dropped and the restart marker passed. Where the
  // next marker is no restart, the next interval has no data of its own; where it is a restart
  // out of turn (they count 0 to 7 over and over), an interval was lost or repeated, which the
  // decoder warns of and makes up for by skipping data or intervals: the scan is damaged.
  void restart() {
    acc_ = 0;
    count_ = real_ = 0;
    if (!stopped_) {
      while (pos_ + 1 < n_ && !(d_[pos_] == 0xFF && d_[pos_ + 1] != 0x00)) ++pos_;
      if (pos_ + 1 >= n_) {
        pos_ = n_;
        return;
      }
      stopped_ = true;
    }
    while (pos_ + 1 < n_ && d_[pos_ + 1] == 0xFF) ++pos_;
    if (pos_ + 1 < n_ && isRestart(d_[pos_ + 1])) {
      if (d_[pos_ + 1] != 0xD0 + (restarts_++ & 7)) overran_ = true;
      pos_ += 2;
      stopped_ = false;
    }
  }

 private:
  void fill() {
    // Eight bytes at once where none of them is 0xFF (a stuffed zero or a marker): most of
    // a photo's data.
    if (!stopped_ && count_ <= 48 && pos_ + 8 <= n_) {
      const uint64_t word = qFromBigEndian<quint64>(d_ + pos_);
      const uint64_t inverted = ~word;
      if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) == 0) {
        const int take = (64 - count_) / 8;
        acc_ |= (word >> (64 - 8 * take)) << (64 - count_ - 8 * take);
        pos_ += take;
        count_ += 8 * take;
        real_ += 8 * take;
        return;
      }
    }
    while (count_ <= 48) {
      if (!stopped_ && pos_ < n_) {
        const uchar b = d_[pos_];
        if (b == 0xFF) {
          if (pos_ + 1 >= n_) {
            pos_ = n_;  // a lone 0xFF at the end: a marker cut off
            continue;
          }
          if (d_[pos_ + 1] != 0x00) {
            stopped_ = true;
            continue;
          }
          pos_ += 2;
        } else {
          ++pos_;
        }
        acc_ |= uint64_t(b) << (56 - count_);
        count_ += 8;
        real_ += 8;
        continue;
      }
      count_ += 8;  // zero bits
    }
  }

  const uchar* d_;
  qsizetype n_, pos_;
  uint64_t acc_ = 0;
  int count_ = 0, real_ = 0;
  unsigned restarts_ = 0;
  bool stopped_ = false, overran_ = false;
};

class Huffman {
 public:
  bool defined = false;

  bool build(const uchar* counts, const uchar* symbols, int total) {
    int code = 0, k = 0;
    for (int len = 1; len <= 16; ++len) {
      valptr_[len] = k;
      mincode_[len] = code;
      code += counts[len - 1];
      k += counts[len - 1];
      maxcode_[len] = counts[len - 1] ? code - 1 : -1;
      if (code > (1 << len)) return false;
      code <<= 1;
    }
    if (k != total) return false;
    values_.assign(symbols, symbols + total);
    fast_.fill(0);
    for (int len = 1; len <= kFastBits; ++len)
      for (int c = mincode_[len]; c <= maxcode_[len]; ++c) {
        const int sym = values_[size_t(valptr_[len] + c - mincode_[len])];
        const int first = c << (kFastBits - len), count = 1 << (kFastBits - len);
        for (int i = 0; i < count; ++i) fast_[size_t(first + i)] = uint16_t((len << 8) | sym);
      }
    // For an AC table: the bits a coefficient takes, its code and its extra bits, and where it
    // leaves the band, in one look.
    skip_.fill(0);
    for (int len = 1; len <= kFastBits; ++len)
      for (int c = mincode_[len]; c <= maxcode_[len]; ++c) {
        const int rs = values_[size_t(valptr_[len] + c - mincode_[len])];
        const int r = rs >> 4, size = rs & 0x0F;
        const int advance = size != 0 ? r + 1 : r == 15 ? 16 : 64;  // a coefficient, 16 zeros, the end
        const int first = c << (kFastBits - len), count = 1 << (kFastBits - len);
        for (int i = 0; i < count; ++i) skip_[size_t(first + i)] = uint16_t(((len + size) << 8) | advance);
      }
    defined = true;
    return true;
  }

  // A sequential block's AC band from its second coefficient on, codes and extra bits passed
  // over; false for bits that are no code.
  bool skipBand(BitReader& bits) const {
    for (int k = 1; k < 64;) {
      bits.ensure();
      const uint16_t f = skip_[size_t(bits.bitsAtHand() >> (64 - kFastBits))];
      if (f != 0) {
        bits.skip(f >> 8);
        k += f & 0xFF;
        continue;
      }
      const int rs = decode(bits);
      if (rs < 0) return false;
      const int r = rs >> 4, size = rs & 0x0F;
      if (size != 0) {
        bits.get(size);
        k += r + 1;
      } else if (r == 15) {
        k += 16;
      } else {
        break;
      }
    }
    return true;
  }

  // The next symbol, or -1 for bits that are no code.
  int decode(BitReader& bits) const {
    const uint32_t peek = bits.peek16();
    const uint16_t f = fast_[peek >> (16 - kFastBits)];
    if (f != 0) {
      bits.skip(f >> 8);
      return f & 0xFF;
    }
    for (int len = kFastBits + 1; len <= 16; ++len) {
      const int c = int(peek >> (16 - len));
      if (maxcode_[len] >= 0 && c <= maxcode_[len]) {
        bits.skip(len);
        return values_[size_t(valptr_[len] + c - mincode_[len])];
      }
    }
    return -1;
  }

 private:
  static constexpr int kFastBits = 9;
  std::array<int, 17> mincode_{}, maxcode_{}, valptr_{};
  std::vector<uchar> values_;
  std::array<uint16_t, 1 << kFastBits> fast_{}, skip_{};
};

// The segments of a JPEG from its start marker on, passing over stray bytes between them as
// the decoder does. A scan's coded data follow its segment; skipScanData() passes over them.
class Segments {
 public:
  Segments(const uchar* d, qsizetype n) : d_(d), n_(n) {}

  bool startsWell() const { return n_ >= 4 && d_[0] == 0xFF && d_[1] == 0xD8; }

  // The next segment with a length; false at the end-of-image marker (sawEnd()), where the
  // bytes end, or where a length runs past them.
  bool next(uchar& marker, const uchar*& body, qsizetype& size) {
    while (true) {
      pos_ = nextFF(pos_);
      while (pos_ < n_ && d_[pos_] == 0xFF) ++pos_;  // fill bytes
      if (pos_ >= n_) return false;
      marker = d_[pos_++];
      if (marker == 0xD9) {
        sawEnd_ = true;
        return false;
      }
      if (marker == 0x00 || marker == 0x01 || isRestart(marker)) continue;  // no length
      if (pos_ + 2 > n_) return false;
      const qsizetype length = be16(d_ + pos_);
      if (length < 2 || pos_ + length > n_) return false;
      body = d_ + pos_ + 2;
      size = length - 2;
      pos_ += length;
      return true;
    }
  }

  // To the marker after a scan's coded data: the next that is neither a stuffed zero nor a
  // restart. False when the bytes end first.
  bool skipScanData() {
    while (true) {
      pos_ = nextFF(pos_);
      if (pos_ + 1 >= n_) return false;
      const uchar next = d_[pos_ + 1];
      if (next == 0x00 || isRestart(next)) {
        pos_ += 2;
        continue;
      }
      if (next == 0xFF) {
        ++pos_;
        continue;
      }
      return true;
    }
  }

  bool sawEnd() const { return sawEnd_; }
  qsizetype pos() const { return pos_; }
  void setPos(qsizetype pos) { pos_ = pos; }

 private:
  // The next 0xFF at or after pos, or n.
  qsizetype nextFF(qsizetype pos) const {
    const void* at = pos < n_ ? std::memchr(d_ + pos, 0xFF, size_t(n_ - pos)) : nullptr;
    return at ? static_cast<const uchar*>(at) - d_ : n_;
  }

  const uchar* d_;
  qsizetype n_;
  qsizetype pos_ = 2;
  bool sawEnd_ = false;
};

bool isFrameMarker(uchar marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

struct Component {
  int id = 0, h = 1, v = 1;
  int blocksWide = 0, blocksHigh = 0;  // blocks holding picture
  int stride = 0;                      // blocks a row of MCUs holds
  std::vector<uint64_t> nonzero;       // per block, its AC coefficients made nonzero so far
};

// What the frame header says about the blocks the scans cover.
struct Frame {
  bool seen = false;
  bool progressive = false, huffman = true, walkable = true;
  bool layoutTaken = true;  // the decoder takes its components' sampling (kMaxJpegBlocksInMcu)
  int width = 0, height = 0, hMax = 1, vMax = 1, mcusWide = 0, mcusHigh = 0;
  std::vector<Component> components;

  bool read(uchar marker, const uchar* p, qsizetype size) {
    if (size < 6) return false;
    progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
    huffman = (marker & 0x08) == 0;
    // Sequential and progressive DCT, Huffman-coded: what cameras, phones and browsers write.
    walkable = huffman && marker <= 0xC2;
    height = int(be16(p + 1));
    width = int(be16(p + 3));
    const int count = p[5];
    if (count == 0 || size < 6 + 3 * count || width == 0 || height == 0) return false;
    components.assign(size_t(count), Component());
    hMax = vMax = 1;
    layoutTaken = count == 1 || count == 3 || count == 4;
    for (int c = 0; c < count; ++c) {
      Component& k = components[size_t(c)];
      k.id = p[6 + 3 * c];
      const int h = p[7 + 3 * c] >> 4, v = p[7 + 3 * c] & 0x0F;
      if (h < 1 || h > 4 || v < 1 || v > 4) layoutTaken = false;
      k.h = qBound(1, p[7 + 3 * c] >> 4, 4);
      k.v = qBound(1, p[7 + 3 * c] & 0x0F, 4);
      hMax = qMax(hMax, k.h);
      vMax = qMax(vMax, k.v);
    }
    for (const Component& k : components)
      if (hMax % k.h != 0 || vMax % k.v != 0) layoutTaken = false;
    mcusWide = (width + 8 * hMax - 1) / (8 * hMax);
    mcusHigh = (height + 8 * vMax - 1) / (8 * vMax);
    for (Component& k : components) {
      k.blocksWide = int(((qint64(width) * k.h + hMax - 1) / hMax + 7) / 8);
      k.blocksHigh = int(((qint64(height) * k.v + vMax - 1) / vMax + 7) / 8);
      k.stride = mcusWide * k.h;
    }
    seen = true;
    return true;
  }

  // Blocks a scan of these components decodes: one component's alone, or whole MCUs.
  qint64 blocksOf(const std::vector<size_t>& inScan) const {
    if (inScan.size() == 1) {
      const Component& only = components[inScan.front()];
      return qint64(only.blocksWide) * only.blocksHigh;
    }
    qint64 perMcu = 0;
    for (const size_t c : inScan) perMcu += components[c].h * components[c].v;
    return qint64(mcusWide) * mcusHigh * perMcu;
  }

  // The blocks of the canvas at full resolution, whole MCUs: a grey picture's blocks.
  qint64 canvasBlocks() const { return qint64(mcusWide) * hMax * mcusHigh * vMax; }

  // The blocks of every component as the decoder keeps them, whole MCUs.
  qint64 componentBlocks() const {
    qint64 all = 0;
    for (const Component& k : components) all += qint64(k.stride) * mcusHigh * k.v;
    return all;
  }
};

// A scan's header: its components, with their tables, and its band of coefficients.
struct ScanHeader {
  std::vector<size_t> components;           // indices into the frame's
  std::vector<std::pair<int, int>> tables;  // DC and AC table per component
  int ss = 0, se = 63, ah = 0, al = 0;

  bool read(const Frame& frame, const uchar* p, qsizetype size) {
    if (!frame.seen || size < 1) return false;
    const int count = p[0];
    if (count < 1 || count > 4 || size < 1 + 2 * count + 3) return false;
    for (int i = 0; i < count; ++i) {
      size_t c = 0;
      while (c < frame.components.size() && frame.components[c].id != p[1 + 2 * i]) ++c;
      if (c == frame.components.size()) return false;
      components.push_back(c);
      tables.emplace_back(p[2 + 2 * i] >> 4, p[2 + 2 * i] & 0x0F);
    }
    const uchar* tail = p + 1 + 2 * count;
    ss = tail[0];
    se = tail[1];
    ah = tail[2] >> 4;
    al = tail[2] & 0x0F;
    return ss <= se && se <= 63;
  }
};

// The example tables of the JPEG standard, which the decoder takes for any table a file leaves
// undefined (motion-JPEG frames, saved from some cameras, carry none).
struct StandardTable {
  uchar counts[16];
  uchar symbols[162];
  int total;
};
constexpr StandardTable kStandardDc[2] = {
    {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12},
    {{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12},
};
constexpr StandardTable kStandardAc[2] = {
    {{0x00, 0x02, 0x01, 0x03, 0x03, 0x02, 0x04, 0x03, 0x05, 0x05, 0x04, 0x04, 0x00, 0x00, 0x01, 0x7D},
     {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
      0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72,
      0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35, 0x36, 0x37,
      0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
      0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83,
      0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3,
      0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3,
      0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2,
      0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA},
     162},
    {{0x00, 0x02, 0x01, 0x02, 0x04, 0x04, 0x03, 0x04, 0x07, 0x05, 0x04, 0x04, 0x00, 0x01, 0x02, 0x77},
     {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
      0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33, 0x52, 0xF0, 0x15, 0x62, 0x72, 0xD1,
      0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18, 0x19, 0x1A, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x35, 0x36,
      0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
      0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A,
      0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A,
      0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA,
      0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA,
      0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA},
     162},
};

// The order of a progressive picture's scans, as the decoder checks it: each coefficient's first
// scan (Ah 0) comes before its refinements, each refinement takes the next bit down from the
// last, and a component's AC scans come after its first DC scan. The decoder only warns of a
// scan out of order and goes on, decoding AC coefficients over a DC it never had (a photo off
// by a quarter of full scale) or refining what it never set; and a file without its DC scans
// costs a few hundred bytes a scan whatever the canvas. A sequential picture codes each component's
// coefficients in one scan.
class Progression {
 public:
  explicit Progression(size_t components) : bits_(components) {
    for (std::array<int, 64>& b : bits_) b.fill(-1);
  }

  // Takes a scan's header; false for one the decoder warns of or refuses.
  bool take(const ScanHeader& scan, bool progressive) {
    if (!progressive) {
      for (const size_t c : scan.components) bits_[c].fill(0);
      return true;
    }
    // What the decoder refuses outright: a DC scan reaching into the AC band, an AC scan of
    // more than one component, a refinement of more than a bit, a point transform past 13.
    const bool dc = scan.ss == 0;
    if ((dc && scan.se != 0) || (!dc && scan.components.size() != 1) || (scan.ah != 0 && scan.al != scan.ah - 1) ||
        scan.al > 13)
      return false;
    bool inTurn = true;
    for (const size_t c : scan.components) {
      std::array<int, 64>& bits = bits_[c];
      if (!dc && bits[0] < 0) inTurn = false;
      for (int k = scan.ss; k <= scan.se; ++k) {
        if (scan.ah != qMax(bits[size_t(k)], 0)) inTurn = false;
        bits[size_t(k)] = scan.al;
      }
    }
    return inTurn;
  }

  // Whether every component had its DC coefficients coded, as the last scan present leaves them.
  bool everyComponentCoded() const {
    for (const std::array<int, 64>& b : bits_)
      if (b[0] < 0) return false;
    return true;
  }

 private:
  std::vector<std::array<int, 64>> bits_;  // per component and coefficient, the last bit coded; -1 for none
};

class ScanWalker {
 public:
  explicit ScanWalker(const QByteArray& bytes)
      : d_(reinterpret_cast<const uchar*>(bytes.constData())), n_(bytes.size()) {}

  JpegScans run() {
    if (!Segments(d_, n_).startsWell()) return JpegScans::Cut;
    bool inTurn = true;
    const JpegScans counted = countWork(inTurn);
    if (counted != JpegScans::Whole) return counted;
    if (!inTurn) return JpegScans::Inconsistent;
    return walk() ? JpegScans::Whole : JpegScans::Cut;
  }

 private:
  // Whether the scans' work, counted from their headers, stays within the bounds (Whole) and
  // their coding is one the walker reads; Cut when there is no frame to count it by. inTurn
  // tells whether the scans' order is one the decoder takes without a warning; the bounds
  // are judged first, over every scan.
  JpegScans countWork(bool& inTurn) const {
    Segments segments(d_, n_);
    Frame frame;
    std::optional<Progression> progression;
    qint64 blocks = 0;
    int scans = 0;
    uchar marker = 0;
    const uchar* body = nullptr;
    qsizetype size = 0;
    while (segments.next(marker, body, size)) {
      if (isFrameMarker(marker) && !frame.seen) {
        if (!frame.read(marker, body, size)) return JpegScans::Cut;
        // Arithmetic coding reads zeros past its data without a word, and its encoder leaves
        // out the zeros that end it: where its data end says nothing of whether they are whole.
        if (!frame.huffman) return JpegScans::Arithmetic;
        if (!frame.walkable) return JpegScans::Unjudged;
        if (!frame.layoutTaken) return JpegScans::Layout;
        // The walker keeps state for every block: a canvas no picture may have is not walked,
        // whoever calls this before the header is judged.
        if (qint64(frame.width) * frame.height > kMaxPicturePixels) return JpegScans::TooLarge;
        // A progressive frame holds every coefficient whatever its scans (and the walker a
        // sixteenth as much).
        if (frame.progressive && frame.componentBlocks() * 128 > kMaxJpegCoefficientBytes) return JpegScans::TooLarge;
        progression.emplace(frame.components.size());
      } else if (marker == 0xDA) {
        ScanHeader scan;
        if (!scan.read(frame, body, size)) return JpegScans::Cut;
        if (!progression->take(scan, frame.progressive)) inTurn = false;
        if (scan.components.size() > 1) {
          int inMcu = 0;
          for (const size_t c : scan.components) inMcu += frame.components[c].h * frame.components[c].v;
          if (inMcu > kMaxJpegBlocksInMcu) return JpegScans::Layout;
        }
        // More than one scan, or one of some components only: the decoder holds every
        // coefficient of the picture until the last scan.
        const bool buffered = frame.progressive || scan.components.size() < frame.components.size() || ++scans > 1;
        if (buffered && frame.componentBlocks() * 128 > kMaxJpegCoefficientBytes)
          return JpegScans::TooLarge;
        blocks += frame.blocksOf(scan.components);
        if (blocks > kMaxJpegScanBlocks * frame.canvasBlocks()) return JpegScans::TooMuchWork;
        if (!segments.skipScanData()) break;
      }
    }
    if (!frame.seen) return JpegScans::Cut;
    if (!progression->everyComponentCoded()) inTurn = false;
    return JpegScans::Whole;
  }

  // Every scan, each restart interval within its own data; true when the last scan present
  // is followed by the end marker or by nothing.
  bool walk() {
    for (size_t t = 0; t < 2; ++t) {
      dc_[t].build(kStandardDc[t].counts, kStandardDc[t].symbols, kStandardDc[t].total);
      ac_[t].build(kStandardAc[t].counts, kStandardAc[t].symbols, kStandardAc[t].total);
    }
    Segments segments(d_, n_);
    uchar marker = 0;
    const uchar* body = nullptr;
    qsizetype size = 0;
    bool scanned = false;
    while (segments.next(marker, body, size)) {
      if (marker == 0xC4) {
        if (!readTables(body, size)) return false;
      } else if (marker == 0xDD) {
        if (size >= 2) restartInterval_ = int(be16(body));
      } else if (isFrameMarker(marker) && !frame_.seen) {
        if (!frame_.read(marker, body, size)) return false;
        if (frame_.progressive)
          for (Component& k : frame_.components) k.nonzero.assign(size_t(k.stride) * size_t(frame_.mcusHigh * k.v), 0);
      } else if (marker == 0xDA) {
        ScanHeader scan;
        if (!scan.read(frame_, body, size)) return false;
        qsizetype pos = segments.pos();
        if (!walkScan(scan, pos)) return false;
        scanned = true;
        segments.setPos(pos);
        // The data end with this scan: a JPEG that lacks only its end marker.
        if (!segments.skipScanData()) return true;
      }
    }
    return segments.sawEnd() && scanned;
  }

  bool readTables(const uchar* p, qsizetype size) {
    while (size >= 17) {
      const int tc = p[0] >> 4, th = p[0] & 0x0F;
      if (tc > 1 || th > 3) return false;
      int total = 0;
      for (int i = 0; i < 16; ++i) total += p[1 + i];
      if (size < 17 + total) return false;
      Huffman& table = tc == 0 ? dc_[size_t(th)] : ac_[size_t(th)];
      if (!table.build(p + 1, p + 17, total)) return false;
      p += 17 + total;
      size -= 17 + total;
    }
    return true;
  }

  // Decodes one scan whose data begin at pos; pos ends where its data were read to. False
  // when its codes cannot be read or need bits beyond its data.
  bool walkScan(const ScanHeader& header, qsizetype& pos) {
    struct InScan {
      Component* c;
      const Huffman* dc;
      const Huffman* ac;
    };
    const int ss = header.ss, se = header.se, ah = header.ah;
    const bool progressive = frame_.progressive;
    const bool dcOnly = progressive && ss == 0;
    std::vector<InScan> scan;
    for (size_t i = 0; i < header.components.size(); ++i) {
      const auto [td, ta] = header.tables[i];
      // Only the tables a scan decodes with must be there: a DC refinement scan uses none.
      const bool needDc = !progressive || (ss == 0 && ah == 0);
      const bool needAc = !progressive || ss > 0;
      if ((needDc && (td > 3 || !dc_[size_t(td)].defined)) || (needAc && (ta > 3 || !ac_[size_t(ta)].defined)))
        return false;
      const InScan s{&frame_.components[header.components[i]], &dc_[size_t(td & 3)], &ac_[size_t(ta & 3)]};
      scan.push_back(s);
    }
    if (progressive && ss > 0 && scan.size() != 1) return false;

    BitReader bits(d_, n_, pos);
    eobRun_ = 0;
    const bool single = scan.size() == 1;
    const Component& first = *scan.front().c;
    const qint64 units = single ? qint64(first.blocksWide) * first.blocksHigh : qint64(frame_.mcusWide) * frame_.mcusHigh;
    const int unitsWide = single ? first.blocksWide : frame_.mcusWide;
    for (qint64 u = 0; u < units; ++u) {
      if (restartInterval_ > 0 && u > 0 && u % restartInterval_ == 0) {
        bits.restart();
        eobRun_ = 0;
      }
      const int ux = int(u % unitsWide), uy = int(u / unitsWide);
      for (const InScan& s : scan) {
        const int across = single ? 1 : s.c->h, down = single ? 1 : s.c->v;
        for (int by = 0; by < down; ++by)
          for (int bx = 0; bx < across; ++bx) {
            const size_t block =
                single ? size_t(uy) * size_t(s.c->stride) + size_t(ux)
                       : size_t(uy * s.c->v + by) * size_t(s.c->stride) + size_t(ux * s.c->h + bx);
            bool ok;
            if (!progressive)
              ok = sequentialBlock(bits, *s.dc, *s.ac);
            else if (dcOnly)
              ok = ah == 0 ? dcFirst(bits, *s.dc) : (bits.get(1), true);
            else
              ok = ah == 0 ? acFirst(bits, *s.ac, ss, se, s.c->nonzero[block])
                           : acRefine(bits, *s.ac, ss, se, s.c->nonzero[block]);
            if (!ok) return false;
          }
      }
      if (bits.overran()) return false;
    }
    pos = bits.pos();
    return true;
  }

  static bool sequentialBlock(BitReader& bits, const Huffman& dc, const Huffman& ac) {
    const int s = dc.decode(bits);
    if (s < 0 || s > 16) return false;
    bits.get(s);
    return ac.skipBand(bits);
  }

  static bool dcFirst(BitReader& bits, const Huffman& dc) {
    const int s = dc.decode(bits);
    if (s < 0 || s > 16) return false;
    bits.get(s);
    return true;
  }

  bool acFirst(BitReader& bits, const Huffman& ac, int ss, int se, uint64_t& nonzero) {
    if (eobRun_ > 0) {
      --eobRun_;
      return true;
    }
    for (int k = ss; k <= se;) {
      const int rs = ac.decode(bits);
      if (rs < 0) return false;
      const int r = rs >> 4, size = rs & 0x0F;
      if (size != 0) {
        // A run past the band is no error to the decoder: the coefficient lands on the last.
        k += r;
        bits.get(size);
        nonzero |= uint64_t(1) << qMin(k, 63);
        ++k;
      } else if (r < 15) {
        eobRun_ = (1u << r) - 1 + bits.get(r);
        break;
      } else {
        k += 16;
      }
    }
    return true;
  }

  bool acRefine(BitReader& bits, const Huffman& ac, int ss, int se, uint64_t& nonzero) {
    int k = ss;
    auto isSet = [&](int at) { return (nonzero >> at) & 1u; };
    if (eobRun_ == 0) {
      for (; k <= se; ++k) {
        const int rs = ac.decode(bits);
        if (rs < 0) return false;
        int r = rs >> 4;
        const int size = rs & 0x0F;
        if (size > 1) {
          return false;  // a new coefficient refined by more than a bit: the decoder warns of a bad code
        } else if (size != 0) {
          bits.get(1);  // the new coefficient's sign
        } else if (r != 15) {
          eobRun_ = (1u << r) + bits.get(r);
          break;
        }
        // Past the coefficients already set (a correction bit each) and r unset ones.
        do {
          if (isSet(k))
            bits.get(1);
          else if (--r < 0)
            break;
          ++k;
        } while (k <= se);
        if (size != 0) nonzero |= uint64_t(1) << qMin(k, 63);
      }
    }
    if (eobRun_ > 0) {
      for (; k <= se; ++k)
        if (isSet(k)) bits.get(1);
      --eobRun_;
    }
    return true;
  }

  const uchar* d_;
  qsizetype n_;
  std::array<Huffman, 4> dc_, ac_;
  Frame frame_;
  int restartInterval_ = 0;
  uint32_t eobRun_ = 0;
};

}  // namespace

JpegScans judgeJpegScans(const QByteArray& bytes) { return ScanWalker(bytes).run(); }

}  // namespace platform
