// UTF-8 decoding by the Unicode standard's rules: no overlong forms, no
// encoded surrogates, nothing above U+10FFFF, no missing continuation bytes.
#ifndef MIGRATION_PLAN_INTERNAL_PLATFORM_TEXT_UTF8_H_
#define MIGRATION_PLAN_INTERNAL_PLATFORM_TEXT_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// If s begins with one valid UTF-8 sequence, stores its code point in *cp
// and returns its length (1 to 4). Returns 0, leaving *cp unchanged, when s
// is empty or its first byte does not start a valid sequence. cp must not
// be null.
std::size_t DecodeUtf8(std::string_view s, char32_t* cp);

// The same for the sequence that ends s: returns its length when the last
// 1 to 4 bytes of s are one valid sequence, else 0. "\xC3\xA9\x80" gives 0,
// as it ends in a stray continuation byte.
std::size_t DecodeLastUtf8(std::string_view s, char32_t* cp);

// s with each byte that does not start a valid sequence replaced by U+FFFD
// (EF BF BD), one replacement per such byte, the scan going on at the very
// next byte. This is the text a JSON reader gets back from a string the
// JSON writer wrote, so it is the form in which names are compared with a
// document written earlier.
std::string ReplaceInvalidUtf8(std::string_view s);

}  // namespace text

#endif  // MIGRATION_PLAN_INTERNAL_PLATFORM_TEXT_UTF8_H_
