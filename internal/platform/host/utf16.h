// Conversion between the program's UTF-8 and the UTF-16 of the Windows API.
// Defined in host_windows.cc, so only Windows builds have it.
#ifndef MIGRATION_PLAN_HOST_UTF16_H_
#define MIGRATION_PLAN_HOST_UTF16_H_

#include <string>
#include <string_view>

namespace host {

// The UTF-16 form of utf8. A byte sequence that is not UTF-8 becomes
// U+FFFD, so the result names no file the input did not.
std::wstring ToUtf16(std::string_view utf8);

// The UTF-8 form of utf16. An unpaired surrogate (which Windows allows in
// file names) becomes U+FFFD.
std::string ToUtf8(std::wstring_view utf16);

}  // namespace host

#endif  // MIGRATION_PLAN_HOST_UTF16_H_
