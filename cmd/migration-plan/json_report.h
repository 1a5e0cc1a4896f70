// The plan report as one indented JSON document.
#ifndef MIGRATION_PLAN_CMD_JSON_REPORT_H_
#define MIGRATION_PLAN_CMD_JSON_REPORT_H_

#include "cmd/migration-plan/report.h"
#include "internal/platform/errors/error.h"
#include "internal/platform/host/host.h"

namespace cli {

// Builds the whole document in memory and hands it to out in one write.
// Fails before writing anything when the generation time cannot be
// written (a year outside 0..9999), or with the stream's error, or with
// "short write".
[[nodiscard]] errors::Error WriteJsonReport(const output& report, host::OutputStream& out);

}  // namespace cli

#endif  // MIGRATION_PLAN_CMD_JSON_REPORT_H_
