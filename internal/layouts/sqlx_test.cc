/*
 * Checks the sqlx layout against in-memory directories and through the command itself. Each read
 * case runs Sqlx().Read on a tree, flattens the Scan with Lines and compares the result with the
 * expected lines after sorting both. Key and PathOf are called directly to check run order and the
 * paths given to versions a directory no longer holds. The last test runs the command twice on two
 * fake hosts, first printing a baseline of one directory, then verifying another directory against
 * that baseline, and compares the exit status and the printed findings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "cmd/migration-plan-verify/run.h"
#include "internal/check/finding.h"
#include "internal/layouts/layout.h"
#include "internal/platform/fakes/fake_host.h"
#include "internal/platform/fakes/memory_tree.h"

namespace layouts {
namespace {

using Files = std::map<std::string, std::string>;

// A scan as lines, compared in no set order: "VERSION UPFILE [DOWNFILE]"
// per entry, then "KIND SUBJECT[ with=OTHERS][: DETAIL]" per finding of the
// layout.
std::vector<std::string> Lines(const Scan& scan) {
  std::vector<std::string> lines;
  for (const migrations::PlanEntry& entry : scan.Entries) {
    std::string line = entry.Version + " " + entry.UpFile;
    // The down file is printed only when RollbackAvailable is set, so a case expecting two paths
    // fails if the layout pairs no rollback with the entry.
    if (entry.RollbackAvailable) line += " " + entry.DownFile;
    lines.push_back(line);
  }
  for (const check::Finding& finding : scan.Findings) {
    // Entry kinds are named by the finding's Name and the rest by Version, which for a duplicate
    // may be a whole file name such as 07_z.sql rather than a number.
    std::string line = std::string(check::KindName(finding.Kind)) + " " +
                       (check::IsEntryKind(finding.Kind) ? finding.Name : finding.Version);
    // With is joined by commas after a single prefix: {"7", "7_b.sql"} gives " with=7,7_b.sql",
    // and an empty list adds nothing.
    for (std::size_t i = 0; i < finding.With.size(); ++i) {
      line += (i == 0 ? " with=" : ",") + finding.With[i];
    }
    // Only the malformed cases expect a detail here; a finding without one ends at its subject or
    // its with list.
    if (!finding.Detail.empty()) line += ": " + finding.Detail;
    lines.push_back(line);
  }
  return lines;
}

TEST(SqlxLayoutTest, ReadsTheRunnersNames) {
  const struct {
    const char* name;
    Files files;
    // Expected lines use the Lines format: an entry's version is the integer (0001 prints as 1)
    // and its paths keep the m/ prefix, while findings name bare file names.
    std::vector<std::string> lines;
  } kCases[] = {
      {"simple and reversible scripts side by side, versions as integers",
       {{"m/0001_init.up.sql", "a"},
        {"m/0001_init.down.sql", ""},
        {"m/20240101120000_users.sql", "b"},
        {"m/3_x.sql", ""}},
       {"1 m/0001_init.up.sql m/0001_init.down.sql", "20240101120000 m/20240101120000_users.sql",
        "3 m/3_x.sql"}},
      {"a rollback belongs to the number, whatever its description",
       {{"m/5_add.up.sql", ""},
        {"m/0005_undo_add.down.sql", ""},
        {"m/6_plain.sql", ""},
        {"m/6_plain.down.sql", ""}},
       {"5 m/5_add.up.sql m/0005_undo_add.down.sql", "6 m/6_plain.sql m/6_plain.down.sql"}},
      {"the type is read after the first \"_\": 1_up.sql is a simple script",
       {{"m/1_up.sql", ""},
        {"m/2_.sql", ""},
        {"m/3_x.sql.sql", ""},
        {"m/+4_x.sql", ""},
        {"m/0_zero.sql", ""}},
       {"4 m/+4_x.sql", "0 m/0_zero.sql", "1 m/1_up.sql", "2 m/2_.sql", "3 m/3_x.sql.sql"}},
      {"skipped without a word: no \"_\", not .sql after it, directories",
       {{"m/1_a.sql", ""},
        {"m/README.md", ""},
        {"m/.gitkeep", ""},
        {"m/.DS_Store", ""},
        {"m/2_b.sql.bak", ""},
        {"m/notes.sql", ""},
        {"m/sub/3_c.sql", ""}},
       {"1 m/1_a.sql"}},
      {"skipped but named like a script: misnamed",
       {{"m/1_a.sql", ""},
        {"m/0002.sql", ""},
        {"m/0003-users.sql", ""},
        {"m/4_x.SQL", ""},
        {"m/5.up.sql", ""}},
       {"1 m/1_a.sql", "misnamed 0002.sql", "misnamed 0003-users.sql", "misnamed 4_x.SQL",
        "misnamed 5.up.sql"}},
      {"refused: no 64-bit integer before the first \"_\", below zero, not UTF-8",
       {{"m/1_a.sql", ""},
        {"m/V2__flyway.sql", ""},
        {"m/_x.sql", ""},
        {"m/.#3_lock.sql", ""},
        {"m/9223372036854775808_big.sql", ""},
        {"m/-4_below.sql", ""},
        {"m/5_latin1.sql", "caf\xe9"},
        {"m/9223372036854775807_max.sql", ""}},
       {"1 m/1_a.sql", "5 m/5_latin1.sql", "9223372036854775807 m/9223372036854775807_max.sql",
        "malformed -4_below.sql: its version is below zero, and sqlx takes versions above it",
        "malformed .#3_lock.sql: \".#3\" before the first \"_\" is no 64-bit integer, so sqlx "
        "refuses the directory",
        "malformed 5_latin1.sql: sqlx reads a script as UTF-8 text, and this one is not",
        "malformed 9223372036854775808_big.sql: \"9223372036854775808\" before the first \"_\" "
        "is no 64-bit integer, so sqlx refuses the directory",
        "malformed V2__flyway.sql: \"V2\" before the first \"_\" is no 64-bit integer, so sqlx "
        "refuses the directory",
        "malformed _x.sql: \"\" before the first \"_\" is no 64-bit integer, so sqlx refuses "
        "the directory"}},
      {"a rollback without its forward script",
       {{"m/1_a.sql", ""}, {"m/2_b.down.sql", ""}},
       {"1 m/1_a.sql", "orphan-rollback 2_b.down.sql"}},
      {"one number twice: the first by name is its script, the others named by file",
       {{"m/7_b.sql", ""}, {"m/0007_a.up.sql", ""}, {"m/7_c.down.sql", ""}, {"m/07_z.sql", ""}},
       {"7 m/0007_a.up.sql m/7_c.down.sql", "duplicate-version 7 with=07_z.sql,7_b.sql",
        "duplicate-version 07_z.sql with=7,7_b.sql", "duplicate-version 7_b.sql with=7,07_z.sql"}},
  };
  // Each case builds its own tree, so reads recorded in one case never leak into the next.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fakes::MemoryTree tree(c.files);
    Scan scan;
    // Read returns an error that tests false on success; ASSERT ends the whole test at the first
    // case whose read fails, because the lines of a failed scan would only add noise.
    ASSERT_FALSE(Sqlx().Read(tree, "m", &scan));
    std::vector<std::string> lines = Lines(scan);
    std::vector<std::string> expected = c.lines;
    // Lines gives no set order, so both sides are sorted before comparing.
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
    // Every path the tree was asked to read must lack .down.sql, which shows that rollbacks are
    // paired by name alone and their bytes are never read.
    for (const std::string& read : tree.reads()) {
      EXPECT_EQ(read.find(".down.sql"), std::string::npos) << read;
    }
  }
}

TEST(SqlxLayoutTest, FailsWhenNothingIsAMigration) {
  const struct {
    Files files;
    std::string dir;
    // In the first case only a rollback, a README and a name with no integer before its first "_"
    // are present, so nothing is taken, and with dir empty the message names migrations; the
    // second case expects " gone " to come out as gone.
    std::string message;
  } kCases[] = {
      {{{"migrations/README.md", ""},
        {"migrations/1_a.down.sql", ""},
        {"migrations/V1__x.sql", ""}},
       "",
       "no sqlx migrations found in migrations"},
      {{{"db/1_a.sql", ""}},
       " gone ",
       "read migrations directory gone: open gone: no such file or "
       "directory"},
  };
  for (const auto& c : kCases) {
    fakes::MemoryTree tree(c.files);
    Scan scan;
    EXPECT_EQ(Sqlx().Read(tree, c.dir, &scan).message(), c.message);
    // A failed read must leave no entries and no findings of names it had already skipped.
    EXPECT_TRUE(scan.Entries.empty());
    EXPECT_TRUE(scan.Findings.empty());
  }
}

TEST(SqlxLayoutTest, OrdersByTheIntegerAndNamesRemovedScriptsByIt) {
  std::vector<std::string> versions = {"10",     "9", "07_z.sql", "7", "0", "20240101120000",
                                       "7_b.sql"};
  // RunsBefore compares the keys Sqlx builds, so this sort shows run order rather than byte order.
  std::sort(versions.begin(), versions.end(), [](const std::string& a, const std::string& b) {
    return check::RunsBefore(Sqlx().Key(a), Sqlx().Key(b));
  });
  // Integers order by value (9 before 10), and the two file names whose number is 7 follow version
  // 7 itself, 07_z.sql before 7_b.sql.
  EXPECT_EQ(versions, (std::vector<std::string>{"0", "7", "07_z.sql", "7_b.sql", "9", "10",
                                                "20240101120000"}));
  EXPECT_EQ(Sqlx().Key("07_z.sql").Number, "7");
  // A name with no integer, and the negative -4, give keys marked Unnumbered instead of a number.
  EXPECT_TRUE(Sqlx().Key("init").Unnumbered);
  EXPECT_TRUE(Sqlx().Key("-4").Unnumbered);

  // An empty dir falls back to migrations, and a bare version becomes a glob over any description,
  // with .down.sql when a rollback is asked for.
  EXPECT_EQ(Sqlx().PathOf(host::PathStyle::kPosix, "", "7", false), "migrations/7_*.sql");
  EXPECT_EQ(Sqlx().PathOf(host::PathStyle::kPosix, "m", "7", true), "m/7_*.down.sql");
  // A version that is a whole file name keeps that name for the forward script, but its rollback
  // glob keeps only the digits as written, 07.
  EXPECT_EQ(Sqlx().PathOf(host::PathStyle::kPosix, "m", "07_z.sql", false), "m/07_z.sql");
  EXPECT_EQ(Sqlx().PathOf(host::PathStyle::kPosix, "m", "07_z.sql", true), "m/07_*.down.sql");
}

// The directory migrations of fake holding files (names below it).
void Load(fakes::FakeHost& fake, const Files& files) {
  // Files go under migrations/ and their bare names into one listing of that directory, so the
  // listing and the reads agree.
  std::vector<fakes::DirEntry> entries;
  for (const auto& [name, bytes] : files) {
    fake.fs.AddFile("migrations/" + name, bytes);
    entries.push_back({name});
  }
  fake.fs.AddListing("migrations", entries);
}

// The findings the check reports of the directory now against the
// baseline it printed of the directory then, and its exit status.
struct Verdict {
  // -1 matches no exit status a case expects, so a verdict that was never filled in cannot pass.
  int status = -1;
  std::string findings;
};

Verdict Verify(const Files& then, const Files& now) {
  fakes::FakeHost before;
  Load(before, then);
  // The first run must exit 0; its stdout is taken as the baseline, and its stderr is shown if it
  // fails.
  EXPECT_EQ(migration_plan_verify::Run({"v", "-layout", "sqlx", "-print-baseline"}, before.host), 0)
      << before.err.text;
  fakes::FakeHost after;
  Load(after, now);
  // The second host holds the baseline as base.json next to the new directory, and the run names
  // only the baseline.
  after.fs.AddFile("base.json", before.out.text);
  Verdict verdict;
  verdict.status = migration_plan_verify::Run({"v", "-baseline", "base.json"}, after.host);
  // Findings start at the first line that begins with "- ", and what comes before it is dropped;
  // with no such line findings stays empty, as in a passing case.
  const std::size_t at = after.out.text.find("\n- ");
  if (at != std::string::npos) verdict.findings = after.out.text.substr(at + 1);
  // Verification must write nothing to stderr, even when it reports findings and exits 3.
  EXPECT_EQ(after.err.text, "");
  return verdict;
}

TEST(SqlxLayoutTest, ComparesWithABaselineAsTheRunnerRecords) {
  const Files then = {
      {"0001_init.up.sql", "a"}, {"0001_init.down.sql", ""}, {"0003_users.sql", "c\n"}};
  // These are checksums as the findings print them: kC is the baseline's for 0003_users.sql, kB is
  // for the content b, and kCrlf is for the CRLF variant.
  const std::string kB = "3e23e8160039594a33894f6564e1b1348bbd7a0088d42c4acb73eeaed59c009d";
  const std::string kC = "a3a5e715f0cc574a73c3f9bebb6bc24f32ffd5b67b387244c2c909da779a1478";
  const std::string kCrlf = "ef1fac987a48a7c02176f7e1c2d0e5cbda826c9558290ba153c90ea16d5d5a96";
  const struct {
    const char* name;
    Files now;
    int status;
    std::string findings;
  } kCases[] = {
      {"a new description or zero padding is the same version",
       {{"1_initial.up.sql", "a"}, {"1_initial.down.sql", ""}, {"3_user_table.sql", "c\n"}},
       0,
       ""},
      {"an edited shipped script",
       {{"0001_init.up.sql", "a"}, {"0001_init.down.sql", ""}, {"0003_users.sql", "b"}},
       3,
       "- changed 3 checksum=" + kB + " baseline=" + kC + "\n"},
      {"a version after the last is added, one before it inserted",
       {{"0001_init.up.sql", "a"},
        {"0001_init.down.sql", ""},
        {"0002_late.sql", "b"},
        {"0003_users.sql", "c\n"},
        {"0004_next.sql", "b"}},
       3,
       "- inserted 2 checksum=" + kB + "\n- added 4 checksum=" + kB + "\n"},
      {"a second script of a shipped number",
       {{"0001_init.up.sql", "a"},
        {"0001_init.down.sql", ""},
        {"0003_users.sql", "c\n"},
        {"0003_x.sql", "b"}},
       3,
       "- duplicate-version 3 number=3 with=0003_x.sql\n"
       "- duplicate-version 0003_x.sql number=3 with=3\n"},
      {"line endings alone count, as the runner sums the exact bytes",
       {{"0001_init.up.sql", "a"}, {"0001_init.down.sql", ""}, {"0003_users.sql", "c\r\n"}},
       3,
       "- changed 3 checksum=" + kCrlf + " baseline=" + kC + "\n"},
      {"a rollback dropped, a script removed",
       {{"0001_init.up.sql", "a"}},
       3,
       "- rollback-removed 1\n- removed 3 baseline=" + kC + "\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Verdict verdict = Verify(then, c.now);
    // Every case with findings expects status 3, and the one without expects 0, where a new
    // description or dropped zero padding still names versions 1 and 3.
    EXPECT_EQ(verdict.status, c.status);
    EXPECT_EQ(verdict.findings, c.findings);
  }
}

}  // namespace
}  // namespace layouts
