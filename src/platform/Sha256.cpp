/*
 * Computes SHA-256 digests from data given in pieces of any length. addData passes whole 64-byte
 * blocks to compress and holds the remainder in pending_; hexResult pads that remainder, runs the
 * last one or two blocks and formats state_. compress picks one of two block functions, which
 * share the state layout and so can be swapped between calls. Data must come before hexResult,
 * which can be called once per object; a breach aborts the process.
 */
#include "platform/Sha256.h"

#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace platform {

namespace {

// One word for each of the 64 rounds, in round order; compressShaNi loads them four at a time, so
// they must stay contiguous.
constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must be from 1 to 31: at 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
inline std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void compressPortable(std::uint32_t state[8], const unsigned char* blocks, std::size_t count) {
  for (; count > 0; --count, blocks += 64) {
    std::uint32_t w[64];
    // Message words are big-endian whatever the host: bytes 61 62 63 80 become 0x61626380.
    for (int i = 0; i < 16; ++i)
      w[i] = std::uint32_t(blocks[4 * i]) << 24 | std::uint32_t(blocks[4 * i + 1]) << 16 |
             std::uint32_t(blocks[4 * i + 2]) << 8 | std::uint32_t(blocks[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t t1 =
          h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
      const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // Each variable takes its neighbour's old value, so the moves run from h down to a;
      // reversing them would spread one value through all.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // The block's result is added to the state it started from, not stored over it; the sums wrap
    // modulo 2^32.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

#if defined(__x86_64__)
// The SHA instructions keep the state as ABEF and CDGH and take the message words big-endian.
__attribute__((target("sha,sse4.1"))) void compressShaNi(std::uint32_t state[8], const unsigned char* blocks,
                                                          std::size_t count) {
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  // Register names list lanes from high to low, so loading a, b, c, d from memory gives dcba. The
  // shuffles, the align and the blend regroup the two halves into the pairs the round instruction
  // expects.
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (; count > 0; --count, blocks += 64) {
    const __m128i abefBefore = abef;
    const __m128i cdghBefore = cdgh;
    __m128i w[4];
    for (int i = 0; i < 4; ++i)
      w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byteSwap);
#pragma GCC unroll 16
    for (int r = 0; r < 16; ++r) {
      __m128i words;
      if (r < 4) {
        words = w[r];
      } else {
        // Next four schedule words: msg1 adds s0 of w[i-15] to w[i-16], the align supplies w[i-7],
        // and msg2 adds s1 of w[i-2], including for the two words that depend on words made in
        // this same step.
        words = _mm_sha256msg1_epu32(w[0], w[1]);
        words = _mm_add_epi32(words, _mm_alignr_epi8(w[3], w[2], 4));
        words = _mm_sha256msg2_epu32(words, w[3]);
        w[0] = w[1];
        w[1] = w[2];
        w[2] = w[3];
        w[3] = words;
      }
      __m128i message =
          _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * r])));
      // Each instruction does two rounds using the low two lanes of message, and the old ABEF
      // serves as the new CDGH. The variables therefore swap roles here and swap back two lines
      // below, after 0x0E has brought the upper two lanes down.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
      message = _mm_shuffle_epi32(message, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }

  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

// CPUID rather than __builtin_cpu_supports("sha"): not every compiler the project builds with
// (the fuzz build's clang) knows that name.
bool processorHasSha() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  // compressShaNi also needs SSSE3 for its byte shuffle and align, and SSE4.1 for its blend.
  const bool sse41 = (c & bit_SSE4_1) != 0 && (c & bit_SSSE3) != 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return sse41 && (b & (1u << 29)) != 0;
}
#endif

std::atomic<bool> forcePortable{false};

}  // namespace

void sha256ForcePortableForTests(bool portable) { forcePortable = portable; }

Sha256::Sha256() { std::memcpy(state_, kInitial, sizeof state_); }

void Sha256::compress(const unsigned char* blocks, std::size_t count) {
#if defined(__x86_64__)
  // The processor is queried once, on first use; forcePortable is read on every call, so a test
  // can switch at any time.
  static const bool hasSha = processorHasSha();
  if (hasSha && !forcePortable.load(std::memory_order_relaxed)) {
    compressShaNi(state_, blocks, count);
    return;
  }
#endif
  compressPortable(state_, blocks, count);
}

void Sha256::addData(QByteArrayView bytes) {
  // A digest taken is final: more data after it would prove something never hashed.
  if (finished_) std::abort();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = static_cast<std::size_t>(bytes.size());
  totalBytes_ += size;
  if (pendingSize_ > 0) {
    const std::size_t take = std::min(size, sizeof pending_ - pendingSize_);
    std::memcpy(pending_ + pendingSize_, data, take);
    pendingSize_ += take;
    data += take;
    size -= take;
    // Still short of a block: going on would set pendingSize_ to the leftover size, 0, and lose
    // the bytes just stored. With 10 pending, 20 more stop here at 30; 100 more fill the block
    // with 54 and leave 46.
    if (pendingSize_ < sizeof pending_) return;
    compress(pending_, 1);
    pendingSize_ = 0;
  }
  if (size >= 64) {
    compress(data, size / 64);
    data += size / 64 * 64;
    size %= 64;
  }
  if (size > 0) std::memcpy(pending_, data, size);
  pendingSize_ = size;
}

QByteArray Sha256::hexResult() {
  if (finished_) std::abort();
  const std::uint64_t bits = totalBytes_ * 8;
  unsigned char tail[128] = {};
  std::memcpy(tail, pending_, pendingSize_);
  tail[pendingSize_] = 0x80;
  // The 0x80 byte and the 8-byte length need 9 bytes: 55 pending bytes still fit one block, 56
  // need two.
  const std::size_t tailSize = pendingSize_ + 9 <= 64 ? 64 : 128;
  for (int i = 0; i < 8; ++i) tail[tailSize - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
  compress(tail, tailSize / 64);
  finished_ = true;

  char digest[32];
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<char>(state_[i] >> (24 - 8 * j));
  return QByteArray(digest, sizeof digest).toHex();
}

QByteArray Sha256::hexHash(QByteArrayView bytes) {
  Sha256 hash;
  hash.addData(bytes);
  return hash.hexResult();
}

std::optional<QByteArray> Sha256::hexOfFile(int fd, qint64* size) {
  Sha256 hash;
  QByteArray chunk(1 << 16, Qt::Uninitialized);
  qint64 total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), static_cast<size_t>(chunk.size()));
    // A signal that interrupts the read before any data arrives is no failure; the read is
    // repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    hash.addData(QByteArrayView(chunk.constData(), n));
    total += n;
  }
  // Reached only after a clean end of file, so a failed read leaves *size untouched. The
  // descriptor stays open for the caller.
  if (size != nullptr) *size = total;
  return hash.hexResult();
}

}  // namespace platform
