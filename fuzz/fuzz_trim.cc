// text::TrimWhiteSpace on any bytes.
//
// The result is a view into the input; neither of its ends is a White_Space
// character; what was cut off on either side is nothing but whole
// White_Space characters; and trimming the result again changes nothing.
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "internal/platform/text/trim.h"
#include "internal/platform/text/unicode.h"
#include "internal/platform/text/utf8.h"

namespace {

// Whether s is a run of whole White_Space characters (an empty s is).
bool AllWhiteSpace(std::string_view s) {
  while (!s.empty()) {
    char32_t cp;
    const std::size_t n = fuzz::ReferenceDecode(s, &cp);
    if (n == 0 || !text::IsWhiteSpace(cp)) return false;
    s.remove_prefix(n);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  const std::string_view trimmed = text::TrimWhiteSpace(input);
  const std::string shown(input);

  // A view into the input, not a copy.
  FUZZ_CHECK(trimmed.empty() || (trimmed.data() >= input.data() &&
                                 trimmed.data() + trimmed.size() <= input.data() + input.size()),
             shown);
  if (trimmed.empty()) {
    FUZZ_CHECK(AllWhiteSpace(input), shown);
    return 0;
  }
  const auto front = static_cast<std::size_t>(trimmed.data() - input.data());
  const std::size_t back = input.size() - front - trimmed.size();
  FUZZ_CHECK(AllWhiteSpace(input.substr(0, front)), shown);
  FUZZ_CHECK(AllWhiteSpace(input.substr(front + trimmed.size(), back)), shown);

  char32_t cp;
  if (text::DecodeUtf8(trimmed, &cp) != 0) FUZZ_CHECK(!text::IsWhiteSpace(cp), shown);
  if (text::DecodeLastUtf8(trimmed, &cp) != 0) FUZZ_CHECK(!text::IsWhiteSpace(cp), shown);

  const std::string_view again = text::TrimWhiteSpace(trimmed);
  FUZZ_CHECK(again.data() == trimmed.data() && again.size() == trimmed.size(), shown);
  return 0;
}
