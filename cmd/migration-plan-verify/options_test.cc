/*
 * Checks the usage text rendered from the flag table, and how ParseOptions splits a command line
 * into options and directories while refusing a flag given twice.
 */
#include "cmd/migration-plan-verify/options.h"

#include <gtest/gtest.h>

namespace migration_plan_verify {
namespace {

// Each flag takes two lines: its name, with " string" for text flags and nothing for booleans,
// then its help after a tab. A default is appended only where it is non-empty text, so -base,
// -baseline, -dir and the booleans show none.
TEST(VerifyOptionsTest, UsageText) {
  EXPECT_EQ(UsageText("./bin/migration-plan-verify"),
            "Usage of ./bin/migration-plan-verify:\n"
            "  -base string\n"
            "    \tgit revision to compare with (a branch, a tag, a commit): the scripts as they are in the merge base of it and HEAD, read from git, are the baseline\n"
            "  -baseline string\n"
            "    \tplan written by migration-plan -format json to compare with; - reads standard input; without it only the directory's own rules are checked\n"
            "  -dir string\n"
            "    \tdirectory of the migrations (the baseline's migrations_dir when not given, else the layout's own: migrations for golang-migrate, see docs/layouts.md)\n"
            "  -format string\n"
            "    \toutput format: text, json, sarif, github (workflow commands), markdown or codequality (GitLab) (default \"text\")\n"
            "  -layout string\n"
            "    \thow the runner keeps its migrations: golang-migrate, flyway, goose, dbmate, sqlx, supabase, diesel, prisma, drizzle or atlas (the baseline's layout when not given) (default \"golang-migrate\")\n"
            "  -order string\n"
            "    \torder in which the runner takes the scripts: bytes (by file name) or numeric (by the number before the first _) (default \"bytes\")\n"
            "  -print-baseline\n"
            "    \tprint the baseline of the directory as it is now, to commit and compare with later, and check nothing\n"
            "  -require-rollback\n"
            "    \tfail when a migration is missing a matching .down.sql rollback file\n");
}

// Directories after the options become positional, and "--" ends the options, so "-odd" is taken
// as a directory. A repeat is refused whether spelled -dir or --dir, with = or a separate value,
// and even when a boolean's two values differ.
TEST(VerifyOptionsTest, DirectoriesAfterTheOptionsAndNoFlagTwice) {
  const struct {
    std::vector<std::string> args;
    std::string diagnostic;  // empty: scanned
    std::vector<std::string> positional;
  } kCases[] = {
      {{"-base", "main", "db/a", "db/b"}, "", {"db/a", "db/b"}},
      {{"-base=main", "--", "-odd", "x"}, "", {"-odd", "x"}},
      {{"-format", "json"}, "", {}},
      {{"-dir", "a", "-dir", "b"}, "flag provided twice: -dir", {}},
      {{"-dir=a", "--dir", "a"}, "flag provided twice: -dir", {}},
      {{"-require-rollback", "-require-rollback=false"}, "flag provided twice: -require-rollback", {}},
  };
  for (const auto& c : kCases) {
    const ParseResult parsed = ParseOptions(c.args);
    EXPECT_EQ(parsed.diagnostic, c.diagnostic) << c.args.front();
    // A diagnostic comes exactly with the error status, and a refused command line returns no
    // positional directories.
    EXPECT_EQ(parsed.status == cli::ParseStatus::kError, !c.diagnostic.empty());
    EXPECT_EQ(parsed.positional, c.positional) << c.args.front();
  }
}

}  // namespace
}  // namespace migration_plan_verify
