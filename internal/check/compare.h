// The comparison of a migration directory as it is now with its baseline.
#ifndef MIGRATION_PLAN_INTERNAL_CHECK_COMPARE_H_
#define MIGRATION_PLAN_INTERNAL_CHECK_COMPARE_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/check/baseline.h"
#include "internal/check/finding.h"
#include "internal/check/order.h"
#include "internal/platform/errors/error.h"
#include "internal/platform/host/path.h"
#include "internal/platform/migrations/plan.h"

namespace check {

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

// The same in the order of any runner: Order::kNumeric stands for every
// Numbered ordering, Order::kBytes for the others. A repeatable version
// (RunKey::Repeatable) of both sides whose checksum differs is
// repeatable-changed, not changed; a new one is added; repeatable
// versions take no part in what counts as the baseline's last script.
// The entries' UpFile and DownFile are the paths of the files that hold
// the scripts, whatever the layout calls them.
[[nodiscard]] errors::Error Compare(const Baseline& baseline,
                                    const std::vector<migrations::PlanEntry>& plan,
                                    std::string_view dir, const Ordering& ordering,
                                    std::vector<Finding>* findings);

// The same without a baseline: nothing but the duplicate-version findings
// of the directory's scripts that share a number, with Order::kNumeric;
// never fails.
void CompareWithoutBaseline(const std::vector<migrations::PlanEntry>& plan,
                            std::vector<Finding>* findings, Order order);
void CompareWithoutBaseline(const std::vector<migrations::PlanEntry>& plan,
                            const Ordering& ordering, std::vector<Finding>* findings);

// Gives each removed and rollback-removed finding the path its script had:
// VERSION.up.sql or VERSION.down.sql joined to dir, the directory as it
// was planned (trimmed; empty means "migrations"), by the rules of style.
void LocateRemoved(host::PathStyle style, std::string_view dir, std::vector<Finding>* findings);

// The same for any layout: locate gives the path of a version's forward
// script, or with rollback true of its rollback script.
void LocateRemoved(const std::function<std::string(const std::string& version, bool rollback)>& locate,
                   std::vector<Finding>* findings);

}  // namespace check

#endif  // MIGRATION_PLAN_INTERNAL_CHECK_COMPARE_H_
