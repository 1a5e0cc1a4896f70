// The options of migration-plan, read by the shared scanner (flags.h):
// -dir, -format and -require-rollback.
#ifndef MIGRATION_PLAN_CMD_MIGRATION_PLAN_OPTIONS_H_
#define MIGRATION_PLAN_CMD_MIGRATION_PLAN_OPTIONS_H_

#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/cli/flags.h"

namespace migration_plan {

// The defaults are in the flag table (options.cc).
struct Options {
  std::string dir;
  std::string format;
  bool require_rollback{};
};

using ParseResult = cli::FlagScan<Options>;

// Scans args (the command line without the program name) by the rules of
// flags.h.
ParseResult ParseOptions(const std::vector<std::string>& args);

// The usage text, "Usage of PROGRAM:" and two lines per option, every line
// ending in a line feed.
std::string UsageText(std::string_view program);

}  // namespace migration_plan

#endif  // MIGRATION_PLAN_CMD_MIGRATION_PLAN_OPTIONS_H_
