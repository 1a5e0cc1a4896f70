#include "cmd/migration-plan/flags.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

// A second command's table: what migration-plan's own does not show, a
// boolean that defaults to true, a text flag with an empty default, and a
// table that defines "h" itself.
struct VerifyOptions {
  std::string baseline;
  std::string plan;
  bool strict{};
  bool h{};
};

constexpr std::array<Flag<VerifyOptions>, 4> kVerifyFlags = {{
    TextFlag("plan", &VerifyOptions::plan, "plan.json", "committed plan"),
    BooleanFlag("strict", &VerifyOptions::strict, true, "fail on any difference"),
    TextFlag("baseline", &VerifyOptions::baseline, "", "baseline directory"),
    BooleanFlag("h", &VerifyOptions::h, false, "a flag of its own"),
}};

TEST(FlagsTest, DefaultsComeFromTheTable) {
  const FlagScan<VerifyOptions> scan = ScanFlags(kVerifyFlags, {});
  ASSERT_EQ(scan.status, ParseStatus::kOk);
  EXPECT_EQ(scan.options.plan, "plan.json");
  EXPECT_EQ(scan.options.baseline, "");
  EXPECT_TRUE(scan.options.strict);
  EXPECT_FALSE(scan.options.h);

  // Values set before an error do not leak into the result.
  const FlagScan<VerifyOptions> failed = ScanFlags(kVerifyFlags, {"-plan=x", "-strict=0", "-y"});
  EXPECT_EQ(failed.status, ParseStatus::kError);
  EXPECT_EQ(failed.diagnostic, "flag provided but not defined: -y");
  EXPECT_EQ(failed.options.plan, "plan.json");
  EXPECT_TRUE(failed.options.strict);
}

TEST(FlagsTest, SameRulesForAnotherTable) {
  const FlagScan<VerifyOptions> scan =
      ScanFlags(kVerifyFlags, {"--strict=false", "-baseline", "b", "-h", "-help"});
  EXPECT_EQ(scan.status, ParseStatus::kHelp);  // "-help" is not in the table
  EXPECT_FALSE(scan.options.strict);
  EXPECT_EQ(scan.options.baseline, "b");
  EXPECT_TRUE(scan.options.h);  // defined here, so not a help request

  EXPECT_EQ(ScanFlags(kVerifyFlags, {"-strict=yes"}).diagnostic,
            "invalid boolean value \"yes\" for -strict: parse error");
  EXPECT_EQ(ScanFlags(kVerifyFlags, {"--plan"}).diagnostic, "flag needs an argument: -plan");
}

// "Not given" and "given empty" are told apart, whatever the spelling, and
// an argument after the options' end is not a flag given.
TEST(FlagsTest, RecordsWhichFlagsTheCommandLineGave) {
  const FlagScan<VerifyOptions> none = ScanFlags(kVerifyFlags, {"plan", "-plan=x"});
  EXPECT_FALSE(none.Given("plan"));
  EXPECT_EQ(none.options.plan, "plan.json");

  const FlagScan<VerifyOptions> scan =
      ScanFlags(kVerifyFlags, {"--baseline=", "-strict", "-baseline", "", "--", "-plan", "x"});
  EXPECT_TRUE(scan.Given("baseline"));
  EXPECT_EQ(scan.options.baseline, "");
  EXPECT_TRUE(scan.Given("strict"));
  EXPECT_FALSE(scan.Given("plan"));
  EXPECT_EQ(scan.given, (std::vector<std::string_view>{"baseline", "strict", "baseline"}));
}

TEST(FlagsTest, UsageIsDerivedFromTheTable) {
  EXPECT_EQ(FlagUsage(kVerifyFlags, "verify"),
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
