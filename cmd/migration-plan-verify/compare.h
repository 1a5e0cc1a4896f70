// The comparison of a migration directory as it is now with its baseline.
#ifndef MIGRATION_PLAN_CMD_MIGRATION_PLAN_VERIFY_COMPARE_H_
#define MIGRATION_PLAN_CMD_MIGRATION_PLAN_VERIFY_COMPARE_H_

#include <string>
#include <string_view>
#include <vector>

#include "cmd/migration-plan-verify/baseline.h"
#include "internal/platform/errors/error.h"
#include "internal/platform/migrations/plan.h"

namespace migration_plan_verify {

enum class FindingKind {
  kChanged,          // in both, the checksum differs
  kRemoved,          // in the baseline only
  kInserted,         // in the directory only, and runs before the baseline's last script
  kRollbackRemoved,  // the baseline had a rollback script, the directory has none
  kAdded,            // in the directory only, and runs after the baseline's last script
  kRollbackAdded,    // the baseline had no rollback script, the directory has one
};

// "changed", "removed", "inserted", "rollback-removed", "added",
// "rollback-added".
std::string_view KindName(FindingKind kind);

// Whether a finding of this kind fails the check: every kind but added and
// rollback-added.
bool Fails(FindingKind kind);

struct Finding {
  FindingKind Kind = FindingKind::kChanged;
  std::string Version;           // as matched: valid UTF-8
  std::string Checksum;          // now; for changed, inserted and added
  std::string BaselineChecksum;  // then; for changed and removed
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
// finding. Fails, leaving *findings empty, when two directory versions
// are the same after the replacement, as then neither can be matched:
// "ambiguous versions in DIR: "A" and "B" both read "C"" (quoted as
// diagnostics quote), where dir is the directory as the user named it.
[[nodiscard]] errors::Error Compare(const Baseline& baseline,
                                    const std::vector<migrations::PlanEntry>& plan,
                                    std::string_view dir, std::vector<Finding>* findings);

}  // namespace migration_plan_verify

#endif  // MIGRATION_PLAN_CMD_MIGRATION_PLAN_VERIFY_COMPARE_H_
