// Double-quoted literals for diagnostics.
#ifndef MIGRATION_PLAN_INTERNAL_PLATFORM_TEXT_QUOTE_H_
#define MIGRATION_PLAN_INTERNAL_PLATFORM_TEXT_QUOTE_H_

#include <string>
#include <string_view>

namespace text {

// s between double quotes, readable and unambiguous: '"' and '\' get a
// backslash; BEL, BS, FF, LF, CR, HT and VT print as \a \b \f \n \r \t \v;
// other bytes below 0x20, 0x7F and every byte outside a valid UTF-8
// sequence print as \xhh; letters, marks, numbers, punctuation, symbols
// and the ASCII space print unchanged; any other character prints as
// \uhhhh, or \Uhhhhhhhh above U+FFFF. Hex digits are lower case.
std::string Quote(std::string_view s);

}  // namespace text

#endif  // MIGRATION_PLAN_INTERNAL_PLATFORM_TEXT_QUOTE_H_
