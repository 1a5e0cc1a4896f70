#include "internal/platform/text/utf8.h"

namespace text {
namespace {

constexpr bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::size_t DecodeUtf8(std::string_view s, char32_t* cp) {
  if (s.empty()) return 0;
  const auto lead = static_cast<unsigned char>(s[0]);
  if (lead < 0x80) {
    *cp = lead;
    return 1;
  }
  // The well-formed sequences of the Unicode standard (table 3-7). The
  // allowed range of the second byte depends on the lead byte: it is what
  // rules out overlong forms (after E0, F0), surrogates (after ED) and
  // values above U+10FFFF (after F4). C0, C1 and F5..FF never lead.
  std::size_t length;
  unsigned char second_min = 0x80;
  unsigned char second_max = 0xBF;
  char32_t value;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
    if (lead == 0xE0) second_min = 0xA0;
    if (lead == 0xED) second_max = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
    if (lead == 0xF0) second_min = 0x90;
    if (lead == 0xF4) second_max = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  const auto second = static_cast<unsigned char>(s[1]);
  if (second < second_min || second > second_max) return 0;
  value = (value << 6) | (second & 0x3Fu);
  for (std::size_t i = 2; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (!IsContinuation(byte)) return 0;
    value = (value << 6) | (byte & 0x3Fu);
  }
  *cp = value;
  return length;
}

std::size_t DecodeLastUtf8(std::string_view s, char32_t* cp) {
  if (s.empty()) return 0;
  // A sequence is a lead byte and up to three continuation bytes, so the
  // only possible start is the last byte that is not a continuation byte,
  // at most three bytes before the end.
  std::size_t start = s.size() - 1;
  while (start > 0 && s.size() - start < 4 &&
         IsContinuation(static_cast<unsigned char>(s[start]))) {
    --start;
  }
  const std::string_view tail = s.substr(start);
  char32_t value = 0;
  // The sequence must end exactly at the end: "\xC3\xA9\x80" ends in a
  // stray continuation byte, not in U+00E9.
  if (DecodeUtf8(tail, &value) != tail.size()) return 0;
  *cp = value;
  return tail.size();
}

std::string ReplaceInvalidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t cp = 0;
    const std::size_t length = DecodeUtf8(s.substr(i), &cp);
    if (length == 0) {
      out.append("\xEF\xBF\xBD");
      ++i;
    } else {
      out.append(s.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace text
