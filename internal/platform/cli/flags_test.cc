#include "internal/platform/cli/flags.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

// A table of the scanner's own, with what neither command's table has: a
// boolean that defaults to true, a text flag with an empty default, and a
// flag named "h", which the table then defines itself.
struct TableOptions {
  std::string baseline;
  std::string plan;
  bool strict{};
  bool h{};
};

constexpr std::array<Flag<TableOptions>, 4> kTableFlags = {{
    TextFlag("plan", &TableOptions::plan, "plan.json", "committed plan"),
    BooleanFlag("strict", &TableOptions::strict, true, "fail on any difference"),
    TextFlag("baseline", &TableOptions::baseline, "", "baseline directory"),
    BooleanFlag("h", &TableOptions::h, false, "a flag of its own"),
}};

TEST(FlagsTest, DefaultsComeFromTheTable) {
  const FlagScan<TableOptions> scan = ScanFlags(kTableFlags, {});
  ASSERT_EQ(scan.status, ParseStatus::kOk);
  EXPECT_EQ(scan.options.plan, "plan.json");
  EXPECT_EQ(scan.options.baseline, "");
  EXPECT_TRUE(scan.options.strict);
  EXPECT_FALSE(scan.options.h);

  // Values set before an error do not leak into the result.
  const FlagScan<TableOptions> failed = ScanFlags(kTableFlags, {"-plan=x", "-strict=0", "-y"});
  EXPECT_EQ(failed.status, ParseStatus::kError);
  EXPECT_EQ(failed.diagnostic, "flag provided but not defined: -y");
  EXPECT_EQ(failed.options.plan, "plan.json");
  EXPECT_TRUE(failed.options.strict);
}

TEST(FlagsTest, SameRulesForAnotherTable) {
  const FlagScan<TableOptions> scan =
      ScanFlags(kTableFlags, {"--strict=false", "-baseline", "b", "-h", "-help"});
  EXPECT_EQ(scan.status, ParseStatus::kHelp);  // "-help" is not in the table
  EXPECT_FALSE(scan.options.strict);
  EXPECT_EQ(scan.options.baseline, "b");
  EXPECT_TRUE(scan.options.h);  // defined here, so not a help request

  EXPECT_EQ(ScanFlags(kTableFlags, {"-strict=yes"}).diagnostic,
            "invalid boolean value \"yes\" for -strict: parse error");
  EXPECT_EQ(ScanFlags(kTableFlags, {"--plan"}).diagnostic, "flag needs an argument: -plan");
}

// "Not given" and "given empty" are told apart, whatever the spelling, and
// an argument after the options' end is not a flag given.
TEST(FlagsTest, RecordsWhichFlagsTheCommandLineGave) {
  const FlagScan<TableOptions> none = ScanFlags(kTableFlags, {"plan", "-plan=x"});
  EXPECT_FALSE(none.Given("plan"));
  EXPECT_EQ(none.options.plan, "plan.json");

  const FlagScan<TableOptions> scan =
      ScanFlags(kTableFlags, {"--baseline=", "-strict", "-baseline", "", "--", "-plan", "x"});
  EXPECT_TRUE(scan.Given("baseline"));
  EXPECT_EQ(scan.options.baseline, "");
  EXPECT_TRUE(scan.Given("strict"));
  EXPECT_FALSE(scan.Given("plan"));
  EXPECT_EQ(scan.given, (std::vector<std::string_view>{"baseline", "strict", "baseline"}));
}

TEST(FlagsTest, UsageIsDerivedFromTheTable) {
  EXPECT_EQ(FlagUsage(kTableFlags, "verify"),
            "Usage of verify:\n"
            "  -baseline string\n"
            "    \tbaseline directory\n"
            "  -h\n"
            "    \ta flag of its own\n"
            "  -plan string\n"
            "    \tcommitted plan (default \"plan.json\")\n"
            "  -strict\n"
            "    \tfail on any difference (default true)\n");
}

}  // namespace
}  // namespace cli
