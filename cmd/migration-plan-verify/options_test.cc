#include "cmd/migration-plan-verify/options.h"

#include <gtest/gtest.h>

namespace migration_plan_verify {
namespace {

TEST(VerifyOptionsTest, UsageText) {
  EXPECT_EQ(UsageText("./bin/migration-plan-verify"),
            "Usage of ./bin/migration-plan-verify:\n"
            "  -baseline string\n"
            "    \tplan written by migration-plan -format json to compare with; - reads standard "
            "input; without it only the directory's own rules are checked\n"
            "  -dir string\n"
            "    \tdirectory containing .up.sql and .down.sql migration files (the baseline's "
            "migrations_dir when not given, migrations without a baseline)\n"
            "  -format string\n"
            "    \toutput format: text, json, sarif, github (workflow commands), markdown or "
            "codequality (GitLab) (default \"text\")\n"
            "  -order string\n"
            "    \torder in which the runner takes the scripts: bytes (by file name) or numeric "
            "(by the number before the first _) (default \"bytes\")\n"
            "  -require-rollback\n"
            "    \tfail when a migration is missing a matching .down.sql rollback file\n");
}

}  // namespace
}  // namespace migration_plan_verify
