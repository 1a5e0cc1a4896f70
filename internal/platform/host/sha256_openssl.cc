// SHA-256 from OpenSSL's libcrypto.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>

#include "internal/platform/host/sha256.h"

namespace host {

namespace {

// How the library is set up, on the first call into it (instruction
// counts of a run over three small scripts, see docs/performance.md):
//  - the configuration file is not loaded: the program needs nothing it
//    could set;
//  - the legacy tables of every cipher and digest are not built: the first
//    fetch would copy all their names into the library's name map, 2.9 of
//    the 8.6 million instructions of the run; the name fetched below is
//    one the default provider declares itself;
//  - nothing is freed at exit, another 0.5 million: the process is about
//    to end and the system takes the memory back.
constexpr std::uint64_t kInitOptions = OPENSSL_INIT_NO_LOAD_CONFIG |
                                       OPENSSL_INIT_NO_ADD_ALL_CIPHERS |
                                       OPENSSL_INIT_NO_ADD_ALL_DIGESTS | OPENSSL_INIT_NO_ATEXIT;

// Fetched once: an explicit fetch avoids the implicit lookup that
// EVP_sha256() repeats for every digest. Called before anything else of
// the library, so that the options above are the ones in force.
EVP_MD* Algorithm() {
  static EVP_MD* md = [] {
    OPENSSL_init_crypto(kInitOptions, nullptr);
    EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (fetched == nullptr) std::abort();
    return fetched;
  }();
  return md;
}

EVP_MD_CTX* Context(void* state) { return static_cast<EVP_MD_CTX*>(state); }

EVP_MD_CTX* NewContext() {
  Algorithm();  // sets the library up first
  return EVP_MD_CTX_new();
}

void Start(EVP_MD_CTX* ctx) {
  if (EVP_DigestInit_ex2(ctx, Algorithm(), nullptr) != 1) std::abort();
}

}  // namespace

// A digest cannot fail once the algorithm is there; the only failures left
// are allocation failures, which end the program.
Sha256::Sha256() : state_(NewContext()) {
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
