/*
 * Checks DecodeUtf8 and DecodeLastUtf8 against an encoder written from the encoding's definition
 * for every scalar value, at the boundaries of each sequence length, on ill-formed input and on
 * text around a sequence, then checks that ReplaceInvalidUtf8 replaces each offending byte and
 * keeps valid sequences.
 */
#include "internal/platform/text/utf8.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace text {
namespace {

using std::string_view_literals::operator""sv;

// The UTF-8 form of cp, built from the definition of the encoding.
std::string Encode(char32_t cp) {
  // Keeps the low eight bits of each value; for cp 0xE9 the two-byte branch gives 0xC0 | 0x3 = C3
  // and 0x80 | 0x29 = A9.
  auto byte = [](char32_t bits) { return static_cast<char>(static_cast<unsigned char>(bits)); };
  if (cp < 0x80) return std::string(1, byte(cp));
  if (cp < 0x800) return {byte(0xC0 | cp >> 6), byte(0x80 | (cp & 0x3F))};
  if (cp < 0x10000) {
    return {byte(0xE0 | cp >> 12), byte(0x80 | (cp >> 6 & 0x3F)), byte(0x80 | (cp & 0x3F))};
  }
  // Four bytes from U+10000 up: 0x10FFFF gives F4 8F BF BF, the last case of the boundary table.
  return {byte(0xF0 | cp >> 18), byte(0x80 | (cp >> 12 & 0x3F)), byte(0x80 | (cp >> 6 & 0x3F)),
          byte(0x80 | (cp & 0x3F))};
}

TEST(Utf8Test, DecodesEveryScalarValueFromBothEnds) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Jumping to 0xE000 inside the body skips D800 through DFFF and still decodes U+E000 before
    // the increment.
    if (cp == 0xD800) cp = 0xE000;  // surrogates have no UTF-8 form
    const std::string bytes = Encode(cp);
    const auto hex = static_cast<unsigned long>(cp);
    // 0xFFFFFFFF is no code point, so a decoder that returned a length without storing fails the
    // comparison.
    char32_t first = 0xFFFFFFFF;
    char32_t last = 0xFFFFFFFF;
    // Bytes after the sequence, or before it, must not matter.
    ASSERT_EQ(DecodeUtf8(bytes + "\x80z", &first), bytes.size()) << std::hex << hex;
    ASSERT_EQ(first, cp);
    // The leading C3 is a lead byte that wants one continuation, so a decoder that backed up too
    // far would take it as the start.
    ASSERT_EQ(DecodeLastUtf8("\xC3" + bytes, &last), bytes.size()) << std::hex << hex;
    ASSERT_EQ(last, cp);
  }
}

TEST(Utf8Test, DecodesBoundaryValues) {
  const struct {
    std::string_view bytes;
    char32_t cp;
  } kCases[] = {
      {"\0"sv, 0x0000},
      {"\x7F", 0x007F},
      {"\xC2\x80", 0x0080},
      {"\xDF\xBF", 0x07FF},
      {"\xE0\xA0\x80", 0x0800},
      {"\xED\x9F\xBF", 0xD7FF},
      {"\xEE\x80\x80", 0xE000},
      {"\xEF\xBF\xBF", 0xFFFF},
      {"\xF0\x90\x80\x80", 0x10000},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned long>(c.cp));
    char32_t cp = 0;
    EXPECT_EQ(DecodeUtf8(c.bytes, &cp), c.bytes.size());
    EXPECT_EQ(cp, c.cp);
    // Reset so DecodeLastUtf8 has to store the value itself rather than leave DecodeUtf8's.
    cp = 0;
    EXPECT_EQ(DecodeLastUtf8(c.bytes, &cp), c.bytes.size());
    EXPECT_EQ(cp, c.cp);
  }
}

// None of these is one valid sequence, read from either end.
TEST(Utf8Test, RejectsIllFormedSequences) {
  const struct {
    const char* name;
    std::string_view bytes;
  } kCases[] = {
      {"empty", ""},
      {"lone continuation", "\x80"},
      {"last continuation", "\xBF"},
      {"overlong C0", "\xC0\xAF"},
      {"overlong C1", "\xC1\xBF"},
      {"overlong 3-byte", "\xE0\x9F\xBF"},
      {"overlong 4-byte", "\xF0\x8F\xBF\xBF"},
      {"first surrogate", "\xED\xA0\x80"},
      {"last surrogate", "\xED\xBF\xBF"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"lead F5", "\xF5\x80\x80\x80"},
      {"byte FE", "\xFE"},
      {"byte FF", "\xFF"},
      {"2-byte lead alone", "\xC3"},
      {"3-byte cut after 2", "\xE2\x82"},
      {"4-byte cut after 3", "\xF0\x9F\x98"},
      {"lead for continuation", "\xE2\x82\xC3"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The '?' sentinel shows whether either call wrote *cp on failure, which utf8.h rules out.
    char32_t cp = U'?';
    EXPECT_EQ(DecodeUtf8(c.bytes, &cp), 0u);
    EXPECT_EQ(cp, U'?') << "set on failure";
    EXPECT_EQ(DecodeLastUtf8(c.bytes, &cp), 0u);
    EXPECT_EQ(cp, U'?') << "set on failure";
  }
}

// DecodeUtf8 reads the first sequence and nothing past it.
TEST(Utf8Test, DecodeReadsOnlyTheFirstSequence) {
  const struct {
    const char* name;
    std::string_view bytes;
    std::size_t length;
    char32_t cp;
  } kCases[] = {
      {"2-byte then 2-byte", "\xC3\xA9\xC3\xA8", 2, 0xE9},
      {"ASCII then invalid", "a\xFF", 1, U'a'},
      {"ASCII for continuation", "\xC3z", 0, 0},
      {"lead for continuation", "\xE2\xC3\xA9", 0, 0},
      {"invalid then valid", "\x80z", 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // cp is checked only when a length is expected; in "ASCII for continuation" 'z' lies outside
    // 80..BF, the second-byte range after C3.
    char32_t cp = 0;
    EXPECT_EQ(DecodeUtf8(c.bytes, &cp), c.length);
    if (c.length != 0) {
      EXPECT_EQ(cp, c.cp);
    }
  }
}

// DecodeLastUtf8 must find where the last sequence starts, and accept it
// only when it ends exactly at the end.
TEST(Utf8Test, DecodeLastFindsTheFinalSequence) {
  // In "four continuations" DecodeLastUtf8 backs up at most three bytes, lands on a continuation
  // byte with no lead in reach, and DecodeUtf8 rejects that start.
  const struct {
    const char* name;
    std::string_view bytes;
    std::size_t length;
    char32_t cp;
  } kCases[] = {
      {"ASCII after 4-byte", "\xF0\x9F\x98\x80z", 1, U'z'},
      {"after an invalid byte", "\xFF\xC3\xA9", 2, 0xE9},
      {"after stray continuations", "\x80\x80\xE2\x82\xAC", 3, 0x20AC},
      {"stray continuation after 2-byte", "\xC3\xA9\x80", 0, 0},
      {"stray continuation after 4-byte", "\xF0\x9F\x98\x80\x80", 0, 0},
      {"four continuations", "a\x80\x80\x80\x80", 0, 0},
      {"3-byte cut after 2", "a\xE2\x82", 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    char32_t cp = 0;
    EXPECT_EQ(DecodeLastUtf8(c.bytes, &cp), c.length);
    if (c.length != 0) {
      EXPECT_EQ(cp, c.cp);
    }
  }
}

// One U+FFFD per offending byte, never per broken sequence, and valid
// sequences (U+FFFD itself among them) kept as they are.
TEST(Utf8Test, ReplaceInvalidUtf8) {
  const std::string kR = "\xEF\xBF\xBD";
  // The cut sequence is split into two literals because "\x82b" would read b as a further hex
  // digit, and the NUL case gives its length so the view does not end at the zero byte; the
  // encoded surrogate gives three replacements because ED rejects A0 as its second byte and the
  // two bytes after it are lone continuations.
  const struct {
    const char* name;
    std::string_view bytes;
    std::string want;
  } kCases[] = {
      {"empty", "", ""},
      {"valid text unchanged", "0001_caf\xC3\xA9 \xF0\x9F\x98\x80",
       "0001_caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"U+FFFD itself unchanged", "a\xEF\xBF\xBD", "a" + kR},
      {"single bad bytes", "\xFF\xFEz", kR + kR + "z"},
      {"3-byte sequence cut after 2 gives two",
       "a\xE2\x82"
       "b",
       "a" + kR + kR + "b"},
      {"encoded surrogate gives three", "\xED\xA0\x80", kR + kR + kR},
      {"overlong slash", "\xC0\xAF", kR + kR},
      {"a lead byte at the end", "x\xC3", "x" + kR},
      {"NUL is valid", std::string_view("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReplaceInvalidUtf8(c.bytes), c.want);
  }
}

}  // namespace
}  // namespace text
