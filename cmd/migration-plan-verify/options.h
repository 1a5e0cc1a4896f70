// The options of migration-plan-verify, read by the scanner migration-plan
// uses (internal/platform/cli/flags.h): -baseline, -dir, -format, -layout,
// -order, -print-baseline and -require-rollback.
#ifndef MIGRATION_PLAN_CMD_MIGRATION_PLAN_VERIFY_OPTIONS_H_
#define MIGRATION_PLAN_CMD_MIGRATION_PLAN_VERIFY_OPTIONS_H_

#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/cli/flags.h"

namespace migration_plan_verify {

// The defaults are in the flag table (options.cc).
struct Options {
  std::string base;      // a git revision; none when not given
  std::string baseline;  // a file, or "-" for standard input; none when not given
  std::string dir;       // planned instead of the baseline's migrations_dir when given
  std::string format;
  std::string layout;  // a name of internal/layouts (layout.h)
  std::string order;   // "bytes" or "numeric" (order.h)
  bool print_baseline = false;
  bool require_rollback = false;
};

using ParseResult = cli::FlagScan<Options>;

// Scans args (the command line without the program name) by the rules of
// flags.h, and refuses a flag given twice ("flag provided twice: -NAME"):
// each holds one value, so a second one is a mistake, not an override.
// Whether -dir or -baseline was given at all is in the result's Given();
// the directories after the options in its positional.
ParseResult ParseOptions(const std::vector<std::string>& args);

// The usage text, "Usage of PROGRAM:" and two lines per option, every line
// ending in a line feed.
std::string UsageText(std::string_view program);

}  // namespace migration_plan_verify

#endif  // MIGRATION_PLAN_CMD_MIGRATION_PLAN_VERIFY_OPTIONS_H_
