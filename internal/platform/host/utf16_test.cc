#include "internal/platform/host/utf16.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// u16 builds a UTF-16 string from code units, so lone surrogates can be
// written down.
std::u16string u16(std::initializer_list<char16_t> units) { return std::u16string(units); }

TEST(Utf16Test, RoundTripsBothWays) {
  struct Case {
    std::string wtf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"", u""},
      {"migrations\\0001_init.up.sql", u"migrations\\0001_init.up.sql"},
      {"0001_caf\xC3\xA9_\xE6\x97\xA5\xE6\x9C\xAC", u"0001_caf\u00E9_\u65E5\u672C"},
      {"a\xF0\x9F\x98\x80z", u16({u'a', 0xD83D, 0xDE00, u'z'})},  // a pair: four bytes
      {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", u16({0xFFFF, 0xDBFF, 0xDFFF})},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},  // no early end at NUL
      // Unpaired surrogates, which a Windows file name may hold.
      {"x\xED\xA0\x80y", u16({u'x', 0xD800, u'y'})},                    // lead alone
      {"\xED\xBF\xBF", u16({0xDFFF})},                                  // trail alone
      {"\xED\xB0\x80\xED\xA0\x80", u16({0xDC00, 0xD800})},              // trail, then lead
      {"\xED\xA0\x80\xED\xA0\x81", u16({0xD800, 0xD801})},              // two leads
      {"\xED\xA0\x80\xF0\x90\x80\x80", u16({0xD800, 0xD800, 0xDC00})},  // lead, then a pair
      {"\xF0\x90\x80\x80\xED\xB0\x80", u16({0xD800, 0xDC00, 0xDC00})},  // a pair, then trail
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf16FromWtf8(c.wtf8), c.utf16) << c.wtf8;
    EXPECT_EQ(Wtf8FromUtf16(c.utf16), c.wtf8) << c.wtf8;
  }
}

TEST(Utf16Test, InvalidBytesBecomeOneReplacementEach) {
  struct Case {
    std::string bytes;
    LoneSurrogates lone;
    std::u16string want;
  };
  constexpr LoneSurrogates kKeep = LoneSurrogates::kKeep;
  constexpr LoneSurrogates kReplace = LoneSurrogates::kReplace;
  const Case cases[] = {
      {"a\xFF"
       "b",
       kKeep, u"a\uFFFDb"},
      {"\xC3", kKeep, u"\uFFFD"},                                // cut short
      {"\xE6\x97", kKeep, u"\uFFFD\uFFFD"},                      // cut short, two bytes
      {"\xC0\xAF", kKeep, u"\uFFFD\uFFFD"},                      // overlong
      {"\xF4\x90\x80\x80", kKeep, u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xED\xA0", kKeep, u"\uFFFD\uFFFD"},                      // a surrogate's form cut short
      // The two forms of a pair are not that pair: U+10000 has one name.
      {"\xED\xA0\x80\xED\xB0\x80", kKeep, u16({0xD800, 0xFFFD, 0xFFFD, 0xFFFD})},
      // For a reader, a surrogate's form is as invalid as any other bytes.
      {"x\xED\xA0\x80y", kReplace, u"x\uFFFD\uFFFD\uFFFDy"},
      {"caf\xC3\xA9\xFF", kReplace, u"caf\u00E9\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf16FromWtf8(c.bytes, c.lone), c.want) << c.bytes;
}

#ifdef _WIN32
// The wide strings of the Windows API.
TEST(Utf16Test, RoundTrips) {
  struct Case {
    std::string utf8;
    std::wstring utf16;
  };
  const Case cases[] = {
      {"", L""},
      {"migrations\\0001_init.up.sql", L"migrations\\0001_init.up.sql"},
      {"caf\xC3\xA9", L"caf\u00E9"},                            // two-byte form
      {"\xE6\x97\xA5\xE6\x9C\xAC", L"\u65E5\u672C"},            // three-byte form
      {"a\xF0\x9F\x98\x80z", L"a\xD83D\xDE00z"},                // a surrogate pair
      {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", L"\uFFFF\xDBFF\xDFFF"},  // the highest code points
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},       // no early end at NUL
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(ToUtf8(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(Utf16Test, InvalidInputBecomesReplacementCharacter) {
  EXPECT_EQ(ToUtf16("a\xFF"
                    "b"),
            L"a\uFFFDb");
  EXPECT_EQ(ToUtf16("\xC3"), L"\uFFFD");  // cut short
  // A lone surrogate, which a Windows file name may hold, keeps its
  // three-byte form, so the name reaches the system again unchanged.
  const std::wstring lone = std::wstring(L"x") + wchar_t{0xD800} + L"y";
  EXPECT_EQ(ToUtf8(lone), "x\xED\xA0\x80y");
  EXPECT_EQ(ToUtf16("x\xED\xA0\x80y"), lone);
}
#endif

}  // namespace
}  // namespace host
