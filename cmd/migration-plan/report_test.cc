/*
 * Checks that BuildReport keeps the directory text, instant and entries as given, lists missing
 * rollbacks in plan order, and writes each text line as a whole write of its own.
 */
#include "cmd/migration-plan/report.h"

#include <gtest/gtest.h>

#include "internal/platform/fakes/fake_host.h"
#include "internal/platform/fakes/plan_entries.h"

namespace migration_plan {
namespace {

// The down file is empty when rollback is false. Every checksum is 64 'a' characters.
migrations::PlanEntry Entry(std::string version, bool rollback) {
  return fakes::Entry(version, "db/" + version + ".up.sql",
                      rollback ? "db/" + version + ".down.sql" : "", std::string(64, 'a'));
}

TEST(ReportTest, BuildReportCountsAndListsMissingRollbacksInPlanOrder) {
  // The versions are out of order and one is empty. The missing list must keep plan order ("3"
  // before "") and must keep the empty version.
  const output report =
      BuildReport(" db ", {Entry("3", false), Entry("1", true), Entry("", false)}, {7, 8});
  EXPECT_EQ(report.MigrationsDir, " db ");  // as given
  EXPECT_EQ(report.GeneratedAt.seconds, 7);
  EXPECT_EQ(report.GeneratedAt.nanos, 8);
  EXPECT_EQ(report.MigrationCount, 3);
  EXPECT_FALSE(report.RollbackReady);
  EXPECT_EQ(report.MissingRollbacks, (std::vector<std::string>{"3", ""}));
  ASSERT_EQ(report.MigrationSequence.size(), 3u);
  EXPECT_EQ(report.MigrationSequence[1].DownFile, "db/1.down.sql");
  // The empty version after "3" leaves a trailing space inside the brackets.
  EXPECT_EQ(MissingRollbacksLine(report), "missing rollback files for: [3 ]\n");

  const output ready = BuildReport("db", {Entry("1", true)}, {});
  EXPECT_TRUE(ready.RollbackReady);
  EXPECT_TRUE(ready.MissingRollbacks.empty());
  // With nothing missing, the line still carries its empty brackets.
  EXPECT_EQ(MissingRollbacksLine(ready), "missing rollback files for: []\n");
}

TEST(ReportTest, TextReportWritesEachLineWhole) {
  const output report = BuildReport("db", {Entry("1", true), Entry("2", false)}, {});
  const std::string sum(64, 'a');
  const std::vector<std::string> lines = {
      "Migration directory: db\n",
      "Migration count: 2\n",
      "Rollback ready: false\n",
      "- 1 checksum=" + sum + " up=db/1.up.sql rollback=db/1.down.sql\n",
      "- 2 checksum=" + sum + " up=db/2.up.sql rollback=missing\n",
  };
  fakes::FakeStream out;
  WriteTextReport(report, out);
  EXPECT_EQ(out.writes, lines);

  // A stream that fails part way: what went out is whole lines.
  fakes::FakeStream failing;
  // With the stream failing after two writes, exactly the first two lines are recorded, and each
  // is complete.
  failing.fail_after_writes = 2;
  WriteTextReport(report, failing);
  EXPECT_EQ(failing.writes, (std::vector<std::string>{lines[0], lines[1]}));
}

}  // namespace
}  // namespace migration_plan
