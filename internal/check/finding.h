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
};

// "changed", "removed", "inserted", "rollback-removed", "added",
// "rollback-added", "line-endings", "duplicate-version", "unnumbered",
// "rollback-missing", "misnamed", "orphan-rollback".
std::string_view KindName(FindingKind kind);

// Whether a finding of this kind fails the check: every kind but added,
// rollback-added, line-endings, misnamed and orphan-rollback.
bool Fails(FindingKind kind);

struct Finding {
  FindingKind Kind = FindingKind::kChanged;
  std::string Version;           // as matched: valid UTF-8; empty for misnamed and orphan-rollback
  std::string Checksum;          // now; for changed, line-endings, inserted and added
  std::string BaselineChecksum;  // then; for changed, line-endings and removed
  std::string Name{};            // misnamed and orphan-rollback: the entry, as Version is matched
  std::string Number{};          // duplicate-version: VersionNumber of the version
  std::vector<std::string> With{};  // duplicate-version: the other versions of that number
  // Where the finding is, as the host names it: the script's path (the
  // rollback script's for rollback-added, the entry's for misnamed and
  // orphan-rollback); for removed and rollback-removed, the path the script
  // had in the directory (LocateRemoved). changed reads it again for its
  // line endings.
  std::string Path{};
  // removed and rollback-removed: the line (from 1) of the entry's
  // "version" member in the baseline document; 0 for the others.
  std::size_t BaselineLine = 0;
};

}  // namespace check

#endif  // MIGRATION_PLAN_INTERNAL_CHECK_FINDING_H_
