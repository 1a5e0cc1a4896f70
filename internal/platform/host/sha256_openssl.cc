// SHA-256 from OpenSSL's libcrypto.
//
// Through the low-level SHA256_Init/Update/Final calls rather than EVP.
// OpenSSL 3.0 marks them deprecated but keeps them for the whole 3.x
// series, and they run the same assembly (SHA extensions where the CPU has
// them) as the EVP digest. EVP cannot reach it without the provider
// machinery: the first fetch sets up the library context, the default
// provider and its name map, which was about half the user-space
// instructions of a run over a few small scripts, and a static link then
// carries every provider's algorithms, a 4.7 MB executable against 0.4 MB
// now (see docs/performance.md). The suppression below covers this file
// only; nothing else in the program calls OpenSSL.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <openssl/sha.h>

#include <cstdlib>
#include <new>

#include "internal/platform/host/sha256.h"

namespace host {

namespace {

SHA256_CTX* Context(void* state) { return static_cast<SHA256_CTX*>(state); }

// The calls return 0 only for a null context.
void Start(SHA256_CTX* ctx) {
  if (SHA256_Init(ctx) != 1) std::abort();
}

}  // namespace

// Plain memory, no library state: nothing here can fail but the allocation,
// which ends the program.
Sha256::Sha256() : state_(new (std::nothrow) SHA256_CTX) {
  if (state_ == nullptr) std::abort();
  Start(Context(state_));
}

Sha256::~Sha256() { delete Context(state_); }

void Sha256::Update(const void* data, std::size_t size) {
  if (SHA256_Update(Context(state_), data, size) != 1) std::abort();
}

Sha256Digest Sha256::Finish() {
  Sha256Digest digest{};
  static_assert(sizeof digest == SHA256_DIGEST_LENGTH);
  if (SHA256_Final(digest.data(), Context(state_)) != 1) std::abort();
  Start(Context(state_));
  return digest;
}

}  // namespace host
