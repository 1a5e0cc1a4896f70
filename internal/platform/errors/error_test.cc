/*
 * Checks that a default Error reads as success, and that a wrapped host error keeps its message,
 * its cause and its code.
 */
#include "internal/platform/errors/error.h"

#include <gtest/gtest.h>

namespace errors {
namespace {

TEST(ErrorTest, SuccessIsEmpty) {
  Error ok;
  EXPECT_TRUE(ok.ok());
  EXPECT_FALSE(ok);
  EXPECT_EQ(ok.message(), "");
  EXPECT_EQ(ok.cause(), nullptr);
  EXPECT_EQ(ok.code(), 0);
}

TEST(ErrorTest, WrappingReadsOutsideInAndKeepsTheHostCause) {
  Error host = Error::Host("open", "db/migrations", "no such file or directory", 2);
  Error wrapped = Error::Wrap("read migrations directory db/migrations", host);
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(wrapped.message(),
            "read migrations directory db/migrations: open db/migrations: no such file or "
            "directory");
  // The host error has no cause of its own, so the chain is exactly two deep.
  ASSERT_NE(wrapped.cause(), nullptr);
  EXPECT_EQ(wrapped.cause()->message(), "open db/migrations: no such file or directory");
  EXPECT_EQ(wrapped.cause()->cause(), nullptr);
  // The host's error number is found through the context.
  EXPECT_EQ(wrapped.code(), 2);
  // New carries no host number, so its code is 0 although it is a failure.
  EXPECT_EQ(Error::New("short write").code(), 0);
}

}  // namespace
}  // namespace errors
