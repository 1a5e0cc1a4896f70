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

BCRYPT_HASH_HANDLE Handle(void* state) { return static_cast<BCRYPT_HASH_HANDLE>(state); }

}  // namespace

// With the algorithm there, hashing fails only for want of memory, which
// ends the program.
Sha256::Sha256() : state_(NewHash()) {}

Sha256::~Sha256() { ::BCryptDestroyHash(Handle(state_)); }

void Sha256::Update(const void* data, std::size_t size) {
  // The API takes a non-const pointer but only reads through it, and counts
  // in ULONG, so long input goes in pieces.
  auto* bytes = const_cast<unsigned char*>(static_cast<const unsigned char*>(data));
  constexpr std::size_t kMaxChunk = 1u << 30;
  while (size > 0) {
    const std::size_t chunk = size < kMaxChunk ? size : kMaxChunk;
    if (!Succeeded(::BCryptHashData(Handle(state_), bytes, static_cast<ULONG>(chunk), 0))) {
      std::abort();
    }
    bytes += chunk;
    size -= chunk;
  }
}

Sha256Digest Sha256::Finish() {
  Sha256Digest digest{};
  if (!Succeeded(::BCryptFinishHash(Handle(state_), digest.data(),
                                    static_cast<ULONG>(digest.size()), 0))) {
    std::abort();
  }
  if (Algorithm().reuse_flag == 0) {
    // A finished object that cannot be reused takes no more input.
    ::BCryptDestroyHash(Handle(state_));
    state_ = NewHash();
  }
  return digest;
}

}  // namespace host
