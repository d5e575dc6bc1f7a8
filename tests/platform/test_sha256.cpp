#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <algorithm>
#include <vector>

#include "platform/Sha256.h"

namespace {

QByteArray pseudoRandomBytes(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  quint32 x = 0x9e3779b9u;
  for (qsizetype i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = char(x >> 24);
  }
  return bytes;
}

QByteArray inPieces(QByteArrayView bytes, const std::vector<qsizetype>& pieceSizes) {
  platform::Sha256 hash;
  qsizetype at = 0;
  for (std::size_t i = 0; at < bytes.size(); i = (i + 1) % pieceSizes.size()) {
    const qsizetype take = std::min(pieceSizes[i], bytes.size() - at);
    hash.addData(bytes.sliced(at, take));
    at += take;
  }
  return hash.hexResult();
}

struct PortableForced {
  explicit PortableForced(bool portable) { platform::sha256ForcePortableForTests(portable); }
  ~PortableForced() { platform::sha256ForcePortableForTests(false); }
};

// Both compression functions (the processor's SHA instructions where this machine has them, and
// the portable one) against Qt's digest, whole and fed in pieces that straddle the 64-byte
// blocks and the padding's 56-byte edge.
TEST(Sha256, MatchesQtOnBothPathsWholeAndInPieces) {
  const QByteArray data = pseudoRandomBytes(1024 * 1024 + 7);
  std::vector<qsizetype> lengths;
  for (qsizetype n = 0; n <= 300; ++n) lengths.push_back(n);
  for (qsizetype n : {4095, 4096, 4097, 65536 + 55, 1024 * 1024 + 7}) lengths.push_back(n);
  const std::vector<std::vector<qsizetype>> feeds = {{1}, {3}, {63}, {64}, {65}, {4097}, {1, 3, 63, 64, 65, 4097}};

  for (bool portable : {false, true}) {
    PortableForced forced(portable);
    SCOPED_TRACE(portable ? "portable" : "processor");
    EXPECT_EQ(platform::Sha256::hexHash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(platform::Sha256::hexHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    for (qsizetype n : lengths) {
      const QByteArrayView bytes = QByteArrayView(data).first(n);
      const QByteArray expected = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
      ASSERT_EQ(platform::Sha256::hexHash(bytes), expected) << "length " << n;
      for (const auto& feed : feeds) {
        // Single bytes through a megabyte only slow the sanitizers down; the short lengths and
        // the other feeds already cross every block edge that way.
        if (feed == std::vector<qsizetype>{1} && n > 8192) continue;
        ASSERT_EQ(inPieces(bytes, feed), expected) << "length " << n << ", first piece " << feed[0]
                                                   << ", pieces " << feed.size();
      }
    }
  }
}

}  // namespace
