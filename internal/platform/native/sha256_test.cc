#include "internal/platform/host/sha256.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host {
namespace {

std::string Digest(std::string_view message) {
  std::unique_ptr<Sha256> sha = NewSha256();
  sha->Update(message.data(), message.size());
  return HexDigest(sha->Finish());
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
      // Line ends are bytes like any other.
      {"a\n", "87428fc522803d31065e7bce3cf03fe475096631e5e07bbd7a0fde60c4cf25c7"},
      {"a\r\n", "8e4621379786ef42a4fec155cd525c291dd7db3c1fde3478522f4f61c03fd1bd"},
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
    std::unique_ptr<Sha256> sha = NewSha256();
    std::size_t at = 0;
    for (std::size_t size : sizes) {
      sha->Update(message.data() + at, size);
      at += size;
    }
    sha->Update(message.data() + at, message.size() - at);
    EXPECT_EQ(HexDigest(sha->Finish()), whole) << "first piece of " << sizes.front() << " bytes";
  }

  // The same in single bytes, the most calls the state has to carry over.
  std::unique_ptr<Sha256> bytewise = NewSha256();
  for (char c : message) bytewise->Update(&c, 1);
  EXPECT_EQ(HexDigest(bytewise->Finish()), whole);
}

// After Finish the object starts from nothing: neither the earlier input
// nor the padding of the finished digest leaks into the next one.
TEST(Sha256Test, FinishStartsOver) {
  std::unique_ptr<Sha256> sha = NewSha256();
  sha->Update("xyz", 3);
  EXPECT_EQ(HexDigest(sha->Finish()), Digest("xyz"));
  sha->Update("abc", 3);
  EXPECT_EQ(HexDigest(sha->Finish()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(HexDigest(sha->Finish()),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Sum gives the digest of every prefix of one input and leaves the state
// as it was, across block bounds.
TEST(Sha256Test, SumOfEachPrefix) {
  const std::string message(200, 'q');
  std::unique_ptr<Sha256> sha = NewSha256();
  EXPECT_EQ(HexDigest(sha->Sum()), Digest(""));
  for (std::size_t n = 1; n <= message.size(); ++n) {
    sha->Update(message.data() + n - 1, 1);
    ASSERT_EQ(HexDigest(sha->Sum()), Digest(message.substr(0, n))) << n;
  }
  EXPECT_EQ(HexDigest(sha->Finish()), Digest(message));
}

// Objects share the algorithm but not their running state.
TEST(Sha256Test, ObjectsAreIndependent) {
  std::unique_ptr<Sha256> first = NewSha256();
  std::unique_ptr<Sha256> second = NewSha256();
  first->Update("ab", 2);
  second->Update("abcdbcde", 8);
  first->Update("c", 1);
  second->Update("cdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 48);
  EXPECT_EQ(HexDigest(first->Finish()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(HexDigest(second->Finish()),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

}  // namespace
}  // namespace host
