// Lexical path rules. Nothing here asks the file system; each function
// takes the style whose rules it applies, so the rules of every host can be
// checked on any host.
#ifndef MIGRATION_PLAN_INTERNAL_PLATFORM_HOST_PATH_H_
#define MIGRATION_PLAN_INTERNAL_PLATFORM_HOST_PATH_H_

#include <string>
#include <string_view>

namespace host {

// kPosix: the separator is "/". kWindows: the separator is "\", "/" is
// accepted as one too, and a volume name ("C:", "\\server\share") leads.
enum class PathStyle { kPosix, kWindows };

char Separator(PathStyle style);
bool IsSeparator(PathStyle style, char c);

// The shortest path equal to path by lexical processing: runs of
// separators become one, "." elements go, an element and a ".." after it
// go, ".." right after the root goes, a trailing separator goes, and in the
// Windows style every "/" becomes "\". The volume name stays in front. An
// empty result becomes ".".
std::string Clean(PathStyle style, std::string_view path);

// dir and name with one separator between them (none added when dir
// already ends in one, or is a bare drive such as "C:"), then cleaned. An
// empty dir gives the cleaned name.
std::string Join(PathStyle style, std::string_view dir, std::string_view name);

// What Join(style, dir, name) puts before name when name passes
// JoinsByAppending: the cleaned dir and a separator, or nothing for the
// current directory. The paths of many entries of one directory can then
// be formed by appending each name, without cleaning each path again.
std::string JoinPrefix(PathStyle style, std::string_view dir);

// Whether Join leaves name as it is after any directory: name is one
// element that cleaning keeps (not empty, not "." or "..", no separator)
// and, in the Windows style, holds no colon (a leading element with one is
// kept from reading as a drive).
bool JoinsByAppending(PathStyle style, std::string_view name);

// The last element of path, after trailing separators are dropped; "."
// for an empty path and the separator itself for a path of separators only.
std::string Base(PathStyle style, std::string_view path);

// The length of the volume name at the start of path: 0 in the POSIX style,
// 2 for "C:", the length of "\\server\share" for a network path.
std::size_t VolumeNameLength(PathStyle style, std::string_view path);

// Windows rules only, for the paths handed to the file system.
//
// Whether path is relative to the current directory of a drive: "C:db",
// or "C:" alone.
bool IsDriveRelative(std::string_view path);

// The extended-length form of path ("\\?\C:\db\x", "\\?\UNC\server\share\x"),
// which the system takes as it is: no limit of MAX_PATH characters, no
// reserved device names (nul.up.sql is a file), no trailing dots or blanks
// cut from a name. So that it names what path names, the form is made here:
// path is made absolute against current_dir, "/" becomes "\", runs of
// separators become one, "." elements go and ".." takes the element before
// it away (never the drive or share). Every other element stays exactly as
// it is, so a name appended to the result after a "\" (none after a drive's
// root, "\\?\C:\", which ends in one) is the entry listed.
//
// current_dir is the current directory, absolute; for a drive-relative
// path it is that drive's current directory (taken as the drive's root when
// it lies on another drive). A path that starts with "\\?\" or "\\.\" already
// goes to the system as it is and comes back unchanged. Returns an empty
// string when no absolute form exists: a network path without its share,
// or a current_dir that is not absolute.
std::string ExtendedLengthPath(std::string_view path, std::string_view current_dir);

}  // namespace host

#endif  // MIGRATION_PLAN_INTERNAL_PLATFORM_HOST_PATH_H_
