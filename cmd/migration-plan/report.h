// The plan report record and its text rendering.
#ifndef MIGRATION_PLAN_CMD_MIGRATION_PLAN_REPORT_H_
#define MIGRATION_PLAN_CMD_MIGRATION_PLAN_REPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "internal/platform/host/host.h"
#include "internal/platform/migrations/plan.h"

namespace migration_plan {

// The plan report: what both renderings show.
struct output {
  host::Instant GeneratedAt;                  // when the plan was ready, UTC
  std::string MigrationsDir;                  // the -dir text as given, not normalised
  std::int64_t MigrationCount = 0;            // entries in MigrationSequence
  bool RollbackReady = true;                  // every entry has its rollback script
  std::vector<std::string> MissingRollbacks;  // versions without one, in plan order
  std::vector<migrations::PlanEntry> MigrationSequence;
};

// The record for plan, taken over without copying, made at generated_at
// from the -dir text dir_text.
output BuildReport(std::string dir_text, std::vector<migrations::PlanEntry> plan,
                   host::Instant generated_at);

// Writes the text report to out, one write per line. Write failures are
// not reported: the report is for a reader, and a reader that has gone
// changes nothing about the plan.
void WriteTextReport(const output& report, host::OutputStream& out);

// The rollback gate's diagnostic, "missing rollback files for: [a b]" and
// a line feed.
std::string MissingRollbacksLine(const output& report);

}  // namespace migration_plan

#endif  // MIGRATION_PLAN_CMD_MIGRATION_PLAN_REPORT_H_
