// The command from its command line to its exit status.
#ifndef MIGRATION_PLAN_CMD_MIGRATION_PLAN_RUN_H_
#define MIGRATION_PLAN_CMD_MIGRATION_PLAN_RUN_H_

#include <string>
#include <vector>

#include "internal/platform/host/host.h"

namespace migration_plan {

// Runs the command on args (program name first; may be empty) through host
// (tests hand in fakes) and returns the exit status: 0 after a report or a
// help request; 1 when planning fails, the format is unsupported or the
// JSON report cannot be written; 2 after a malformed command line, or when
// -require-rollback is set and a rollback script is missing.
int Run(const std::vector<std::string>& args, host::Host& host);

}  // namespace migration_plan

#endif  // MIGRATION_PLAN_CMD_MIGRATION_PLAN_RUN_H_
