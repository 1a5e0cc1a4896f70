#include "cmd/migration-plan-verify/options.h"

#include <array>

namespace migration_plan_verify {

namespace {

// No -dir default: without the option the baseline names the directory,
// and an empty value, given, means "migrations" as for migration-plan.
constexpr std::array<cli::Flag<Options>, 3> kFlags = {{
    cli::TextFlag("baseline", &Options::baseline, "",
                  "plan written by migration-plan -format json to compare with; - reads "
                  "standard input"),
    cli::TextFlag("dir", &Options::dir, "",
                  "directory containing .up.sql and .down.sql migration files (the baseline's "
                  "migrations_dir when not given)"),
    cli::TextFlag("format", &Options::format, "text", "output format: text or json"),
}};

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
  return cli::ScanFlags(kFlags, args);
}

std::string UsageText(std::string_view program) { return cli::FlagUsage(kFlags, program); }

}  // namespace migration_plan_verify
