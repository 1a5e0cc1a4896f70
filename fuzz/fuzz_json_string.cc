// cli::json::Quoted on any bytes.
//
// The result is one JSON string literal (RFC 8259), valid UTF-8, with no
// raw '<', '>', '&', U+2028 or U+2029. Parsed back, it gives the input
// with each byte that starts no valid UTF-8 sequence replaced by U+FFFD,
// one per such byte, the scan going on at the very next byte. Escapes are
// used for nothing else than what the writer promises to escape.
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "internal/platform/cli/json_writer.h"

namespace {

// What a JSON reader must get back: the input with U+FFFD for every byte
// that does not start a valid sequence.
std::string Expected(std::string_view input, std::size_t* replaced) {
  std::string out;
  *replaced = 0;
  while (!input.empty()) {
    char32_t cp;
    std::size_t n = fuzz::ReferenceDecode(input, &cp);
    if (n == 0) {
      fuzz::AppendUtf8(0xFFFD, &out);
      ++*replaced;
      n = 1;
    } else {
      out.append(input.substr(0, n));
    }
    input.remove_prefix(n);
  }
  return out;
}

bool EscapedByTheWriter(char32_t cp) {
  // Controls with a short form never take the \u form.
  if (cp == '\b' || cp == '\t' || cp == '\n' || cp == '\f' || cp == '\r') return false;
  return cp < 0x20 || cp == '<' || cp == '>' || cp == '&' || cp == 0x2028 || cp == 0x2029 ||
         cp == 0xFFFD;
}

// A small JSON string parser: the literal must make up the whole of s.
// Stores the text in *out and the number of \ufffd escapes in *replacements.
void Parse(std::string_view s, std::string* out, std::size_t* replacements) {
  const std::string whole(s);
  FUZZ_CHECK(s.size() >= 2 && s.front() == '"' && s.back() == '"', whole);
  *replacements = 0;
  std::size_t i = 1;
  const std::size_t end = s.size() - 1;
  auto read_unit = [&](std::size_t at) {
    FUZZ_CHECK(at + 6 <= end && s[at] == '\\' && s[at + 1] == 'u', whole);
    const long unit = fuzz::ParseHex(s.substr(at + 2, 4), 4, /*lower_only=*/true);
    FUZZ_CHECK(unit >= 0, whole);
    return static_cast<char32_t>(unit);
  };
  while (i < end) {
    const auto c = static_cast<unsigned char>(s[i]);
    FUZZ_CHECK(c >= 0x20, whole);  // controls are never raw in JSON
    FUZZ_CHECK(c != '"', whole);   // a bare quote would end the string early
    FUZZ_CHECK(c != '<' && c != '>' && c != '&', whole);
    if (c != '\\') {
      char32_t cp;
      const std::size_t n = fuzz::ReferenceDecode(s.substr(i, end - i), &cp);
      FUZZ_CHECK(n != 0, whole);
      FUZZ_CHECK(cp != 0x2028 && cp != 0x2029, whole);
      out->append(s.substr(i, n));
      i += n;
      continue;
    }
    FUZZ_CHECK(i + 1 < end, whole);
    const char letter = s[i + 1];
    const char* simple = nullptr;
    switch (letter) {
      case '"':
        simple = "\"";
        break;
      case '\\':
        simple = "\\";
        break;
      case 'b':
        simple = "\b";
        break;
      case 'f':
        simple = "\f";
        break;
      case 'n':
        simple = "\n";
        break;
      case 'r':
        simple = "\r";
        break;
      case 't':
        simple = "\t";
        break;
      case 'u':
        break;
      default:
        // "\/" is valid JSON, but the writer copies '/' as it is.
        fuzz::Fail(__FILE__, __LINE__, "escape the writer does not use", whole);
    }
    if (simple != nullptr) {
      out->append(simple);
      i += 2;
      continue;
    }
    char32_t cp = read_unit(i);
    i += 6;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      const char32_t low = read_unit(i);
      FUZZ_CHECK(low >= 0xDC00 && low <= 0xDFFF, whole);
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      i += 6;
    }
    FUZZ_CHECK(fuzz::IsScalarValue(cp), whole);
    FUZZ_CHECK(EscapedByTheWriter(cp), whole);
    if (cp == 0xFFFD) ++*replacements;
    fuzz::AppendUtf8(cp, out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  const std::string quoted = cli::json::Quoted(input);
  FUZZ_CHECK(fuzz::IsValidUtf8(quoted), quoted);

  std::string parsed;
  std::size_t replacements = 0;
  Parse(quoted, &parsed, &replacements);

  std::size_t invalid_bytes = 0;
  FUZZ_CHECK(parsed == Expected(input, &invalid_bytes), quoted);
  // A U+FFFD in the input is copied as it is; only a bad byte is escaped.
  FUZZ_CHECK(replacements == invalid_bytes, quoted);

  // Appending goes after what the buffer already holds.
  std::string buffer = "prefix";
  cli::json::AppendQuoted(input, &buffer);
  FUZZ_CHECK(buffer == "prefix" + quoted, buffer);
  return 0;
}
