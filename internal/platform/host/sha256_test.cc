#include "internal/platform/host/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace host {
namespace {

std::string Hex(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char byte : digest) {
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0xf]);
  }
  return out;
}

std::string Digest(std::string_view message) {
  Sha256 sha;
  sha.Update(message.data(), message.size());
  return Hex(sha.Finish());
}

// The example messages of FIPS 180-4 and the NIST test vectors; the two
// long ones straddle the block boundary where padding spills into a second
// block.
TEST(Sha256Test, KnownDigests) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Digest(c.message), c.digest) << "message of " << c.message.size() << " bytes";
  }
}

// Input fed in pieces of awkward sizes, across and inside block boundaries
// and with empty pieces among them, gives the digest of the whole.
TEST(Sha256Test, PiecesGiveTheDigestOfTheWhole) {
  std::string message;
  for (int i = 0; i < 1500; ++i) message.push_back(static_cast<char>((i * 131 + 7) % 256));
  const std::string whole = Digest(message);

  const std::vector<std::vector<std::size_t>> splits = {
      {1, 3, 7, 0, 63, 64, 65, 127, 1},
      {55, 1, 8, 0, 0, 200},
      {64, 64, 64},
      {1499},
  };
  for (const auto& sizes : splits) {
    Sha256 sha;
    std::size_t at = 0;
    for (std::size_t size : sizes) {
      sha.Update(message.data() + at, size);
      at += size;
    }
    sha.Update(message.data() + at, message.size() - at);
    EXPECT_EQ(Hex(sha.Finish()), whole) << "first piece of " << sizes.front() << " bytes";
  }

  // The same in single bytes, the most calls the state has to carry over.
  Sha256 bytewise;
  for (char c : message) bytewise.Update(&c, 1);
  EXPECT_EQ(Hex(bytewise.Finish()), whole);
}

// After Finish the object starts from nothing: neither the earlier input
// nor the padding of the finished digest leaks into the next one.
TEST(Sha256Test, FinishStartsOver) {
  Sha256 sha;
  sha.Update("xyz", 3);
  EXPECT_EQ(Hex(sha.Finish()), Digest("xyz"));
  sha.Update("abc", 3);
  EXPECT_EQ(Hex(sha.Finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Hex(sha.Finish()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Objects share the algorithm but not their running state.
TEST(Sha256Test, ObjectsAreIndependent) {
  Sha256 first;
  Sha256 second;
  first.Update("ab", 2);
  second.Update("abcdbcde", 8);
  first.Update("c", 1);
  second.Update("cdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 48);
  EXPECT_EQ(Hex(first.Finish()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Hex(second.Finish()),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

}  // namespace
}  // namespace host
