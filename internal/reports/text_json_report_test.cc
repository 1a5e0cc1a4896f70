/*
 * Tests BuildReport and its two writers, text and JSON, against a fake stream that records each
 * write. BuildReport takes a baseline name, a migration directory and findings, and sets Drift
 * from the finding kinds alone. WriteTextReport and WriteJsonReport then render that report. The
 * tests pin the exact output, that each writer makes a single write, how awkward names are quoted
 * or escaped, and that a stream error reaches the caller unchanged.
 */
#include "internal/reports/reports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/platform/fakes/fake_host.h"

namespace reports {
namespace {

using check::BuildReport;

// Two fixed checksum values, compared only verbatim: kNow stands for the directory's checksum and
// kThen for the baseline's.
const std::string kNow = "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb";
const std::string kThen = "3e23e8160039594a33894f6564e1b1348bbd7a0088d42c4acb73eeaed59c009d";

// One finding of every kind, as Compare orders them.
std::vector<Finding> EveryKind() {
  // Fields are kind, version, checksum and baseline checksum; an empty string drops that part from
  // the output, so inserted prints only checksum= and rollback-removed prints no checksum at all.
  return {
      {FindingKind::kInserted, "0000_pre", kNow, ""},
      {FindingKind::kChanged, "0001_init", kNow, kThen},
      {FindingKind::kRollbackRemoved, "0001_init", "", ""},
      {FindingKind::kRollbackAdded, "0002_users", "", ""},
      {FindingKind::kRemoved, "0003_roles", "", kThen},
      {FindingKind::kAdded, "0005_a<&>", kNow, ""},
  };
}

TEST(VerifyReportTest, DriftIsAFailingFinding) {
  // With no findings there is no drift.
  EXPECT_FALSE(BuildReport("b", "d", {}).Drift);
  // Added and rollback-added findings are reported but do not count as drift, even together.
  EXPECT_FALSE(BuildReport("b", "d",
                           {{FindingKind::kAdded, "a", kNow, ""},
                            {FindingKind::kRollbackAdded, "b", "", ""}})
                   .Drift);
  // Each of these four kinds sets Drift on its own, with a single finding.
  for (FindingKind kind : {FindingKind::kChanged, FindingKind::kRemoved, FindingKind::kInserted,
                           FindingKind::kRollbackRemoved}) {
    EXPECT_TRUE(BuildReport("b", "d", {{kind, "a", kNow, kThen}}).Drift);
  }
}

TEST(VerifyReportTest, TextInOneWrite) {
  fakes::FakeStream out;
  // The names are printed as given, so the leading and trailing spaces of " db/m " stay unquoted,
  // and the whole report is one entry in writes.
  ASSERT_TRUE(WriteTextReport(BuildReport("-", " db/m ", EveryKind()), out).ok());
  EXPECT_EQ(out.writes, (std::vector<std::string>{
                            "Baseline: -\n"
                            "Migration directory:  db/m \n"
                            "Findings: 6\n"
                            "- inserted 0000_pre checksum=" +
                                kNow + "\n" + "- changed 0001_init checksum=" + kNow +
                                " baseline=" + kThen + "\n" +
                                "- rollback-removed 0001_init\n"
                                "- rollback-added 0002_users\n"
                                "- removed 0003_roles baseline=" +
                                kThen + "\n" + "- added 0005_a<&> checksum=" + kNow + "\n",
                        }));

  // The three header lines are still written when there are no findings, ending in "Findings: 0".
  fakes::FakeStream quiet;
  ASSERT_TRUE(WriteTextReport(BuildReport("plan.json", "db", {}), quiet).ok());
  EXPECT_EQ(quiet.text, "Baseline: plan.json\nMigration directory: db\nFindings: 0\n");
}

TEST(VerifyReportTest, TextReturnsTheFailedWrite) {
  fakes::FakeStream out;
  // A limit of zero makes the very first write fail, so nothing of the report reaches the stream.
  out.fail_after_writes = 0;
  out.failure = errors::Error::New("write /dev/stdout: no space left on device");
  errors::Error err = WriteTextReport(BuildReport("b", "db", EveryKind()), out);
  // The stream's error is returned with its message unchanged, not wrapped.
  EXPECT_EQ(err.message(), "write /dev/stdout: no space left on device");
  EXPECT_EQ(out.text, "");
}

// The kinds of the directory's rules and of line endings, in both forms,
// without a baseline (no Baseline line, no baseline member).
std::vector<Finding> EveryNewKind() {
  // Each With entry becomes its own with= token, and "5_c d" keeps its space without quoting,
  // since a plain space does not force quotes.
  Finding duplicate{FindingKind::kDuplicateVersion, "0005_b", "", ""};
  duplicate.Number = "5";
  duplicate.With = {"0005_a", "5_c d"};
  // Misnamed and orphan findings carry Name instead of Version, which the JSON writer emits as
  // "name" rather than "version".
  Finding misnamed{FindingKind::kMisnamed, "", "", ""};
  misnamed.Name = "30_x.up..sql";
  Finding orphan{FindingKind::kOrphanRollback, "", "", ""};
  orphan.Name = "0009_gone.down.sql";
  return {{FindingKind::kLineEndings, "0001_init", kNow, kThen},
          duplicate,
          {FindingKind::kUnnumbered, "init", "", ""},
          {FindingKind::kRollbackMissing, "init", "", ""},
          misnamed,
          orphan};
}

TEST(VerifyReportTest, TheDirectorysOwnKinds) {
  fakes::FakeStream text;
  // An empty baseline drops the Baseline line from the text.
  ASSERT_TRUE(WriteTextReport(BuildReport("", "migrations", EveryNewKind()), text).ok());
  EXPECT_EQ(text.writes,
            std::vector<std::string>{"Migration directory: migrations\n"
                                     "Findings: 6\n"
                                     "- line-endings 0001_init checksum=" +
                                     kNow + " baseline=" + kThen +
                                     "\n"
                                     "- duplicate-version 0005_b number=5 with=0005_a with=5_c d\n"
                                     "- unnumbered init\n"
                                     "- rollback-missing init\n"
                                     "- misnamed 30_x.up..sql\n"
                                     "- orphan-rollback 0009_gone.down.sql\n"});

  fakes::FakeStream json;
  // The same empty baseline drops the baseline member from the JSON, whereas an empty migration
  // directory is still written as "".
  const Report report = BuildReport("", "migrations", EveryNewKind());
  // Drift is true here only because of the duplicate, unnumbered and rollback-missing findings;
  // line-endings does not fail, even when its two checksums differ.
  EXPECT_TRUE(report.Drift);
  ASSERT_TRUE(WriteJsonReport(report, json).ok());
  EXPECT_EQ(
      json.text,
      "{\n"
      "  \"migrations_dir\": \"migrations\",\n"
      "  \"drift\": true,\n"
      "  \"findings\": [\n"
      "    {\n      \"kind\": \"line-endings\",\n      \"version\": \"0001_init\",\n"
      "      \"checksum\": \"" +
          kNow + "\",\n      \"baseline_checksum\": \"" + kThen +
          "\"\n    },\n"
          "    {\n      \"kind\": \"duplicate-version\",\n      \"version\": \"0005_b\",\n"
          "      \"number\": \"5\",\n      \"with\": [\n        \"0005_a\",\n"
          "        \"5_c d\"\n      ]\n    },\n"
          "    {\n      \"kind\": \"unnumbered\",\n      \"version\": \"init\"\n    },\n"
          "    {\n      \"kind\": \"rollback-missing\",\n      \"version\": \"init\"\n    },\n"
          "    {\n      \"kind\": \"misnamed\",\n      \"name\": \"30_x.up..sql\"\n    },\n"
          "    {\n      \"kind\": \"orphan-rollback\",\n"
          "      \"name\": \"0009_gone.down.sql\"\n    }\n"
          "  ]\n"
          "}\n");

  // Only the kinds that do not fail.
  std::vector<Finding> quiet = EveryNewKind();
  // Erasing positions 1 to 3 removes the duplicate, unnumbered and rollback-missing findings,
  // which leaves line-endings, misnamed and orphan-rollback.
  quiet.erase(quiet.begin() + 1, quiet.begin() + 4);
  EXPECT_FALSE(BuildReport("", "d", std::move(quiet)).Drift);
}

// Whatever the names, a finding is one line: a word that holds a control
// character, a separator or an invalid byte is quoted as diagnostics quote
// it, and so is one that would read as quoted; the rest stays as it is.
TEST(VerifyReportTest, TextQuotesWhatWouldBreakOrHideInTheLine) {
  // The newline in the version forces quotes, printed as "1_a\nb".
  Finding duplicate{FindingKind::kDuplicateVersion, "1_a\nb", "", ""};
  duplicate.Number = "1";
  // DEL is quoted as \x7f. Inner quotes in "1_plain "x"" leave it raw because it does not start
  // with one. "\"1_q\"" would read as already quoted, so it is quoted with its quotes escaped.
  duplicate.With = {"1_\x7f", "1_plain \"x\"", "\"1_q\""};
  Finding misnamed{FindingKind::kMisnamed, "", "", ""};
  misnamed.Name = "x\r_up.sql";
  Finding malformed{FindingKind::kMalformed, "", "", ""};
  malformed.Name = "2_\xC2\x85.sql";
  malformed.Detail = "no up section in 2_\xC2\x85.sql";
  Finding unlisted{FindingKind::kUnlisted, "", "", ""};
  unlisted.Name = "3_\xE2\x80\xA8\xE2\x80\xA9\xFF.sql";
  fakes::FakeStream out;
  // The header values are quoted by the same rule: the tab in the baseline and the newline in the
  // directory.
  ASSERT_TRUE(WriteTextReport(BuildReport("a\tplan.json", "d\nb",
                                          {{FindingKind::kChanged, "a\tb", kNow, kThen},
                                           duplicate,
                                           misnamed,
                                           malformed,
                                           unlisted}),
                              out)
                  .ok());
  EXPECT_EQ(out.text,
            "Baseline: \"a\\tplan.json\"\n"
            "Migration directory: \"d\\nb\"\nFindings: 5\n"
            "- changed \"a\\tb\" checksum=" +
                kNow + " baseline=" + kThen +
                "\n"
                R"(- duplicate-version "1_a\nb" number=1 with="1_\x7f" with=1_plain "x" )"
                R"(with="\"1_q\"")"
                "\n"
                R"(- misnamed "x\r_up.sql")"
                "\n"
                R"(- malformed "2_\u0085.sql" detail="no up section in 2_\u0085.sql")"
                "\n"
                R"(- unlisted "3_\u2028\u2029\xff.sql")"
                "\n");
}

TEST(VerifyReportTest, JsonDocumentInOneWrite) {
  fakes::FakeStream out;
  ASSERT_TRUE(WriteJsonReport(BuildReport("a\\b.json", "db\\m", EveryKind()), out).ok());
  // The whole document, findings included, goes out in a single write.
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
  // No findings render as an inline empty array, and drift is false.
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
  // A refused first write hands its error straight back to the caller.
  refused.fail_after_writes = 0;
  refused.failure = errors::Error::New("write /dev/stdout: no space left on device");
  EXPECT_EQ(WriteJsonReport(BuildReport("b", "db", {}), refused).message(),
            "write /dev/stdout: no space left on device");
  fakes::FakeStream stalled;
  // A stream that accepts no bytes without reporting an error makes the writer fail with "short
  // write" rather than return success.
  stalled.take_nothing = true;
  EXPECT_EQ(WriteJsonReport(BuildReport("b", "db", {}), stalled).message(), "short write");
}

}  // namespace
}  // namespace reports
