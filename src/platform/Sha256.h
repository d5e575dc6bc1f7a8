#pragma once
// SHA-256 of the program's own: on the processor's SHA instructions where it has them (x86-64),
// several times the speed of Qt's portable code, for the proofs that read or write every byte of
// a restore; elsewhere a plain portable compression function.
#include <QByteArray>
#include <QByteArrayView>

#include <optional>

#include <cstddef>
#include <cstdint>

namespace platform {

class Sha256 {
 public:
  Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void addData(QByteArrayView bytes);
  // The digest as 64 lowercase hex digits; the object takes no more data after.
  QByteArray hexResult();

  static QByteArray hexHash(QByteArrayView bytes);
  // The digest of what fd reads from where it stands to its end, with the bytes read in *size;
  // nothing when a read fails.
  static std::optional<QByteArray> hexOfFile(int fd, qint64* size = nullptr);

 private:
  void compress(const unsigned char* blocks, std::size_t count);

  std::uint32_t state_[8];
  unsigned char pending_[64];
  std::size_t pendingSize_ = 0;
  std::uint64_t totalBytes_ = 0;
  bool finished_ = false;
};

// Tests run the portable code on a processor with SHA instructions too; never set elsewhere.
void sha256ForcePortableForTests(bool portable);

}  // namespace platform
