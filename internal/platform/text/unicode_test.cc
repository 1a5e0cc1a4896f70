// The Unicode tables where no other implementation is needed to judge them.
#include "internal/platform/text/unicode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace text {
namespace {

std::string Hex(char32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04lX", static_cast<unsigned long>(value));
  return buffer;
}

// Values past U+10FFFF are not code points; a lookup must not run off the
// end of the tables for them.
TEST(UnicodeTest, ValuesAboveTheCodeSpaceAreUnassigned) {
  for (const char32_t value : {char32_t{0x110000}, char32_t{0x7FFFFFFF}, char32_t{0xFFFFFFFF}}) {
    EXPECT_EQ(GeneralCategoryOf(value), GeneralCategory::kCn) << Hex(value);
    EXPECT_FALSE(IsWhiteSpace(value)) << Hex(value);
    EXPECT_FALSE(IsPrintable(value)) << Hex(value);
  }
}

}  // namespace
}  // namespace text
