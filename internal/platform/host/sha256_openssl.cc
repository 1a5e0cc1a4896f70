// SHA-256 from OpenSSL's libcrypto.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdlib>

#include "internal/platform/host/sha256.h"

namespace host {

namespace {

// Fetched once: an explicit fetch avoids the implicit lookup that
// EVP_sha256() repeats for every digest. The configuration file is not
// loaded; the program needs nothing it could set.
EVP_MD* Algorithm() {
  static EVP_MD* md = [] {
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (fetched == nullptr) std::abort();
    return fetched;
  }();
  return md;
}

EVP_MD_CTX* Context(void* state) { return static_cast<EVP_MD_CTX*>(state); }

void Start(EVP_MD_CTX* ctx) {
  if (EVP_DigestInit_ex2(ctx, Algorithm(), nullptr) != 1) std::abort();
}

}  // namespace

// A digest cannot fail once the algorithm is there; the only failures left
// are allocation failures, which end the program.
Sha256::Sha256() : state_(EVP_MD_CTX_new()) {
  if (state_ == nullptr) std::abort();
  Start(Context(state_));
}

Sha256::~Sha256() { EVP_MD_CTX_free(Context(state_)); }

void Sha256::Update(const void* data, std::size_t size) {
  if (EVP_DigestUpdate(Context(state_), data, size) != 1) std::abort();
}

Sha256Digest Sha256::Finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(Context(state_), digest.data(), &length) != 1 || length != digest.size()) {
    std::abort();
  }
  Start(Context(state_));
  return digest;
}

}  // namespace host
