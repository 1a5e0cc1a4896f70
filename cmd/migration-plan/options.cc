/*
 * Binds the command's three options to the fields of Options through one flag table. The scanner
 * and the usage text both read that table, so each flag's name, default and help line are stated
 * once.
 */
#include "cmd/migration-plan/options.h"

#include <array>

namespace migration_plan {

namespace {

// These defaults are what an absent flag leaves in Options. Per the usage test, the help lines
// come out in this order.
constexpr std::array<cli::Flag<Options>, 3> kFlags = {{
    cli::TextFlag("dir", &Options::dir, "migrations",
                  "directory containing .up.sql and .down.sql migration files"),
    cli::TextFlag("format", &Options::format, "text", "output format: text or json"),
    cli::BooleanFlag(
        "require-rollback", &Options::require_rollback, false,
        "exit non-zero when any migration is missing a matching .down.sql rollback file"),
}};

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
  return cli::ScanFlags(kFlags, args);
}

std::string UsageText(std::string_view program) { return cli::FlagUsage(kFlags, program); }

}  // namespace migration_plan
