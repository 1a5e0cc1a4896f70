// The command from its command line to its exit status.
#ifndef MIGRATION_PLAN_CMD_RUN_H_
#define MIGRATION_PLAN_CMD_RUN_H_

#include <string>
#include <vector>

#include "internal/platform/host/host.h"

namespace cli {

// What a run needs from the host; tests hand in fakes.
struct Env {
  host::FileSystem& fs;
  host::PathStyle style;
  host::Clock& clock;
  host::OutputStream& out;
  host::OutputStream& err;
  // The running executable's path, asked for only when the command line
  // carries no program name.
  std::string (*executable_path)();
};

// Runs the command on args (program name first; may be empty) and returns
// the exit status: 0 after a report or a help request; 1 when planning
// fails, the format is unsupported or the JSON report cannot be written;
// 2 after a malformed command line, or when -require-rollback is set and
// a rollback script is missing.
int Run(const std::vector<std::string>& args, Env& env);

}  // namespace cli

#endif  // MIGRATION_PLAN_CMD_RUN_H_
