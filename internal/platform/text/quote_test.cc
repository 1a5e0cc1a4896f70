/*
 * Checks Quote against a table of inputs and the literals it must return, grouped into ASCII
 * escapes, bytes outside valid UTF-8, printable characters of several scripts and characters that
 * print as their code point, then checks which words QuoteWhenUnclear leaves as they are and which
 * it hands to Quote.
 */
#include "internal/platform/text/quote.h"

#include <gtest/gtest.h>

#include <string_view>

namespace text {
namespace {

using std::string_view_literals::operator""sv;

// In "truncated then valid" E2 82 is followed by a lead byte instead of a continuation byte, so
// Quote escapes E2, then escapes 82 as a lone continuation, and only then decodes the next three
// bytes as one printable sequence and copies them; that expected value is an ordinary literal with
// doubled backslashes because the copied bytes are written as \x escapes, which a raw string would
// not interpret.
TEST(QuoteTest, EscapesWhatWouldBeInvisibleOrAmbiguous) {
  // Each case carries a name because its input may hold control or invalid bytes that would be
  // unreadable in a failure message; "NUL" uses an sv literal so the zero byte stays part of the
  // view.
  const struct {
    const char* name;
    std::string_view input;
    std::string_view quoted;
  } kCases[] = {
      {"empty", "", R"("")"},
      {"plain", "db/0001_init.sql", R"("db/0001_init.sql")"},
      {"space kept", " a  b ", R"(" a  b ")"},
      {"quote and backslash", R"(say "C:\dir")", R"("say \"C:\\dir\"")"},
      {"named controls", "\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"other controls", "\x01-\x1b-\x1f", R"("\x01-\x1b-\x1f")"},
      {"NUL", "a\0b"sv, R"("a\x00b")"},
      {"DEL", "\x7F", R"("\x7f")"},
      // Invalid UTF-8: one \x per byte, decoding again from the next byte.
      {"lone continuation", "\x80", R"("\x80")"},
      {"byte FF", "a\xFFz", R"("a\xffz")"},
      {"overlong", "\xC0\xAF", R"("\xc0\xaf")"},
      {"surrogate", "\xED\xA0\x80", R"("\xed\xa0\x80")"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
      {"truncated", "\xE2\x82", R"("\xe2\x82")"},
      {"truncated then ASCII", "\xE2\x82z", R"("\xe2\x82z")"},
      {"truncated then valid", "\xE2\x82\xE2\x82\xAC", "\"\\xe2\\x82\xE2\x82\xAC\""},
      // Printable characters of any script pass through.
      {"e acute", "caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"CJK", "\xE6\xBC\xA2\xE5\xAD\x97", "\"\xE6\xBC\xA2\xE5\xAD\x97\""},
      {"replacement character", "\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},
      {"emoji", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"combining acute", "e\xCC\x81", "\"e\xCC\x81\""},
      {"U+2212 minus sign", "\xE2\x88\x92", "\"\xE2\x88\x92\""},
      // Separators, formats, C1 controls, private use and unassigned.
      {"U+0085 next line", "\xC2\x85", R"("\u0085")"},
      {"U+00A0 no-break space", "\xC2\xA0", R"("\u00a0")"},
      {"U+00AD soft hyphen", "\xC2\xAD", R"("\u00ad")"},
      {"U+0378 unassigned", "\xCD\xB8", R"("\u0378")"},
      {"U+200B zero width space", "\xE2\x80\x8B", R"("\u200b")"},
      {"U+2028 line separator", "\xE2\x80\xA8", R"("\u2028")"},
      {"U+2029 paragraph separator", "\xE2\x80\xA9", R"("\u2029")"},
      {"U+3000 ideographic space", "\xE3\x80\x80", R"("\u3000")"},
      {"U+E000 private use", "\xEE\x80\x80", R"("\ue000")"},
      {"U+FEFF byte order mark", "\xEF\xBB\xBF", R"("\ufeff")"},
      {"U+FFFF noncharacter", "\xEF\xBF\xBF", R"("\uffff")"},
      {"U+E0001 language tag", "\xF3\xA0\x80\x81", R"("\U000e0001")"},
      {"U+F0000 private use", "\xF3\xB0\x80\x80", R"("\U000f0000")"},
      {"U+10FFFF noncharacter", "\xF4\x8F\xBF\xBF", R"("\U0010ffff")"},
      {"mixed", "\xC3\xA9\tb\xC2\xA0\xFF\"\xE2\x80\x8B",
       "\"\xC3\xA9"
       R"(\tb\u00a0\xff\"\u200b")"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Quote(c.input), c.quoted) << c.name;
  }
}

// A word is left as it is only when the quoted form could not be taken for
// it: nothing Quote would escape but '"' and '\', no leading '"'.
TEST(QuoteTest, QuotesAWordOnlyWhenItIsUnclear) {
  // A '"' or backslash inside the word does not force quoting, but a leading '"' does, so the
  // input "a\nb" with its quotes comes back quoted again with those quotes and the backslash
  // escaped.
  const struct {
    std::string_view input, shown;
  } kCases[] = {
      {"0001_init", "0001_init"},
      {R"(a"b\c d)", R"(a"b\c d)"},
      {"caf\xC3\xA9 \xEF\xBF\xBD", "caf\xC3\xA9 \xEF\xBF\xBD"},
      {"", R"("")"},
      {R"("a\nb")", R"("\"a\\nb\"")"},
      {"a\nb", R"("a\nb")"},
      {"a\tb", R"("a\tb")"},
      {"\x7F", R"("\x7f")"},
      {"\xC2\x85", R"("\u0085")"},
      {"a\u2028b", R"("a\u2028b")"},
      {"a\u2029b", R"("a\u2029b")"},
      {"\xC2\xA0", R"("\u00a0")"},
      {"b\xFF", R"("b\xff")"},
  };
  for (const auto& c : kCases) EXPECT_EQ(QuoteWhenUnclear(c.input), c.shown) << c.input;
}

}  // namespace
}  // namespace text
