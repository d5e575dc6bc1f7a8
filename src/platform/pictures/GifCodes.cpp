#include "platform/pictures/GifCodes.h"

#include "platform/ByteOrder.h"

#include <algorithm>
#include <array>
#include <vector>

namespace platform {

namespace {

// The decoder's table holds 4,096 strings, and it gives up on a string longer than 8,192
// pixels: no code makes it walk more.
constexpr int kTableSize = 4096;
constexpr qint64 kLongestString = 8192;

// Reads codes of a given width from a frame's data blocks, least significant bit first.
class CodeReader {
 public:
  CodeReader(const uchar* d, qsizetype n, qsizetype pos) : d_(d), n_(n), pos_(pos) {}
  // The next code, or -1 where the data end (their terminator, or the bytes at hand).
  int next(int width) {
    while (filled_ < width) {
      if (left_ == 0) {
        if (pos_ >= n_) return -1;
        left_ = d_[pos_++];
        if (left_ == 0) {
          terminated_ = true;
          return -1;
        }
      }
      if (pos_ >= n_) return -1;
      acc_ |= quint64(d_[pos_++]) << filled_;
      filled_ += 8;
      --left_;
    }
    const int code = int(acc_ & ((quint64(1) << width) - 1));
    acc_ >>= width;
    filled_ -= width;
    return code;
  }
  bool terminated() const { return terminated_; }
  // Past the terminator once read; else the end of the block being read.
  qsizetype position() const { return pos_ + left_; }

 private:
  const uchar* d_;
  qsizetype n_, pos_;
  int left_ = 0;  // bytes left in the current block
  quint64 acc_ = 0;
  int filled_ = 0;
  bool terminated_ = false;
};

// Skips the sub-blocks from pos to their terminator; the position after it, or n where the
// bytes end first (then *ended, if given, is false).
qsizetype skipBlocks(const uchar* d, qsizetype n, qsizetype pos, bool* ended = nullptr) {
  while (pos < n && d[pos] != 0) pos += d[pos] + 1;
  if (ended) *ended = pos < n;
  return std::min(pos + 1, n);
}

}  // namespace

qint64 mostGifCodedPixels(qint64 framePixels) { return framePixels + framePixels / 16 + kGifCodedBeyondFrame; }

namespace {

// The frame whose descriptor is at pos, which the caller has checked; *after is set to where
// its data end.
GifCoding walkFrame(const uchar* d, qsizetype n, qsizetype pos, qsizetype* after) {
  GifCoding out;
  *after = n;
  out.found = true;
  out.frame = QSize(int(le16(d + pos + 5)), int(le16(d + pos + 7)));
  const uchar flags = d[pos + 9];
  pos += 10;
  if (flags & 0x80) pos += 3 * (qsizetype(2) << (flags & 0x07));
  if (pos >= n) return out;
  const int least = d[pos++];
  // Past 15 bits no code is read: the table would never grow, so each code stands for a pixel
  // or two, and the decoder takes none of it anyway.
  if (least > 15) return out;
  const int clear = 1 << least, end = clear + 1;

  // The length of each table entry's string (kLongestString where the data leave it unknown),
  // and of the string the previous code stood for.
  std::array<qint64, kTableSize> length{};
  CodeReader reader(d, n, pos);
  int width = least + 1, limit = 2 * clear, nextFree = clear + 2;
  bool first = true;      // the first code of the frame or after a clear
  qint64 previous = 0;    // the previous code's string length
  bool previousKnown = false;  // whether the previous code named a string the table held
  for (int code; (code = reader.next(width)) >= 0;) {
    if (code == clear) {
      width = least + 1, limit = 2 * clear, nextFree = clear + 2;
      first = true;
      continue;
    }
    if (code == end) break;
    qint64 stands = 1;
    if (first) {
      first = false;
      previousKnown = code < clear;
    } else {
      const bool held = code < nextFree;
      if (held)
        stands = code < clear ? 1 : length[size_t(code)];
      else if (previousKnown)
        stands = std::min(previous + 1, kLongestString);  // the previous string and its first pixel
      else
        break;  // the decoder stops at a string built on nothing
      if (nextFree < kTableSize) {
        length[size_t(nextFree)] = previousKnown ? std::min(previous + 1, kLongestString) : kLongestString;
        ++nextFree;
        if (nextFree >= limit && limit < kTableSize) {
          limit *= 2;
          ++width;
        }
      }
      // A code past the next free entry leaves the string its successor builds on unknown.
      previousKnown = held || code == nextFree - 1;
    }
    previous = stands;
    out.coded += stands;
  }
  // The blocks the decoder leaves unread after an end code.
  out.dataEnded = reader.terminated();
  *after = out.dataEnded ? reader.position() : skipBlocks(d, n, std::min(reader.position(), n), &out.dataEnded);
  return out;
}

}  // namespace

std::vector<GifCoding> gifFrameCodings(const QByteArray& bytes, int most) {
  std::vector<GifCoding> frames;
  const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
  const qsizetype n = bytes.size();
  if (n < 13 || !bytes.startsWith("GIF8")) return frames;
  qsizetype pos = 13;
  if (d[10] & 0x80) pos += 3 * (qsizetype(2) << (d[10] & 0x07));
  while (pos < n && int(frames.size()) < most) {
    if (d[pos] == '!') {
      // As the decoder reads an extension: a graphic control or application extension's
      // first block whatever its length, then the blocks after it.
      const uchar label = pos + 1 < n ? d[pos + 1] : 0;
      pos += 2;
      if ((label == 0xF9 || label == 0xFF) && pos < n) pos += d[pos] + 1;
      pos = skipBlocks(d, n, pos);
    } else if (d[pos] == ',' && pos + 10 < n) {
      frames.push_back(walkFrame(d, n, pos, &pos));
    } else {
      break;
    }
  }
  return frames;
}

GifCoding gifFirstFrameCoding(const QByteArray& bytes) {
  const std::vector<GifCoding> frames = gifFrameCodings(bytes, 1);
  return frames.empty() ? GifCoding() : frames.front();
}

}  // namespace platform
