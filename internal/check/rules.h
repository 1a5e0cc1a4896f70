// The rules a migration directory must follow on its own, beside its
// comparison with a baseline (compare.h), and the order of the report.
#ifndef MIGRATION_PLAN_INTERNAL_CHECK_RULES_H_
#define MIGRATION_PLAN_INTERNAL_CHECK_RULES_H_

#include <string_view>
#include <vector>

#include "internal/check/compare.h"
#include "internal/check/order.h"
#include "internal/platform/errors/error.h"
#include "internal/platform/host/host.h"
#include "internal/platform/migrations/plan.h"

namespace check {

struct Rules {
  Order order = Order::kBytes;
  bool require_rollback = false;
};

// Whether name, an entry that is neither a directory nor a forward script,
// looks like a script a runner would miss: it does not end in exactly
// ".down.sql", but in lower case ends in "up" or "down" between one of
// ".", "_", "-" and one or more of them before "sql" ("0001.UP.SQL",
// "0021_x_up.sql", "30_x.up..sql", "7-x-down.sql").
bool LooksMisnamed(std::string_view name);

// Adds to *findings, which holds the comparison's (or nothing when there
// is no baseline), the findings of the directory's own rules:
//   unnumbered        with Order::kNumeric, each forward script whose
//                     version has no number
//   rollback-missing  with require_rollback, each forward script without
//                     its rollback script that is not rollback-removed
//   misnamed          each entry of others that LooksMisnamed
//   orphan-rollback   each entry of others named VERSION.down.sql whose
//                     VERSION.up.sql is no forward script of plan
// then puts them all in report order: the findings of versions first, in
// run order by version (order.h), for one version the comparison's
// finding, then unnumbered, then the rollback finding; then misnamed and
// orphan-rollback by the entry's name as unsigned bytes. Versions and
// names are matched as Compare matches them (invalid UTF-8 as U+FFFD).
void ApplyRules(const std::vector<migrations::PlanEntry>& plan,
                const std::vector<migrations::OtherEntry>& others, const Rules& rules,
                std::vector<Finding>* findings);

// The misnamed and orphan-rollback findings of others, the directory's
// entries beside the forward scripts of plan, as ApplyRules gives them.
std::vector<Finding> EntryFindings(const std::vector<migrations::PlanEntry>& plan,
                                   const std::vector<migrations::OtherEntry>& others);

// The same for any layout: unnumbered for each forward script whose key
// in ordering is Unnumbered, rollback-missing with require_rollback for
// each versioned script without a rollback (repeatable scripts have
// none), then own, the layout's findings; all in report order, entry
// kinds (IsEntryKind) last by Name.
void ApplyRules(const std::vector<migrations::PlanEntry>& plan, const Ordering& ordering,
                bool require_rollback, std::vector<Finding> own, std::vector<Finding>* findings);

// Marks known each finding of *findings, of a kind that is no comparison
// kind (IsComparisonKind), that at_base, the findings of the directory's
// own rules at the base of -base, has too: the same kind about the same
// version or entry, and for duplicate-version no version in With that the
// base's finding does not list (a script that joins a duplicate number
// makes it grow, and fail).
void MarkKnown(const std::vector<Finding>& at_base, std::vector<Finding>* findings);

// Reads each changed script of *findings again, through host.fs.OpenFile
// of its path, and makes its finding line-endings when its bytes with
// every CRLF turned into LF, or with every LF that follows no CR turned
// into CRLF, have the baseline's checksum. Scripts of no other finding are
// not read. A failure reads "read migration PATH: CAUSE".
[[nodiscard]] errors::Error ResolveLineEndings(host::Host& host, std::vector<Finding>* findings);

}  // namespace check

#endif  // MIGRATION_PLAN_INTERNAL_CHECK_RULES_H_
