/*
 * Checks ParseOptions against tables of command lines: the values each option ends with, the
 * boolean spellings it accepts, the forms that ask for help, the exact diagnostic for each kind of
 * bad input, and the usage text word for word.
 */
#include "cmd/migration-plan/options.h"

#include <gtest/gtest.h>

namespace migration_plan {
namespace {

using Args = std::vector<std::string>;

// gate is the expected value of require_rollback.
struct ValueCase {
  Args args;
  std::string dir;
  std::string format;
  bool gate;
};

TEST(OptionsTest, Values) {
  // A later flag overrides an earlier one ("-dir x -dir y" gives "y"). A text flag takes the next
  // argument even when it looks like a flag ("-dir -format" gives "-format"). Scanning stops at
  // the first argument that is not a flag, including "--", "-" and "", and the rest goes unread. A
  // boolean never takes the next word, so in "-require-rollback false -dir x" the "false" stops
  // the scan and dir keeps its default.
  const ValueCase cases[] = {
      {{}, "migrations", "text", false},
      {{"-dir=db"}, "db", "text", false},
      {{"-dir", "db"}, "db", "text", false},
      {{"--dir=db"}, "db", "text", false},
      {{"--dir", "db"}, "db", "text", false},
      {{"-dir=a=b"}, "a=b", "text", false},
      {{"-dir="}, "", "text", false},
      {{"-dir", ""}, "", "text", false},
      {{"-dir", "-format"}, "-format", "text", false},
      {{"-dir", "--"}, "--", "text", false},
      {{"-dir", "x", "-dir", "y"}, "y", "text", false},
      {{"-format", "JSON"}, "migrations", "JSON", false},
      {{"-format="}, "migrations", "", false},
      {{"-require-rollback"}, "migrations", "text", true},
      {{"--require-rollback"}, "migrations", "text", true},
      {{"-require-rollback=false", "-require-rollback"}, "migrations", "text", true},
      {{"-require-rollback", "false", "-dir", "x"}, "migrations", "text", true},
      {{"db", "-format", "json"}, "migrations", "text", false},
      {{"--", "-format", "json"}, "migrations", "text", false},
      {{"-", "-format", "json"}, "migrations", "text", false},
      {{"", "-format", "json"}, "migrations", "text", false},
      {{"-dir", "d", "x", "-h"}, "d", "text", false},  // nothing after a positional is looked at
  };
  // ASSERT rather than EXPECT, so a refused line reports its diagnostic and its options are not
  // compared.
  for (const ValueCase& c : cases) {
    ParseResult r = ParseOptions(c.args);
    ASSERT_EQ(r.status, cli::ParseStatus::kOk) << testing::PrintToString(c.args) << r.diagnostic;
    EXPECT_EQ(r.options.dir, c.dir) << testing::PrintToString(c.args);
    EXPECT_EQ(r.options.format, c.format) << testing::PrintToString(c.args);
    EXPECT_EQ(r.options.require_rollback, c.gate) << testing::PrintToString(c.args);
  }
}

TEST(OptionsTest, BooleanWords) {
  // Only these exact spellings mean true. A mixed case such as "tRUE" is refused, as the
  // diagnostics table shows.
  for (const char* on : {"1", "t", "T", "TRUE", "true", "True"}) {
    ParseResult r = ParseOptions({std::string("-require-rollback=") + on});
    EXPECT_EQ(r.status, cli::ParseStatus::kOk) << on;
    EXPECT_TRUE(r.options.require_rollback) << on;
  }
  for (const char* off : {"0", "f", "F", "FALSE", "false", "False"}) {
    // The flag is switched on first, so each false word has to turn it off again rather than just
    // leave the default in place.
    ParseResult r = ParseOptions({"-require-rollback", std::string("-require-rollback=") + off});
    EXPECT_EQ(r.status, cli::ParseStatus::kOk) << off;
    EXPECT_FALSE(r.options.require_rollback) << off;
  }
}

TEST(OptionsTest, Help) {
  // Any value given to -h or -help still asks for help. Help wins after earlier flags. "-h" ahead
  // of an unknown "-x" is help because the scan stops there; the reverse order is an error.
  for (const Args& args : {Args{"-h"}, Args{"-help"}, Args{"--h"}, Args{"--help"}, Args{"-help=no"},
                           Args{"-h="}, Args{"-dir", "x", "-h"}, Args{"-h", "-x"}}) {
    EXPECT_EQ(ParseOptions(args).status, cli::ParseStatus::kHelp) << testing::PrintToString(args);
  }
}

TEST(OptionsTest, Diagnostics) {
  // Diagnostics name the flag with one dash even when it was given with two. Flag names match
  // case-sensitively. Three dashes is bad syntax. A rejected boolean value is quoted with its
  // quotes and line feeds escaped.
  const std::pair<Args, std::string> cases[] = {
      {{"-x", "-h"}, "flag provided but not defined: -x"},
      {{"-Dir", "x"}, "flag provided but not defined: -Dir"},
      {{"-Help"}, "flag provided but not defined: -Help"},
      {{"--verbose=1"}, "flag provided but not defined: -verbose"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"---dir", "x"}, "bad flag syntax: ---dir"},
      {{"-dir", "x", "---"}, "bad flag syntax: ---"},
      {{"-format"}, "flag needs an argument: -format"},
      {{"--format"}, "flag needs an argument: -format"},
      {{"-dir"}, "flag needs an argument: -dir"},
      {{"-require-rollback=yes"},
       "invalid boolean value \"yes\" for -require-rollback: parse error"},
      {{"-require-rollback=tRUE"},
       "invalid boolean value \"tRUE\" for -require-rollback: parse error"},
      {{"-require-rollback="}, "invalid boolean value \"\" for -require-rollback: parse error"},
      {{"-require-rollback=a\"b\n"},
       "invalid boolean value \"a\\\"b\\n\" for -require-rollback: parse error"},
  };
  for (const auto& [args, want] : cases) {
    ParseResult r = ParseOptions(args);
    EXPECT_EQ(r.status, cli::ParseStatus::kError) << testing::PrintToString(args);
    EXPECT_EQ(r.diagnostic, want);
  }
}

// The text flags show their default in quotes. The boolean, whose default is false, shows none.
TEST(OptionsTest, UsageText) {
  EXPECT_EQ(UsageText("./bin/migration-plan"),
            "Usage of ./bin/migration-plan:\n"
            "  -dir string\n"
            "    \tdirectory containing .up.sql and .down.sql migration files (default "
            "\"migrations\")\n"
            "  -format string\n"
            "    \toutput format: text or json (default \"text\")\n"
            "  -require-rollback\n"
            "    \texit non-zero when any migration is missing a matching .down.sql rollback "
            "file\n");
}

}  // namespace
}  // namespace migration_plan
