#include "cmd/migration-plan-verify/options.h"

#include <gtest/gtest.h>

namespace migration_plan_verify {
namespace {

TEST(VerifyOptionsTest, UsageText) {
  EXPECT_EQ(UsageText("./bin/migration-plan-verify"),
            "Usage of ./bin/migration-plan-verify:\n"
            "  -baseline string\n"
            "    \tplan written by migration-plan -format json to compare with; - reads standard "
            "input\n"
            "  -dir string\n"
            "    \tdirectory containing .up.sql and .down.sql migration files (the baseline's "
            "migrations_dir when not given)\n"
            "  -format string\n"
            "    \toutput format: text or json (default \"text\")\n");
}

}  // namespace
}  // namespace migration_plan_verify
