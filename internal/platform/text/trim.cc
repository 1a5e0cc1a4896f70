#include "internal/platform/text/trim.h"

#include <cstddef>

#include "internal/platform/text/unicode.h"
#include "internal/platform/text/utf8.h"

namespace text {

std::string_view TrimWhiteSpace(std::string_view s) {
  char32_t cp;
  // DecodeUtf8 and DecodeLastUtf8 return 0 for a byte outside a valid
  // sequence, which ends the trimming on that side like any other
  // character that is not white space.
  while (true) {
    const std::size_t length = DecodeUtf8(s, &cp);
    if (length == 0 || !IsWhiteSpace(cp)) break;
    s.remove_prefix(length);
  }
  while (true) {
    const std::size_t length = DecodeLastUtf8(s, &cp);
    if (length == 0 || !IsWhiteSpace(cp)) break;
    s.remove_suffix(length);
  }
  return s;
}

}  // namespace text
