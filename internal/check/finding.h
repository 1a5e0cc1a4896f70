// What the check finds: one finding of a migration directory, by kind.
#ifndef MIGRATION_PLAN_INTERNAL_CHECK_FINDING_H_
#define MIGRATION_PLAN_INTERNAL_CHECK_FINDING_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace check {

enum class FindingKind {
  kChanged,          // in both, the checksum differs
  kRemoved,          // in the baseline only
  kInserted,         // in the directory only, and runs before the baseline's last script
  kRollbackRemoved,  // the baseline had a rollback script, the directory has none
  kAdded,            // in the directory only, and runs after the baseline's last script
  kRollbackAdded,    // the baseline had no rollback script, the directory has one
  // The directory's own rules (rules.h), and line endings.
  kLineEndings,       // changed, but only in its line endings
  kDuplicateVersion,  // with Order::kNumeric: its number is another script's too
  kUnnumbered,        // with Order::kNumeric: the version has no number
  kRollbackMissing,   // with -require-rollback: no rollback script
  kMisnamed,          // an entry named almost like a script
  kOrphanRollback,    // a rollback script without its forward script
  // Kinds that only some layouts find (docs/layouts.md).
  kRepeatableChanged,  // in both, a repeatable script (run again on change) whose checksum differs
  kMalformed,          // a file the runner refuses as it is, such as one without its up section
  kRenamed,            // a version that is gone and a new one with the same script
  kOutOfOrder,         // a journal entry the runner skips or refuses for its place in the order
  kMissingScript,      // a journal or sum entry whose script is not there
  kUnlisted,           // a script no journal or sum entry lists
  kSumMismatch,        // a script, or the whole, whose recorded sum no longer matches
  kSumMissing,         // scripts without the sum file the runner insists on
};

// The number of kinds, and the kind at index i of the order above (i
// below kKindCount).
inline constexpr std::size_t kKindCount = 20;
FindingKind KindAt(std::size_t i);
std::size_t KindIndex(FindingKind kind);

// Whether a finding of this kind is about a directory entry, named in
// Name, rather than about a version: misnamed, orphan-rollback, malformed,
// unlisted, sum-mismatch and sum-missing.
bool IsEntryKind(FindingKind kind);

// "changed", "removed", "inserted", "rollback-removed", "added",
// "rollback-added", "line-endings", "duplicate-version", "unnumbered",
// "rollback-missing", "misnamed", "orphan-rollback", "repeatable-changed",
// "malformed", "renamed", "out-of-order", "missing-script", "unlisted",
// "sum-mismatch", "sum-missing".
std::string_view KindName(FindingKind kind);

// Whether a finding of this kind fails the check: every kind but added,
// rollback-added, line-endings, misnamed, orphan-rollback and
// repeatable-changed.
bool Fails(FindingKind kind);

struct Finding {
  FindingKind Kind = FindingKind::kChanged;
  std::string Version;           // as matched: valid UTF-8; empty for the entry kinds
  std::string Checksum;          // now; for changed, line-endings, inserted and added
  std::string BaselineChecksum;  // then; for changed, line-endings and removed
  std::string Name{};            // the entry kinds: the entry, as Version is matched
  std::string Number{};          // duplicate-version: VersionNumber of the version;
                                 // renamed: the number both names share, when the
                                 // runner tells migrations apart by number
                                 // (Ordering::Numbered), so that it sees no new one
  std::vector<std::string> With{};  // duplicate-version: the other versions of that number;
                                    // renamed: the version it was
  // What the layout says beside the kind, one sentence or empty: why a
  // file is malformed, which entry is out of order, what the sum says.
  std::string Detail{};
  // Where the finding is, as the host names it: the script's path (the
  // rollback script's for rollback-added, the entry's for misnamed and
  // orphan-rollback); for removed and rollback-removed, the path the script
  // had in the directory (LocateRemoved). changed reads it again for its
  // line endings.
  std::string Path{};
  // removed and rollback-removed: the line (from 1) of the entry's
  // "version" member in the baseline document; 0 for the others.
  std::size_t BaselineLine = 0;
  // With -base: the base already has this finding of the directory's own
  // rules (MarkKnown), so it does not fail the check.
  bool Known = false;
  // With several directories: the directory the finding is in, as given;
  // empty with one.
  std::string Dir{};
};

// Whether finding fails the check: its kind fails (Fails), it is not
// known, and it is no renamed finding that keeps its number for a runner
// that records numbers.
bool FailsCheck(const Finding& finding);

// Whether findings of this kind come from the comparison with a baseline
// (changed, removed, inserted, rollback-removed, added, rollback-added,
// line-endings, repeatable-changed, renamed), not from the directory's own
// rules, which the base of -base can have too.
bool IsComparisonKind(FindingKind kind);

}  // namespace check

#endif  // MIGRATION_PLAN_INTERNAL_CHECK_FINDING_H_
