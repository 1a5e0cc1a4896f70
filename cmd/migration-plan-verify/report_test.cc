/*
 * Tests the drift rule of BuildReport and both writers against a fake stream. The stream records
 * every write, can fail after a set number of writes, or can accept no bytes at all.
 */
#include "cmd/migration-plan-verify/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/platform/fakes/fake_host.h"

namespace migration_plan_verify {
namespace {

// These are two fixed checksum texts, compared only as strings: kNow is what a script hashes to
// now, and kThen is what the baseline recorded.
const std::string kNow = "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb";
const std::string kThen = "3e23e8160039594a33894f6564e1b1348bbd7a0088d42c4acb73eeaed59c009d";

// One finding of every kind, as Compare orders them.
std::vector<Finding> EveryKind() {
  // Rollback findings carry no checksums, and the last version holds <, & and > so the JSON test
  // can check how they are escaped.
  return {
      {FindingKind::kInserted, "0000_pre", kNow, ""},
      {FindingKind::kChanged, "0001_init", kNow, kThen},
      {FindingKind::kRollbackRemoved, "0001_init", "", ""},
      {FindingKind::kRollbackAdded, "0002_users", "", ""},
      {FindingKind::kRemoved, "0003_roles", "", kThen},
      {FindingKind::kAdded, "0005_a<&>", kNow, ""},
  };
}

// Added and rollback-added findings, or no findings at all, leave Drift false; changed, removed,
// inserted and rollback-removed each set it on their own.
TEST(VerifyReportTest, DriftIsAFailingFinding) {
  EXPECT_FALSE(BuildReport("b", "d", {}).Drift);
  EXPECT_FALSE(BuildReport("b", "d",
                           {{FindingKind::kAdded, "a", kNow, ""},
                            {FindingKind::kRollbackAdded, "b", "", ""}})
                   .Drift);
  for (FindingKind kind : {FindingKind::kChanged, FindingKind::kRemoved, FindingKind::kInserted,
                           FindingKind::kRollbackRemoved}) {
    EXPECT_TRUE(BuildReport("b", "d", {{kind, "a", kNow, kThen}}).Drift);
  }
}

TEST(VerifyReportTest, TextOneWritePerLine) {
  fakes::FakeStream out;
  // The baseline "-" and a directory with spaces are written as given, with no trimming or
  // quoting, hence the two spaces after the colon. Each line is one entry of out.writes.
  ASSERT_TRUE(WriteTextReport(BuildReport("-", " db/m ", EveryKind()), out).ok());
  EXPECT_EQ(out.writes, (std::vector<std::string>{
                            "Baseline: -\n",
                            "Migration directory:  db/m \n",
                            "Findings: 6\n",
                            "- inserted 0000_pre checksum=" + kNow + "\n",
                            "- changed 0001_init checksum=" + kNow + " baseline=" + kThen + "\n",
                            "- rollback-removed 0001_init\n",
                            "- rollback-added 0002_users\n",
                            "- removed 0003_roles baseline=" + kThen + "\n",
                            "- added 0005_a<&> checksum=" + kNow + "\n",
                        }));

  // With no findings, only the three header lines appear.
  fakes::FakeStream quiet;
  ASSERT_TRUE(WriteTextReport(BuildReport("plan.json", "db", {}), quiet).ok());
  EXPECT_EQ(quiet.text, "Baseline: plan.json\nMigration directory: db\nFindings: 0\n");
}

TEST(VerifyReportTest, TextStopsAtTheFirstFailedWrite) {
  fakes::FakeStream out;
  // The first two writes succeed and the third fails, so only two header lines reach the text and
  // the stream's error comes back unchanged.
  out.fail_after_writes = 2;
  out.failure = errors::Error::New("write /dev/stdout: no space left on device");
  errors::Error err = WriteTextReport(BuildReport("b", "db", EveryKind()), out);
  EXPECT_EQ(err.message(), "write /dev/stdout: no space left on device");
  EXPECT_EQ(out.text, "Baseline: b\nMigration directory: db\n");
}

TEST(VerifyReportTest, JsonDocumentInOneWrite) {
  fakes::FakeStream out;
  // Backslashes in the paths come out doubled, and the whole document arrives as a single write.
  ASSERT_TRUE(WriteJsonReport(BuildReport("a\\b.json", "db\\m", EveryKind()), out).ok());
  ASSERT_EQ(out.writes.size(), 1u);
  EXPECT_EQ(out.text,
            "{\n"
            "  \"baseline\": \"a\\\\b.json\",\n"
            "  \"migrations_dir\": \"db\\\\m\",\n"
            "  \"drift\": true,\n"
            "  \"findings\": [\n"
            "    {\n"
            "      \"kind\": \"inserted\",\n"
            "      \"version\": \"0000_pre\",\n"
            "      \"checksum\": \"" +
                kNow +
                "\"\n"
                "    },\n"
                "    {\n"
                "      \"kind\": \"changed\",\n"
                "      \"version\": \"0001_init\",\n"
                "      \"checksum\": \"" +
                kNow +
                "\",\n"
                "      \"baseline_checksum\": \"" +
                kThen +
                "\"\n"
                "    },\n"
                "    {\n"
                "      \"kind\": \"rollback-removed\",\n"
                "      \"version\": \"0001_init\"\n"
                "    },\n"
                "    {\n"
                "      \"kind\": \"rollback-added\",\n"
                "      \"version\": \"0002_users\"\n"
                "    },\n"
                "    {\n"
                "      \"kind\": \"removed\",\n"
                "      \"version\": \"0003_roles\",\n"
                "      \"baseline_checksum\": \"" +
                kThen +
                "\"\n"
                "    },\n"
                "    {\n"
                "      \"kind\": \"added\",\n"
                "      \"version\": \"0005_a\\u003c\\u0026\\u003e\",\n"
                "      \"checksum\": \"" +
                kNow +
                "\"\n"
                "    }\n"
                "  ]\n"
                "}\n");

  fakes::FakeStream quiet;
  // An empty findings list is written as [] on one line, and baseline and migrations_dir are still
  // written when they are "-" or empty.
  ASSERT_TRUE(WriteJsonReport(BuildReport("-", "", {}), quiet).ok());
  EXPECT_EQ(quiet.text,
            "{\n"
            "  \"baseline\": \"-\",\n"
            "  \"migrations_dir\": \"\",\n"
            "  \"drift\": false,\n"
            "  \"findings\": []\n"
            "}\n");
}

TEST(VerifyReportTest, JsonWriteFailures) {
  fakes::FakeStream refused;
  // With fail_after_writes at 0 the only write fails and its error is returned as is. With
  // take_nothing the stream accepts zero bytes without an error, which WriteAll reports as "short
  // write".
  refused.fail_after_writes = 0;
  refused.failure = errors::Error::New("write /dev/stdout: no space left on device");
  EXPECT_EQ(WriteJsonReport(BuildReport("b", "db", {}), refused).message(),
            "write /dev/stdout: no space left on device");
  fakes::FakeStream stalled;
  stalled.take_nothing = true;
  EXPECT_EQ(WriteJsonReport(BuildReport("b", "db", {}), stalled).message(), "short write");
}

}  // namespace
}  // namespace migration_plan_verify
