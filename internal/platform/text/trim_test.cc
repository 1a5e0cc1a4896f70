/*
 * Tests TrimWhiteSpace on ends made of ASCII and other White_Space characters, of invisible
 * characters that are not White_Space, and of bytes outside valid UTF-8, and checks that the
 * result points into the argument.
 */
#include "internal/platform/text/trim.h"

#include <gtest/gtest.h>

#include <string_view>

namespace text {
namespace {

// In "stray continuation after NBSP" DecodeLastUtf8 backs up over the two trailing continuation
// bytes to C2, but C2 A0 A0 decodes as only two of its three bytes, so nothing is trimmed; in
// "NBSP after an invalid byte" the last two bytes decode as one sequence and go, and FF then stops
// both sides.
TEST(TrimWhiteSpaceTest, RemovesWhiteSpaceAtBothEnds) {
  const struct {
    const char* name;
    std::string_view input;
    std::string_view trimmed;
  } kCases[] = {
      {"empty", "", ""},
      {"blanks only", "   ", ""},
      {"ASCII white space", " \t\n\v\f\r x \r\n", "x"},
      {"inner space kept", "  a  b  ", "a  b"},
      {"nothing to trim", "a", "a"},
      {"U+0085 next line", "\xC2\x85x\xC2\x85", "x"},
      {"U+00A0 no-break space", "\xC2\xA0x\xC2\xA0", "x"},
      {"U+3000 ideographic space", "\xE3\x80\x80x\xE3\x80\x80", "x"},
      {"every other White_Space character",
       "\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x81\xE2\x80\x82\xE2\x80\x83\xE2\x80\x84\xE2\x80\x85"
       "\xE2\x80\x86\xE2\x80\x87\xE2\x80\x88\xE2\x80\x89\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9"
       "\xE2\x80\xAF\xE2\x81\x9F",
       ""},
      {"mixed", " \t\xE3\x80\x80 x\xC2\xA0y \xE2\x80\xA9\n", "x\xC2\xA0y"},
      // Invisible, but not White_Space.
      {"U+200B kept", "\xE2\x80\x8B x \xE2\x80\x8B", "\xE2\x80\x8B x \xE2\x80\x8B"},
      {"U+FEFF kept", "\xEF\xBB\xBF x\xEF\xBB\xBF ", "\xEF\xBB\xBF x\xEF\xBB\xBF"},
      {"U+180E kept", "\xE1\xA0\x8E", "\xE1\xA0\x8E"},
      {"U+001C kept", " \x1C ", "\x1C"},
      // A byte outside a valid sequence stops the trimming on its side.
      {"invalid byte at the start", "\xFF  x ", "\xFF  x"},
      {"invalid byte at the end", " x \x80", "x \x80"},
      {"NBSP without its lead byte", " \xA0", "\xA0"},
      {"stray continuation after NBSP", "x\xC2\xA0\xA0", "x\xC2\xA0\xA0"},
      {"truncated U+3000 at the end", "x \xE3\x80", "x \xE3\x80"},
      {"truncated U+3000 at the start", "\xE3\x80 x", "\xE3\x80 x"},
      {"NBSP after an invalid byte", "\xFF\xC2\xA0", "\xFF"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(TrimWhiteSpace(c.input), c.trimmed) << c.name;
  }
}

TEST(TrimWhiteSpaceTest, ReturnsAViewIntoItsArgument) {
  const std::string_view s = "\xC2\xA0 value \t";
  const std::string_view trimmed = TrimWhiteSpace(s);
  // The leading no-break space is two bytes and the space after it one, so the view starts three
  // bytes in; "value" leaves five bytes once the trailing space and tab are gone.
  EXPECT_EQ(trimmed.data(), s.data() + 3);
  EXPECT_EQ(trimmed.size(), 5u);
}

}  // namespace
}  // namespace text
