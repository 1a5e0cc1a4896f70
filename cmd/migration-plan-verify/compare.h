// The comparison of a migration directory as it is now with its baseline.
#ifndef MIGRATION_PLAN_CMD_MIGRATION_PLAN_VERIFY_COMPARE_H_
#define MIGRATION_PLAN_CMD_MIGRATION_PLAN_VERIFY_COMPARE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/migration-plan-verify/baseline.h"
#include "cmd/migration-plan-verify/order.h"
#include "internal/platform/errors/error.h"
#include "internal/platform/host/path.h"
#include "internal/platform/migrations/plan.h"

namespace migration_plan_verify {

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

// Compares plan, the directory as Plan finds it now, with baseline.
//
// Entries are matched by version, byte for byte, after each byte of a
// directory version that starts no valid UTF-8 sequence has been replaced
// by U+FFFD, as the JSON report writes it; paths are never compared. The
// order is the plan order: that of the script names (VERSION.up.sql) as
// unsigned bytes, the order in which the scripts run. A version only in
// the directory is inserted when it comes before the baseline's last
// version in that order, and added when it comes after it.
//
// *findings is in plan order by version, over the versions of both
// sides; a version in both sides gives changed before its rollback
// finding.
//
// With Order::kNumeric the order is the runner's instead (order.h), and
// the versions of both sides are grouped by number. A version only in the
// directory is then duplicate-version when another version of either side
// has its number, inserted when its number is below the baseline's
// highest number, added above it, and nothing at all when it has no number
// (the directory's rules report it unnumbered). A version of both sides
// whose checksum is unchanged is duplicate-version when another script of
// the directory has its number; one whose checksum differs is changed
// only. Each duplicate-version finding lists in With the other versions of
// its number, of both sides, in run order.
// Fails, leaving *findings empty, when two directory versions
// are the same after the replacement, as then neither can be matched:
// "ambiguous versions in DIR: "A" and "B" both read "C"" (quoted as
// diagnostics quote), where dir is the directory as the user named it.
[[nodiscard]] errors::Error Compare(const Baseline& baseline,
                                    const std::vector<migrations::PlanEntry>& plan,
                                    std::string_view dir, std::vector<Finding>* findings,
                                    Order order = Order::kBytes);

// The same without a baseline: nothing but the duplicate-version findings
// of the directory's scripts that share a number, with Order::kNumeric;
// never fails.
void CompareWithoutBaseline(const std::vector<migrations::PlanEntry>& plan,
                            std::vector<Finding>* findings, Order order);

// Gives each removed and rollback-removed finding the path its script had:
// VERSION.up.sql or VERSION.down.sql joined to dir, the directory as it
// was planned (trimmed; empty means "migrations"), by the rules of style.
void LocateRemoved(host::PathStyle style, std::string_view dir, std::vector<Finding>* findings);

}  // namespace migration_plan_verify

#endif  // MIGRATION_PLAN_CMD_MIGRATION_PLAN_VERIFY_COMPARE_H_
