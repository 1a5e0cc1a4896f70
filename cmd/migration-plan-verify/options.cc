/*
 * Holds the command's flag table and the two functions built on it. ParseOptions runs the shared
 * scanner over kFlags, then refuses any flag name that appears twice among the names the scan
 * recorded as given. UsageText renders the same table, so the help text and the parser read the
 * same entries.
 */
#include "cmd/migration-plan-verify/options.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace migration_plan_verify {

namespace {

// No -dir default: without the option the baseline names the directory,
// and an empty value, given, means "migrations" as for migration-plan, as
// does no -dir without a baseline.
constexpr std::array<cli::Flag<Options>, 8> kFlags = {{
    cli::TextFlag("base", &Options::base, "",
                  "git revision to compare with (a branch, a tag, a commit): the scripts as "
                  "they are in the merge base of it and HEAD, read from git, are the baseline"),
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

// The scanner itself accepts repeats. This check runs after it on scan.given, which has one entry
// per occurrence whatever the spelling: both -dir=a and --dir a record dir.
ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult scan = cli::ScanFlags(kFlags, args);
  // For each name from the second on, look for it among the earlier ones; the first name found
  // there is the one reported. With given {format, dir, dir}, i=2 finds dir at index 1, and the
  // diagnostic is "flag provided twice: -dir".
  for (std::size_t i = 1; i < scan.given.size(); ++i) {
    if (std::find(scan.given.begin(), scan.given.begin() + static_cast<std::ptrdiff_t>(i),
                  scan.given[i]) == scan.given.begin() + static_cast<std::ptrdiff_t>(i)) {
      continue;
    }
    // This is a fresh result rather than scan: the options are the table's defaults and positional
    // is empty, so no partly parsed values reach the caller.
    ParseResult failed;
    failed.status = cli::ParseStatus::kError;
    failed.options = cli::FlagDefaults(kFlags);
    failed.diagnostic = "flag provided twice: -" + std::string(scan.given[i]);
    return failed;
  }
  // With no repeats, the scanner's result is returned as it is, including any status or diagnostic
  // the scanner set itself.
  return scan;
}

std::string UsageText(std::string_view program) { return cli::FlagUsage(kFlags, program); }

}  // namespace migration_plan_verify
