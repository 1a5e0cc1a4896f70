// The plan report as one indented JSON document.
#ifndef MIGRATION_PLAN_CMD_MIGRATION_PLAN_JSON_REPORT_H_
#define MIGRATION_PLAN_CMD_MIGRATION_PLAN_JSON_REPORT_H_

#include "cmd/migration-plan/report.h"
#include "internal/platform/errors/error.h"
#include "internal/platform/host/host.h"

namespace migration_plan {

// Writes report to out as one JSON document, members in a fixed order and
// indented two blanks per level (docs/plan.schema.json describes it);
// missing_rollbacks, and an entry's up_file and down_file, are left out
// when empty. Builds the whole document in memory and hands it to out in
// one write (host::WriteAll goes on after partial ones).
//
// Fails before writing anything when the generation time cannot be
// written (a year outside 0..9999); otherwise with the stream's error, or
// with "short write", unchanged.
[[nodiscard]] errors::Error WriteJsonReport(const output& report, host::OutputStream& out);

}  // namespace migration_plan

#endif  // MIGRATION_PLAN_CMD_MIGRATION_PLAN_JSON_REPORT_H_
