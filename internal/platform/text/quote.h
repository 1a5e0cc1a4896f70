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

// s as one word of a line that a reader can tell apart from any other: s
// as it is when every character of it prints unchanged under Quote (valid
// UTF-8 of letters, marks, numbers, punctuation, symbols and the ASCII
// space), and it is neither empty nor starts with '"'; otherwise Quote(s).
// So a control character, a line or paragraph separator, an invisible
// character or an invalid byte never reaches the line as it is, and a
// quoted word never reads as one left as it is.
std::string QuoteWhenUnclear(std::string_view s);

}  // namespace text

#endif  // MIGRATION_PLAN_INTERNAL_PLATFORM_TEXT_QUOTE_H_
