// Shared pieces of the fuzz targets: the check that ends the run on a
// broken invariant, and a UTF-8 decoder and encoder written apart from the
// program's own, so that the targets do not judge the code by itself.
#ifndef MIGRATION_PLAN_FUZZ_FUZZ_SUPPORT_H_
#define MIGRATION_PLAN_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

// Prints what broke, with the bytes it broke on, and aborts so that
// libFuzzer records the input as a crash.
[[noreturn]] inline void Fail(const char* file, int line, const char* what,
                              std::string_view detail) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n  detail: \"", file, line, what);
  for (char byte : detail) {
    const auto c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      std::fputc(c, stderr);
    } else {
      std::fprintf(stderr, "\\x%02x", c);
    }
  }
  std::fprintf(stderr, "\"\n");
  std::abort();
}

#define FUZZ_CHECK(cond, detail)                                    \
  do {                                                              \
    if (!(cond)) ::fuzz::Fail(__FILE__, __LINE__, #cond, (detail)); \
  } while (false)

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The length of the well-formed UTF-8 sequence at the start of s (1 to 4),
// storing its code point in *cp, or 0 when s does not start with one.
// Follows the table of well-formed byte sequences of the Unicode standard
// (chapter 3, table 3-7) literally, range by range.
inline std::size_t ReferenceDecode(std::string_view s, char32_t* cp) {
  if (s.empty()) return 0;
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  auto in = [](unsigned char b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
  const unsigned char b0 = at(0);
  if (b0 <= 0x7F) {
    *cp = b0;
    return 1;
  }
  struct Row {
    unsigned lead_lo, lead_hi, second_lo, second_hi;
    std::size_t length;
  };
  static constexpr Row kRows[] = {
      {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
      {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
      {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
  };
  for (const Row& row : kRows) {
    if (!in(b0, row.lead_lo, row.lead_hi)) continue;
    if (s.size() < row.length || !in(at(1), row.second_lo, row.second_hi)) return 0;
    for (std::size_t i = 2; i < row.length; ++i) {
      if (!in(at(i), 0x80, 0xBF)) return 0;
    }
    const unsigned lead_bits = row.length == 2 ? 0x1F : row.length == 3 ? 0x0F : 0x07;
    char32_t value = b0 & lead_bits;
    for (std::size_t i = 1; i < row.length; ++i) value = (value << 6) | (at(i) & 0x3Fu);
    *cp = value;
    return row.length;
  }
  return 0;
}

inline bool IsValidUtf8(std::string_view s) {
  while (!s.empty()) {
    char32_t cp;
    const std::size_t n = ReferenceDecode(s, &cp);
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

// Appends the UTF-8 form of cp, which must be a scalar value.
inline void AppendUtf8(char32_t cp, std::string* out) {
  auto put = [out](char32_t v) {
    out->push_back(static_cast<char>(static_cast<unsigned char>(v)));
  };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

inline bool IsScalarValue(char32_t cp) { return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF); }

// The value of the hexadecimal digits s, or -1 when s holds anything else
// or is not exactly `digits` long. Only lower-case letters are accepted
// when lower_only is set.
inline long ParseHex(std::string_view s, std::size_t digits, bool lower_only) {
  if (s.size() != digits) return -1;
  long value = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (!lower_only && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return -1;
    }
    value = value * 16 + d;
  }
  return value;
}

// Reads the double-quoted literal at the start of s, as text::Quote writes
// one (the short escapes \a \b \f \n \r \t \v \" \\, \xhh for a byte,
// \uhhhh and \Uhhhhhhhh for a scalar value, lower-case hex), into
// *decoded; returns its length with both quotes, or 0 when s does not
// start with a well-formed one.
inline std::size_t ReadQuoted(std::string_view s, std::string* decoded) {
  decoded->clear();
  if (!s.starts_with('"')) return 0;
  for (std::size_t i = 1; i < s.size();) {
    const char c = s[i];
    if (c == '"') return i + 1;
    if (c != '\\') {
      decoded->push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= s.size()) return 0;
    const char letter = s[i + 1];
    static constexpr std::string_view kShort = "abfnrtv\"\\";
    static constexpr std::string_view kValue = "\a\b\f\n\r\t\v\"\\";
    if (const std::size_t k = kShort.find(letter); k != std::string_view::npos) {
      decoded->push_back(kValue[k]);
      i += 2;
      continue;
    }
    const std::size_t digits = letter == 'x' ? 2 : letter == 'u' ? 4 : letter == 'U' ? 8 : 0;
    if (digits == 0 || i + 2 + digits > s.size()) return 0;
    const long value = ParseHex(s.substr(i + 2, digits), digits, /*lower_only=*/true);
    if (value < 0) return 0;
    if (letter == 'x') {
      decoded->push_back(static_cast<char>(static_cast<unsigned char>(value)));
    } else {
      if (!IsScalarValue(static_cast<char32_t>(value))) return 0;
      AppendUtf8(static_cast<char32_t>(value), decoded);
    }
    i += 2 + digits;
  }
  return 0;
}

}  // namespace fuzz

#endif  // MIGRATION_PLAN_FUZZ_FUZZ_SUPPORT_H_
