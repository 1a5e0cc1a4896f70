// text::Quote on any bytes.
//
// The literal sits between double quotes and holds only printable ASCII
// and whole UTF-8 sequences of printable characters; everything else is an
// escape. Reading the escapes back gives the input, byte for byte, and each
// escape is the one the rules call for: \xhh only for a control byte
// without a short form or for a byte outside a valid sequence, \u and \U
// only for valid characters that would not print.
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "internal/platform/text/quote.h"
#include "internal/platform/text/unicode.h"

namespace {

char ShortEscapeValue(char letter) {
  switch (letter) {
    case 'a':
      return '\a';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case 'v':
      return '\v';
    case '"':
      return '"';
    case '\\':
      return '\\';
    default:
      return 0;
  }
}

bool HasShortEscape(unsigned char byte) {
  return byte == '\a' || byte == '\b' || byte == '\f' || byte == '\n' || byte == '\r' ||
         byte == '\t' || byte == '\v';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  const std::string quoted = text::Quote(input);
  const std::string_view q = quoted;

  FUZZ_CHECK(q.size() >= 2 && q.front() == '"' && q.back() == '"', quoted);
  FUZZ_CHECK(fuzz::IsValidUtf8(q), quoted);

  std::string decoded;
  std::size_t i = 1;
  const std::size_t end = q.size() - 1;
  while (i < end) {
    const auto c = static_cast<unsigned char>(q[i]);
    if (c == '"') fuzz::Fail(__FILE__, __LINE__, "bare quote inside the literal", quoted);
    if (c == '\\') {
      FUZZ_CHECK(i + 1 < end, quoted);
      const char letter = q[i + 1];
      if (const char value = ShortEscapeValue(letter); value != 0) {
        decoded.push_back(value);
        i += 2;
        continue;
      }
      std::size_t digits = letter == 'x' ? 2 : letter == 'u' ? 4 : letter == 'U' ? 8 : 0;
      FUZZ_CHECK(digits != 0, quoted);
      FUZZ_CHECK(i + 2 + digits <= end, quoted);
      const long value = fuzz::ParseHex(q.substr(i + 2, digits), digits, /*lower_only=*/true);
      FUZZ_CHECK(value >= 0, quoted);
      const auto cp = static_cast<char32_t>(value);
      if (letter == 'x') {
        if (cp < 0x80) {
          FUZZ_CHECK((cp < 0x20 || cp == 0x7F) && !HasShortEscape(static_cast<unsigned char>(cp)),
                     quoted);
        } else {
          // Only a byte that starts no valid sequence is shown as a byte.
          char32_t ignored;
          FUZZ_CHECK(decoded.size() < input.size() &&
                         fuzz::ReferenceDecode(input.substr(decoded.size()), &ignored) == 0,
                     quoted);
        }
        decoded.push_back(static_cast<char>(static_cast<unsigned char>(cp)));
      } else {
        FUZZ_CHECK(fuzz::IsScalarValue(cp) && cp >= 0x80 && !text::IsPrintable(cp), quoted);
        FUZZ_CHECK((letter == 'u') == (cp <= 0xFFFF), quoted);
        fuzz::AppendUtf8(cp, &decoded);
      }
      i += 2 + digits;
      continue;
    }
    if (c < 0x80) {
      FUZZ_CHECK(c >= 0x20 && c < 0x7F, quoted);
      decoded.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    char32_t cp;
    const std::size_t n = fuzz::ReferenceDecode(q.substr(i, end - i), &cp);
    FUZZ_CHECK(n != 0, quoted);
    FUZZ_CHECK(text::IsPrintable(cp), quoted);
    decoded.append(q.substr(i, n));
    i += n;
  }
  FUZZ_CHECK(decoded == input, quoted);
  return 0;
}
