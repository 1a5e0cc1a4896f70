#include "internal/platform/text/quote.h"

#include <charconv>
#include <cstddef>

#include "internal/platform/text/unicode.h"
#include "internal/platform/text/utf8.h"

namespace text {
namespace {

// Appends a backslash, `letter` and `value` in `digits` lower-case
// hexadecimal digits: \xhh, \uhhhh or \Uhhhhhhhh.
void AppendHexEscape(std::string& out, char letter, char32_t value, std::size_t digits) {
  char hex[8];
  const auto result = std::to_chars(hex, hex + sizeof hex, static_cast<unsigned long>(value), 16);
  const auto length = static_cast<std::size_t>(result.ptr - hex);
  out += '\\';
  out += letter;
  out.append(digits - length, '0');
  out.append(hex, length);
}

// The letter of the short escape for cp (\a, \n, ...), or 0 when it has none.
char ShortEscape(char32_t cp) {
  switch (cp) {
    case U'\a':
      return 'a';
    case U'\b':
      return 'b';
    case U'\f':
      return 'f';
    case U'\n':
      return 'n';
    case U'\r':
      return 'r';
    case U'\t':
      return 't';
    case U'\v':
      return 'v';
    case U'"':
      return '"';
    case U'\\':
      return '\\';
    default:
      return 0;
  }
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    const std::size_t length = DecodeUtf8(s.substr(i), &cp);
    if (length == 0) {
      // Not valid UTF-8: show this one byte and try again from the next, so
      // that a damaged sequence costs no more than its own bytes.
      AppendHexEscape(out, 'x', static_cast<unsigned char>(s[i]), 2);
      ++i;
      continue;
    }
    if (const char letter = ShortEscape(cp); letter != 0) {
      out += '\\';
      out += letter;
    } else if (cp < 0x20 || cp == 0x7F) {
      // Single-byte controls show as the byte they are, like invalid bytes.
      AppendHexEscape(out, 'x', cp, 2);
    } else if (IsPrintable(cp)) {
      out.append(s, i, length);
    } else if (cp <= 0xFFFF) {
      // What is left (separators, formats, C1 controls, private use,
      // unassigned) would be invisible or ambiguous in a message, so it
      // shows as its code point, here and below.
      AppendHexEscape(out, 'u', cp, 4);
    } else {
      AppendHexEscape(out, 'U', cp, 8);
    }
    i += length;
  }
  out += '"';
  return out;
}

std::string QuoteWhenUnclear(std::string_view s) {
  if (s.empty() || s.front() == '"') return Quote(s);
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp;
    const std::size_t length = DecodeUtf8(s.substr(i), &cp);
    if (length == 0 || !IsPrintable(cp)) return Quote(s);
    i += length;
  }
  return std::string(s);
}

}  // namespace text
