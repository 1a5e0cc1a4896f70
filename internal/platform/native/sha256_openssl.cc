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
#include <memory>

#include "internal/platform/host/sha256.h"

namespace host {

namespace {

// Plain memory, no library state: nothing here can fail, and SHA256_Init,
// _Update and _Final return 0 only for a null context.
class OpenSslSha256 final : public Sha256 {
 public:
  OpenSslSha256() { Start(); }

  void Update(const void* data, std::size_t size) override {
    if (SHA256_Update(&ctx_, data, size) != 1) std::abort();
  }

  Sha256Digest Finish() override {
    Sha256Digest digest{};
    static_assert(sizeof digest == SHA256_DIGEST_LENGTH);
    if (SHA256_Final(digest.data(), &ctx_) != 1) std::abort();
    Start();
    return digest;
  }

 private:
  void Start() {
    if (SHA256_Init(&ctx_) != 1) std::abort();
  }

  SHA256_CTX ctx_;
};

}  // namespace

std::unique_ptr<Sha256> NewSha256() { return std::make_unique<OpenSslSha256>(); }

}  // namespace host
