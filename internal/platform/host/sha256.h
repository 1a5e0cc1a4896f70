// SHA-256 (FIPS 180-4) from the platform's cryptographic library.
#ifndef MIGRATION_PLAN_HOST_SHA256_H_
#define MIGRATION_PLAN_HOST_SHA256_H_

#include <array>
#include <cstddef>

namespace host {

using Sha256Digest = std::array<unsigned char, 32>;

// An incremental digest. The algorithm is looked up once per process and
// shared by every Sha256; each object keeps its own running state.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const void* data, std::size_t size);
  // The digest of everything passed to Update since construction or since
  // the last Finish; the object is ready for new input afterwards.
  Sha256Digest Finish();

 private:
  void* state_;
};

}  // namespace host

#endif  // MIGRATION_PLAN_HOST_SHA256_H_
