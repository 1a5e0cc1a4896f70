// Conversion between the program's UTF-8 and the UTF-16 of the Windows API.
//
// A Windows file name is any sequence of 16-bit units, and may hold a
// surrogate without its partner, which UTF-8 cannot express. Such a unit
// travels through the program in the three-byte form UTF-8 would give it
// were it a character (WTF-8), so a name read from a listing reaches the
// system again unchanged. Everywhere else the text is plain UTF-8.
#ifndef MIGRATION_PLAN_INTERNAL_PLATFORM_HOST_UTF16_H_
#define MIGRATION_PLAN_INTERNAL_PLATFORM_HOST_UTF16_H_

#include <string>
#include <string_view>

namespace host {

// What to do with the three-byte form of a surrogate.
enum class LoneSurrogates {
  kKeep,     // it becomes that surrogate: the way back for a file name
  kReplace,  // it is invalid like any other: for text a person reads
};

// The UTF-16 form of bytes. Every byte that is not part of a valid
// sequence becomes one U+FFFD, so the result names no file that the input
// did not. Two three-byte surrogate forms in a row that make a pair are
// never taken as that pair (its four-byte form is the one that names it):
// the second one's bytes become U+FFFD.
std::u16string Utf16FromWtf8(std::string_view bytes, LoneSurrogates lone = LoneSurrogates::kKeep);

// The WTF-8 form of units: UTF-8, with every unpaired surrogate in its
// three-byte form. Utf16FromWtf8 turns it back into units exactly.
std::string Wtf8FromUtf16(std::u16string_view units);

#ifdef _WIN32
// The same for the wide strings of the Windows API (defined in
// host_windows.cc).
std::wstring ToUtf16(std::string_view wtf8);
std::string ToUtf8(std::wstring_view utf16);
#endif

}  // namespace host

#endif  // MIGRATION_PLAN_INTERNAL_PLATFORM_HOST_UTF16_H_
