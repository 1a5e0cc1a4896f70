// SHA-256 from OpenSSL's libcrypto.
//
// Through the low-level SHA256_Init/Update/Final calls rather than EVP.
// OpenSSL 3.0 marks them deprecated but keeps them for the whole 3.x
// series, and they run the same assembly as the EVP digest, without the
// provider machinery that EVP's first fetch sets up and that a static link
// carries whole (docs/performance.md, "Start-up: OpenSSL without its
// providers", has the figures). The suppression below covers this file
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

  Sha256Digest Sum() const override {
    SHA256_CTX copy = ctx_;
    Sha256Digest digest{};
    if (SHA256_Final(digest.data(), &copy) != 1) std::abort();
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
