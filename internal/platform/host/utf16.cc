/*
 * Converts between WTF-8 bytes and UTF-16 units in both directions. Utf16FromWtf8 first tries
 * text::DecodeUtf8, then a lone surrogate's three-byte form, and otherwise emits one U+FFFD per
 * byte. Wtf8FromUtf16 joins each valid pair into one code point and encodes every other unit
 * directly, so unpaired surrogates come out in the form the decoder keeps.
 */
#include "internal/platform/host/utf16.h"

#include "internal/platform/text/utf8.h"

namespace host {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsLead(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsTrail(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The surrogate whose three-byte form begins s, or 0. The forms are
// ED A0..BF 80..BF; strict UTF-8 refuses all of them.
char16_t EncodedSurrogate(std::string_view s) {
  if (s.size() < 3) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  const auto b1 = static_cast<unsigned char>(s[1]);
  const auto b2 = static_cast<unsigned char>(s[2]);
  if (b0 != 0xED || b1 < 0xA0 || b1 > 0xBF || (b2 & 0xC0) != 0x80) return 0;
  // The top nibble is D and the low twelve bits come from the two continuation bytes: ED A0 80
  // gives 0xD800, and ED BF BF gives 0xDFFF.
  return static_cast<char16_t>(0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
}

void AppendUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::u16string Utf16FromWtf8(std::string_view bytes, LoneSurrogates lone) {
  std::u16string out;
  // Each unit out consumes at least one byte (four bytes give two units), so the byte count bounds
  // the result's length.
  out.reserve(bytes.size());
  // Whether the last unit out came from the three-byte form of a lead
  // surrogate, so a trail surrogate's form right after it would pair up.
  bool after_encoded_lead = false;
  while (!bytes.empty()) {
    char32_t cp = 0;
    if (const std::size_t length = text::DecodeUtf8(bytes, &cp)) {
      if (cp >= 0x10000) {
        // Splits into a pair: U+1F600 less 0x10000 is 0xF600, giving 0xD83D then 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
      } else {
        out.push_back(static_cast<char16_t>(cp));
      }
      bytes.remove_prefix(length);
      after_encoded_lead = false;
      continue;
    }
    const char16_t surrogate = lone == LoneSurrogates::kKeep ? EncodedSurrogate(bytes) : 0;
    // A trail form right after a lead form is refused and falls to the byte-wise replacement
    // below, so its three bytes become three U+FFFD.
    if (surrogate != 0 && !(after_encoded_lead && IsTrail(surrogate))) {
      out.push_back(surrogate);
      bytes.remove_prefix(3);
      after_encoded_lead = IsLead(surrogate);
      continue;
    }
    out.push_back(kReplacement);
    bytes.remove_prefix(1);
    after_encoded_lead = false;
  }
  return out;
}

std::string Wtf8FromUtf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    if (IsLead(unit) && i + 1 < units.size() && IsTrail(units[i + 1])) {
      // Rejoins a pair: 0xD83D, 0xDE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600, written in four
      // bytes.
      AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00u), &out);
      ++i;
    } else {
      AppendUtf8(unit, &out);  // a lone surrogate too, in its three-byte form
    }
  }
  return out;
}

}  // namespace host
