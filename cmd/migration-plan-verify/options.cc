#include "cmd/migration-plan-verify/options.h"

#include <array>

namespace migration_plan_verify {

namespace {

// No -dir default: without the option the baseline names the directory,
// and an empty value, given, means "migrations" as for migration-plan, as
// does no -dir without a baseline.
constexpr std::array<cli::Flag<Options>, 7> kFlags = {{
    cli::TextFlag("baseline", &Options::baseline, "",
                  "plan written by migration-plan -format json to compare with; - reads "
                  "standard input; without it only the directory's own rules are checked"),
    cli::TextFlag("dir", &Options::dir, "",
                  "directory of the migrations (the baseline's migrations_dir when not given, "
                  "else the layout's own: migrations for golang-migrate, see docs/layouts.md)"),
    cli::TextFlag("format", &Options::format, "text",
                  "output format: text, json, sarif, github (workflow commands), markdown or "
                  "codequality (GitLab)"),
    cli::TextFlag("layout", &Options::layout, "golang-migrate",
                  "how the runner keeps its migrations: golang-migrate, flyway, goose, dbmate, "
                  "sqlx, supabase, diesel, prisma, drizzle or atlas (the baseline's layout when "
                  "not given)"),
    cli::TextFlag("order", &Options::order, "bytes",
                  "order in which the runner takes the scripts: bytes (by file name) or numeric "
                  "(by the number before the first _)"),
    cli::BooleanFlag("print-baseline", &Options::print_baseline, false,
                     "print the baseline of the directory as it is now, to commit and compare "
                     "with later, and check nothing"),
    cli::BooleanFlag("require-rollback", &Options::require_rollback, false,
                     "fail when a migration is missing a matching .down.sql rollback file"),
}};

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
  return cli::ScanFlags(kFlags, args);
}

std::string UsageText(std::string_view program) { return cli::FlagUsage(kFlags, program); }

}  // namespace migration_plan_verify
