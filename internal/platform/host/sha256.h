// SHA-256 (FIPS 180-4). The interface and the hexadecimal form of a digest
// need nothing from the host; NewSha256 comes from the platform's
// cryptographic library (OpenSSL's libcrypto, or CNG on Windows).
#ifndef MIGRATION_PLAN_INTERNAL_PLATFORM_HOST_SHA256_H_
#define MIGRATION_PLAN_INTERNAL_PLATFORM_HOST_SHA256_H_

#include <array>
#include <cstddef>
#include <memory>
#include <string>

namespace host {

using Sha256Digest = std::array<unsigned char, 32>;

// An incremental digest. Hashing cannot fail once the algorithm is there;
// running out of memory ends the program.
class Sha256 {
 public:
  virtual ~Sha256() = default;

  virtual void Update(const void* data, std::size_t size) = 0;
  // The digest of everything passed to Update since construction or since
  // the last Finish; the object is ready for new input afterwards.
  virtual Sha256Digest Finish() = 0;
  // The digest of what Finish would digest now, leaving the running state
  // as it is: the digest of each prefix of one input, as a sum over a
  // sequence of files needs it.
  virtual Sha256Digest Sum() const = 0;
};

// The platform's SHA-256. The algorithm is looked up once per process and
// shared by every object; each object keeps its own running state.
std::unique_ptr<Sha256> NewSha256();

// digest as 64 lower-case hexadecimal digits.
inline std::string HexDigest(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(2 * digest.size(), '0');
  for (std::size_t i = 0; i < digest.size(); ++i) {
    hex[2 * i] = kDigits[digest[i] >> 4];
    hex[2 * i + 1] = kDigits[digest[i] & 0x0f];
  }
  return hex;
}

}  // namespace host

#endif  // MIGRATION_PLAN_INTERNAL_PLATFORM_HOST_SHA256_H_
