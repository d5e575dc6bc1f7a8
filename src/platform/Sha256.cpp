#include "platform/Sha256.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace platform {

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  // Without a context or the digest nothing can be proven; never a digest of nothing instead.
  if (context_ == nullptr || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_sha256(), nullptr) != 1)
    std::abort();
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

void Sha256::addData(QByteArrayView bytes) {
  if (!bytes.isEmpty() &&
      EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), bytes.data(), static_cast<size_t>(bytes.size())) != 1)
    std::abort();
}

QByteArray Sha256::hexResult() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest, &size) != 1) std::abort();
  return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(size)).toHex();
}

QByteArray Sha256::hexHash(QByteArrayView bytes) {
  Sha256 hash;
  hash.addData(bytes);
  return hash.hexResult();
}

}  // namespace platform
