/*
 * Walks a JPEG from marker to marker and decodes the Huffman codes of its scans without building
 * any pixels, just to learn whether the data run out before the last scan has all its bits.
 * ScanWalker reads tables and frame first, then runs each scan through a BitReader, which notes
 * when needed bits lie past the end of the data. Tables, restart interval and the record of
 * nonzero coefficients carry over from scan to scan, so segments must be taken in file order. The
 * coefficient values are dropped; only their bit lengths and positions matter.
 */
#include "platform/JpegEntropy.h"

#include <array>
#include <cstdint>
#include <vector>

namespace platform {
namespace {

bool isRestart(uchar m) { return m >= 0xD0 && m <= 0xD7; }

// Reads the coded bits of a scan as the decoder does: stuffed zeros dropped, and past the
// end of the data or a marker, zero bits. Whether a bit past the end of the data was taken
// is what tells a scan cut short.
class BitReader {
 public:
  BitReader(const uchar* d, qsizetype n, qsizetype pos) : d_(d), n_(n), pos_(pos) {}

  bool overran() const { return overran_; }
  qsizetype pos() const { return pos_; }
  bool atMarker() const { return stopped_; }

  // The next 16 bits without consuming them. They may include padding zeros near the end, which is
  // no overrun until skip() takes them.
  uint32_t peek16() {
    fill();
    return uint32_t(acc_ >> 48);
  }
  void skip(int k) {
    // Real bits always come before padding in the buffer, so taking more than real_ means padding
    // was used. With 3 real bits left, skip(3) is fine and skip(4) overruns, but only if the
    // padding came from the end of the data and not from a marker.
    if (k > real_) {
      if (eof_) overran_ = true;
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
  // A restart: the bits left of the byte are dropped and the restart marker passed.
  void restart() {
    // fill() never reads past a marker, so the buffered bits all lie before the restart marker and
    // can be dropped whole.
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
    // With any other marker the reader stays stopped in front of it, and the rest of the scan
    // reads as zero bits.
    if (pos_ + 1 < n_ && isRestart(d_[pos_ + 1])) {
      pos_ += 2;
      stopped_ = false;
    }
  }

 private:
  void fill() {
    // Tops the buffer up to at least 49 bits, enough for a 16-bit peek or get. Another byte is
    // added only while 8 free bits remain in the 64.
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
      if (!stopped_) eof_ = true;
      count_ += 8;  // zero bits
    }
  }

  const uchar* d_;
  qsizetype n_, pos_;
  // acc_ holds the unread bits from its top bit down. count_ is how many it holds with padding,
  // real_ how many of those came from the data.
  uint64_t acc_ = 0;
  int count_ = 0, real_ = 0;
  bool stopped_ = false, eof_ = false, overran_ = false;
};

class Huffman {
 public:
  bool defined = false;

  // Builds the canonical code: codes of one length are consecutive, and the next length starts at
  // the following code with a zero appended. Two codes of length 2 are 00 and 01, so length 3
  // starts at 100.
  bool build(const uchar* counts, const uchar* symbols, int total) {
    int code = 0, k = 0;
    for (int len = 1; len <= 16; ++len) {
      valptr_[len] = k;
      mincode_[len] = code;
      code += counts[len - 1];
      k += counts[len - 1];
      maxcode_[len] = counts[len - 1] ? code - 1 : -1;
      // More codes than this length has room for; going on would also write past the end of fast_.
      if (code > (1 << len)) return false;
      code <<= 1;
    }
    if (k != total) return false;
    values_.assign(symbols, symbols + total);
    fast_.fill(0);
    for (int len = 1; len <= kFastBits; ++len)
      for (int c = mincode_[len]; c <= maxcode_[len]; ++c) {
        const int sym = values_[size_t(valptr_[len] + c - mincode_[len])];
        // Every 9-bit value that starts with the code gets its entry: code 01 of length 2 fills
        // 128 to 255. The length in the high byte keeps an entry nonzero even for symbol 0, so 0
        // can mean "not a short code".
        const int first = c << (kFastBits - len), count = 1 << (kFastBits - len);
        for (int i = 0; i < count; ++i) fast_[size_t(first + i)] = uint16_t((len << 8) | sym);
      }
    defined = true;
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
      // Lengths are tried in rising order, so a prefix no greater than the largest code of its
      // length is a code of that length.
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
  std::array<uint16_t, 1 << kFastBits> fast_{};
};

struct Component {
  int id = 0, h = 1, v = 1;
  int blocksWide = 0, blocksHigh = 0;  // blocks holding picture
  int stride = 0;                      // blocks a row of MCUs holds
  // Bit k stands for the coefficient at position k in scan order. Filled for progressive frames
  // only.
  std::vector<uint64_t> nonzero;       // per block, its AC coefficients made nonzero so far
};

class ScanWalker {
 public:
  explicit ScanWalker(const QByteArray& bytes)
      : d_(reinterpret_cast<const uchar*>(bytes.constData())), n_(bytes.size()) {}

  bool run() {
    if (n_ < 4 || d_[0] != 0xFF || d_[1] != 0xD8) return false;
    qsizetype pos = 2;
    while (true) {
      while (pos < n_ && d_[pos] != 0xFF) ++pos;
      while (pos < n_ && d_[pos] == 0xFF) ++pos;
      if (pos >= n_) return false;
      const uchar marker = d_[pos++];
      // The end marker is reached only after every scan before it was walked without failing.
      if (marker == 0xD9) return true;
      if (marker == 0x00 || marker == 0x01 || isRestart(marker)) continue;
      if (pos + 2 > n_) return false;
      const qsizetype length = (qsizetype(d_[pos]) << 8) | d_[pos + 1];
      if (length < 2 || pos + length > n_) return false;
      const uchar* body = d_ + pos + 2;
      const qsizetype size = length - 2;
      // Steps over the segment before it is handled, so for a scan header pos already points at
      // the coded data.
      pos += length;
      if (marker == 0xC4) {
        if (!readTables(body, size)) return false;
      } else if (marker == 0xDD) {
        if (size >= 2) restartInterval_ = (body[0] << 8) | body[1];
      } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
        if (marker >= 0xC8) return true;  // arithmetic coding: not walked
        if (!readFrame(marker, body, size)) return false;
      } else if (marker == 0xDA) {
        bool last = false;
        if (!walkScan(body, size, pos, &last)) return false;
        if (last) return true;
      }
    }
  }

 private:
  bool readTables(const uchar* p, qsizetype size) {
    // One segment may hold several tables, and a table sent again replaces the one in its slot.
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

  bool readFrame(uchar marker, const uchar* p, qsizetype size) {
    if (size < 6) return false;
    progressive_ = marker == 0xC2 || marker == 0xC6;
    height_ = (p[1] << 8) | p[2];
    width_ = (p[3] << 8) | p[4];
    const int count = p[5];
    if (count == 0 || size < 6 + 3 * count || width_ == 0 || height_ == 0) return false;
    components_.assign(size_t(count), Component());
    hMax_ = vMax_ = 1;
    for (int c = 0; c < count; ++c) {
      Component& k = components_[size_t(c)];
      k.id = p[6 + 3 * c];
      // Clamped to 1 to 4, so the divisions by hMax_ and vMax_ below never divide by zero.
      k.h = qBound(1, p[7 + 3 * c] >> 4, 4);
      k.v = qBound(1, p[7 + 3 * c] & 0x0F, 4);
      hMax_ = qMax(hMax_, k.h);
      vMax_ = qMax(vMax_, k.v);
    }
    mcusWide_ = (width_ + 8 * hMax_ - 1) / (8 * hMax_);
    mcusHigh_ = (height_ + 8 * vMax_ - 1) / (8 * vMax_);
    for (Component& k : components_) {
      // With width 17 and h equal to hMax_ at 2, there are 2 MCUs and a stride of 4 blocks, but
      // only 3 blocks hold picture.
      k.blocksWide = int(((qint64(width_) * k.h + hMax_ - 1) / hMax_ + 7) / 8);
      k.blocksHigh = int(((qint64(height_) * k.v + vMax_ - 1) / vMax_ + 7) / 8);
      k.stride = mcusWide_ * k.h;
      // Only a refinement scan needs to know which coefficients earlier scans set.
      if (progressive_) k.nonzero.assign(size_t(k.stride) * size_t(mcusHigh_ * k.v), 0);
    }
    return true;
  }

  // Decodes one scan whose data begin at pos; pos ends at the marker after it. last is set
  // when no marker follows: the data end with this scan. False when its codes cannot be
  // read, or when it is the last and needed bits beyond the data.
  bool walkScan(const uchar* p, qsizetype size, qsizetype& pos, bool* last) {
    if (components_.empty() || size < 1) return false;
    const int count = p[0];
    if (count < 1 || count > 4 || size < 1 + 2 * count + 3) return false;
    struct InScan {
      Component* c;
      const Huffman* dc;
      const Huffman* ac;
    };
    std::vector<InScan> scan;
    for (int i = 0; i < count; ++i) {
      Component* c = nullptr;
      for (Component& k : components_)
        if (k.id == p[1 + 2 * i]) c = &k;
      if (c == nullptr) return false;
      const int td = p[2 + 2 * i] >> 4, ta = p[2 + 2 * i] & 0x0F;
      if (td > 3 || ta > 3) return false;
      scan.push_back({c, &dc_[size_t(td)], &ac_[size_t(ta)]});
    }
    const uchar* tail = p + 1 + 2 * count;
    const int ss = tail[0], se = tail[1], ah = tail[2] >> 4;
    if (ss > se || se > 63) return false;
    const bool dcOnly = progressive_ && ss == 0;
    for (const InScan& s : scan) {
      // A DC refinement scan is raw bits and needs no table; a progressive scan needs only the
      // kind of table its band uses.
      const bool needDc = !progressive_ || (ss == 0 && ah == 0);
      const bool needAc = !progressive_ || ss > 0;
      if ((needDc && !s.dc->defined) || (needAc && !s.ac->defined)) return false;
    }
    if (progressive_ && ss > 0 && count != 1) return false;

    BitReader bits(d_, n_, pos);
    eobRun_ = 0;
    const bool single = count == 1;
    const Component& first = *scan.front().c;
    // A scan of one component codes only the blocks holding picture, while an interleaved one
    // codes whole MCUs with their padding blocks. The restart interval counts these same units.
    const qint64 units = single ? qint64(first.blocksWide) * first.blocksHigh : qint64(mcusWide_) * mcusHigh_;
    const int unitsWide = single ? first.blocksWide : mcusWide_;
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
            // Both layouts number blocks by the padded stride. The number is used only by
            // progressive AC scans, so the empty nonzero of a sequential frame is never indexed.
            const size_t block =
                single ? size_t(uy) * size_t(s.c->stride) + size_t(ux)
                       : size_t(uy * s.c->v + by) * size_t(s.c->stride) + size_t(ux * s.c->h + bx);
            bool ok;
            if (!progressive_)
              ok = sequentialBlock(bits, *s.dc, *s.ac);
            else if (dcOnly)
              ok = ah == 0 ? dcFirst(bits, *s.dc) : (bits.get(1), true);
            else
              ok = ah == 0 ? acFirst(bits, *s.ac, ss, se, s.c->nonzero[block])
                           : acRefine(bits, *s.ac, ss, se, s.c->nonzero[block]);
            if (!ok) return false;
          }
      }
      // Checked after each unit, so a file cut short ends the walk here instead of decoding
      // padding for the rest of the picture.
      if (bits.overran()) return false;
    }

    // The marker after the scan, past any bytes the decoder would pass over.
    pos = bits.pos();
    while (true) {
      while (pos < n_ && d_[pos] != 0xFF) ++pos;
      // A complete scan with no end marker after it still counts as complete.
      if (pos + 1 >= n_) {
        *last = true;
        return !bits.overran();
      }
      const uchar next = d_[pos + 1];
      if (next == 0x00 || next == 0xFF || isRestart(next)) {
        pos += next == 0xFF ? 1 : 2;
        continue;
      }
      return true;
    }
  }

  static bool sequentialBlock(BitReader& bits, const Huffman& dc, const Huffman& ac) {
    const int s = dc.decode(bits);
    if (s < 0 || s > 16) return false;
    bits.get(s);
    for (int k = 1; k < 64;) {
      const int rs = ac.decode(bits);
      if (rs < 0) return false;
      const int r = rs >> 4, size = rs & 0x0F;
      if (size != 0) {
        // Nothing is stored at k, so a run that carries it past 63 merely ends the block.
        k += r;
        bits.get(size);
        ++k;
      } else if (r == 15) {
        k += 16;
      } else {
        break;
      }
    }
    return true;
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
        k += r;
        // Checked before the shift below, which needs k under 64.
        if (k > se) return false;
        bits.get(size);
        nonzero |= uint64_t(1) << k;
        ++k;
      } else if (r < 15) {
        // The run includes this block, hence the minus one: r = 3 with extra bits 101 gives 8 - 1
        // + 5 = 12 further blocks to pass over.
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
        if (size != 0) {
          // The sign comes before the correction bits of the coefficients passed on the way, so it
          // must be read first.
          bits.get(1);  // the new coefficient's sign
        } else if (r != 15) {
          // No minus one here, unlike acFirst: this block still goes through the end-of-band part
          // below, which counts it off.
          eobRun_ = (1u << r) + bits.get(r);
          break;
        }
        // Past the coefficients already set (a correction bit each) and r unset ones.
        do {
          // With r = 2, two unset places are passed and k stops on the third. For r = 15 without a
          // value k stops on the sixteenth, and the outer ++k steps over it.
          if (isSet(k))
            bits.get(1);
          else if (--r < 0)
            break;
          ++k;
        } while (k <= se);
        if (size != 0) {
          if (k > se) return false;
          // Set only after the loop, and k then moves on, so the new coefficient gets no
          // correction bit in this scan.
          nonzero |= uint64_t(1) << k;
        }
      }
    }
    if (eobRun_ > 0) {
      // Even inside an end-of-band run, coefficients set by earlier scans have a correction bit
      // each; leaving them unread would put all later codes out of step.
      for (; k <= se; ++k)
        if (isSet(k)) bits.get(1);
      --eobRun_;
    }
    return true;
  }

  const uchar* d_;
  qsizetype n_;
  std::array<Huffman, 4> dc_, ac_;
  std::vector<Component> components_;
  bool progressive_ = false;
  int width_ = 0, height_ = 0, hMax_ = 1, vMax_ = 1, mcusWide_ = 0, mcusHigh_ = 0;
  int restartInterval_ = 0;
  // Blocks still covered by an end-of-band run; cleared at the start of a scan and at each
  // restart.
  uint32_t eobRun_ = 0;
};

}  // namespace

bool jpegLastScanComplete(const QByteArray& bytes) { return ScanWalker(bytes).run(); }

}  // namespace platform
