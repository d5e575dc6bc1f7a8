#pragma once
// SHA-256 through the system's crypto library, which uses the processor's own SHA instructions
// where it has them: several times the speed of Qt's portable code, for the proofs that read
// or write every byte of a restore.
#include <QByteArray>
#include <QByteArrayView>

namespace platform {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void addData(QByteArrayView bytes);
  // The digest as 64 lowercase hex digits; the object takes no more data after.
  QByteArray hexResult();

  static QByteArray hexHash(QByteArrayView bytes);

 private:
  void* context_;
};

}  // namespace platform
