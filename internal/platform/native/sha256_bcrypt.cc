// SHA-256 from the Windows cryptography API (CNG).

// windows.h first: bcrypt.h builds on it.
#include <windows.h>

#include <bcrypt.h>

#include <cstdlib>

#include "internal/platform/host/sha256.h"

namespace host {

namespace {

bool Succeeded(NTSTATUS status) { return status >= 0; }

struct Provider {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  // Whether a hash object starts over by itself after BCryptFinishHash
  // (Windows 8 and later); otherwise each Finish makes a new object.
  ULONG reuse_flag = 0;
};

// Opened once and never closed: the handle lives as long as the process.
const Provider& Algorithm() {
  static const Provider provider = [] {
    Provider p;
    if (Succeeded(::BCryptOpenAlgorithmProvider(&p.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                BCRYPT_HASH_REUSABLE_FLAG))) {
      p.reuse_flag = BCRYPT_HASH_REUSABLE_FLAG;
      return p;
    }
    if (!Succeeded(
            ::BCryptOpenAlgorithmProvider(&p.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
      std::abort();
    }
    return p;
  }();
  return provider;
}

BCRYPT_HASH_HANDLE NewHash() {
  const Provider& provider = Algorithm();
  BCRYPT_HASH_HANDLE hash = nullptr;
  // No object buffer: the system allocates the hash state itself.
  if (!Succeeded(::BCryptCreateHash(provider.algorithm, &hash, nullptr, 0, nullptr, 0,
                                    provider.reuse_flag))) {
    std::abort();
  }
  return hash;
}

// With the algorithm there, hashing fails only for want of memory, which
// ends the program.
class CngSha256 final : public Sha256 {
 public:
  CngSha256() : hash_(NewHash()) {}
  ~CngSha256() override { ::BCryptDestroyHash(hash_); }
  CngSha256(const CngSha256&) = delete;
  CngSha256& operator=(const CngSha256&) = delete;

  void Update(const void* data, std::size_t size) override {
    // The API takes a non-const pointer but only reads through it, and
    // counts in ULONG, so long input goes in pieces.
    auto* bytes = const_cast<unsigned char*>(static_cast<const unsigned char*>(data));
    constexpr std::size_t kMaxChunk = 1u << 30;
    while (size > 0) {
      const std::size_t chunk = size < kMaxChunk ? size : kMaxChunk;
      if (!Succeeded(::BCryptHashData(hash_, bytes, static_cast<ULONG>(chunk), 0))) {
        std::abort();
      }
      bytes += chunk;
      size -= chunk;
    }
  }

  Sha256Digest Finish() override {
    Sha256Digest digest{};
    if (!Succeeded(
            ::BCryptFinishHash(hash_, digest.data(), static_cast<ULONG>(digest.size()), 0))) {
      std::abort();
    }
    if (Algorithm().reuse_flag == 0) {
      // A finished object that cannot be reused takes no more input.
      ::BCryptDestroyHash(hash_);
      hash_ = NewHash();
    }
    return digest;
  }

  Sha256Digest Sum() const override {
    // A copy of the state, finished; the system allocates its memory.
    BCRYPT_HASH_HANDLE copy = nullptr;
    if (!Succeeded(::BCryptDuplicateHash(hash_, &copy, nullptr, 0, 0))) std::abort();
    Sha256Digest digest{};
    const bool finished =
        Succeeded(::BCryptFinishHash(copy, digest.data(), static_cast<ULONG>(digest.size()), 0));
    ::BCryptDestroyHash(copy);
    if (!finished) std::abort();
    return digest;
  }

 private:
  BCRYPT_HASH_HANDLE hash_;
};

}  // namespace

std::unique_ptr<Sha256> NewSha256() { return std::make_unique<CngSha256>(); }

}  // namespace host
