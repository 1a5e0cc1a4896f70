// What the renderings for a pull request (SARIF, workflow commands,
// Markdown, Code Quality) say about a finding: its rule, its message, where
// it is, a stable fingerprint, and paths as URI references.
#ifndef MIGRATION_PLAN_INTERNAL_REPORTS_FINDING_NOTES_H_
#define MIGRATION_PLAN_INTERNAL_REPORTS_FINDING_NOTES_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/check/report.h"
#include "internal/reports/reports.h"
#include "internal/platform/host/path.h"

namespace reports {

// How much a finding matters to a pull request: error for the kinds that
// fail the check, warning for those that are probably a mistake, note for
// the expected ones (added, rollback-added).
enum class Level { kError, kWarning, kNote };

// The rule of one finding kind, as SARIF describes it.
struct KindRule {
  std::string_view Id;           // "MPV001" to "MPV020", in FindingKind order; never change
  std::string_view Name;         // PascalCase, "ChangedScript"
  std::string_view Description;  // one sentence
  std::string_view Full;         // what the finding means
  std::string_view Help;         // what to do about it
  Level Severity = Level::kError;
};

using check::KindAt;
using check::KindIndex;
using check::kKindCount;

// The rule of a kind; its index in FindingKind's order (KindIndex) is the
// SARIF ruleIndex.
const KindRule& RuleOf(FindingKind kind);

// The level of one finding: its rule's, but note for a finding of a
// failing kind that does not fail this check (known, or a renamed one the
// runner does not see).
Level LevelOf(const Finding& finding);

// "error", "warning" or "note".
std::string_view LevelName(Level level);

// The version the finding is about, or the entry's name for misnamed and
// orphan-rollback.
const std::string& Subject(const Finding& finding);

// One or two sentences naming the subject in single quotes and what
// changed, checksums included where the kind has them.
std::string Message(const Finding& finding);

// Where a finding is shown: a script of the directory at line 1, or for
// removed and rollback-removed the baseline file at the line of the
// entry's "version" member, unless the baseline came from standard input
// (then the script's old path, line 1).
struct Place {
  std::string Path;  // as the host names it
  std::size_t Line = 1;
};
Place PlaceOf(const Report& report, const Finding& finding);

// path with "/" separators: under the Windows rules each "\" becomes "/";
// a POSIX name keeps its backslashes.
std::string SlashPath(host::PathStyle style, std::string_view path);

// path as a URI reference (RFC 3986). Bytes outside the unreserved and
// sub-delimiter characters, ":", "@" and "/" become %XX (upper-case hex),
// byte by byte, so non-ASCII text is its UTF-8 escaped and an invalid byte
// its own escape; a ":" in the first segment of a relative path is escaped
// too, as it would read as a scheme. An absolute path becomes a file: URI
// ("/a" -> "file:///a", "C:\a" -> "file:///C:/a", "\\srv\share\a" ->
// "file://srv/share/a"); *relative tells which it was.
std::string UriReference(host::PathStyle style, std::string_view path, bool* relative);

// A stable identity of the finding from one push to the next: the 64-bit
// FNV-1a hash of the kind's name, a line feed and the subject's bytes, as
// 16 lower-case hex digits (with several directories a line feed and the
// directory follow the subject). Paths take no part, so it is the same on every
// host and in every checkout.
std::string Fingerprint(const Finding& finding);

}  // namespace reports

#endif  // MIGRATION_PLAN_INTERNAL_REPORTS_FINDING_NOTES_H_
