/*
 * Checks the supabase layout the same way: Read over in-memory trees under s, Lines flattening
 * each scan into sorted strings, Key order and PathOf called directly, and the command run end to
 * end with a baseline printed on one fake host and verified on another. Here versions keep their
 * digits as written, so 001 and 1 are distinct and order as text. Lines also checks every
 * finding's Path and that no entry carries a rollback. A last test expects -require-rollback with
 * this layout to exit 2.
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

// A scan as lines, compared in no set order: "VERSION UPFILE" per entry,
// then "KIND SUBJECT[ with=OTHERS]" per finding of the layout.
std::vector<std::string> Lines(const Scan& scan) {
  std::vector<std::string> lines;
  for (const migrations::PlanEntry& entry : scan.Entries) {
    // This layout has no rollbacks, so an entry marked with one fails here, because the line below
    // never prints a down file.
    EXPECT_FALSE(entry.RollbackAvailable);
    lines.push_back(entry.Version + " " + entry.UpFile);
  }
  for (const check::Finding& finding : scan.Findings) {
    std::string line = std::string(check::KindName(finding.Kind)) + " " +
                       (check::IsEntryKind(finding.Kind) ? finding.Name : finding.Version);
    // number= appears only when it is set, as on duplicates, where it holds the digits shared by
    // all files of the version.
    if (!finding.Number.empty()) line += " number=" + finding.Number;
    for (std::size_t i = 0; i < finding.With.size(); ++i) {
      line += (i == 0 ? " with=" : ",") + finding.With[i];
    }
    // Entry findings lie at s/NAME; a duplicate named by bare digits points at its version's first
    // script, which in this test is 5_a.sql, and one named by a whole file name points at that
    // file.
    EXPECT_EQ(finding.Path, "s/" + (check::IsEntryKind(finding.Kind)
                                        ? finding.Name
                                        : (finding.Version.find('_') == std::string::npos
                                               ? finding.Version + "_a.sql"
                                               : finding.Version)));
    lines.push_back(line);
  }
  return lines;
}

TEST(SupabaseLayoutTest, ReadsTheRunnersNames) {
  const struct {
    const char* name;
    Files files;
    // 001 and 1 are two entries; 2_.sql, with an empty description, and 3_x.up.sql both count, the
    // latter as version 3.
    std::vector<std::string> lines;
  } kCases[] = {
      {"the leading digits as written are the version",
       {{"s/20240101000000_init.sql", "a"},
        {"s/001_a.sql", ""},
        {"s/1_a.sql", ""},
        {"s/2_.sql", ""},
        {"s/3_x.up.sql", ""}},
       {"001 s/001_a.sql", "1 s/1_a.sql", "20240101000000 s/20240101000000_init.sql", "2 s/2_.sql",
        "3 s/3_x.up.sql"}},
      {"directories are skipped, as are names that are no DIGITS_NAME.sql",
       {{"s/1_a.sql", ""}, {"s/.gitkeep", ""}, {"s/README.md", ""}, {"s/sub/2_b.sql", ""}},
       {"1 s/1_a.sql"}},
      {"skipped with a warning and named like a script: misnamed",
       {{"s/1_a.sql", ""},
        {"s/2-b.sql", ""},
        {"s/3_c.SQL", ""},
        {"s/seed.sql", ""},
        {"s/4.sql", ""},
        {"s/5_e.sql.bak", ""},
        {"s/_6.sql", ""},
        {"s/v7_g.sql", ""}},
       {"1 s/1_a.sql", "misnamed 2-b.sql", "misnamed 3_c.SQL", "misnamed 4.sql",
        "misnamed 5_e.sql.bak", "misnamed _6.sql", "misnamed seed.sql", "misnamed v7_g.sql"}},
      {"an old initial schema is skipped only as the directory's first entry",
       {{"s/20211001000000_init.sql", ""}, {"s/20211002000000_init.sql", ""}},
       {"20211002000000 s/20211002000000_init.sql", "misnamed 20211001000000_init.sql"}},
      {"a later initial schema, or one after another entry, is a migration",
       {{"s/.gitkeep", ""}, {"s/20211001000000_init.sql", ""}, {"s/20211209000000_init.sql", ""}},
       {"20211001000000 s/20211001000000_init.sql", "20211209000000 s/20211209000000_init.sql"}},
      {"one version twice: the first by name is its script, every one a duplicate",
       {{"s/5_a.sql", ""}, {"s/5_b.sql", ""}, {"s/5_c.sql", ""}, {"s/6_a.sql", ""}},
       {"5 s/5_a.sql", "6 s/6_a.sql", "duplicate-version 5 number=5 with=5_b.sql,5_c.sql",
        "duplicate-version 5_b.sql number=5 with=5,5_c.sql",
        "duplicate-version 5_c.sql number=5 with=5,5_b.sql"}},
  };
  // Each case gets its own tree, and both line lists are sorted because Lines sets no order.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fakes::MemoryTree tree(c.files);
    Scan scan;
    // ASSERT ends the test at the first case whose read fails.
    ASSERT_FALSE(Supabase().Read(tree, "s", &scan));
    std::vector<std::string> lines = Lines(scan);
    std::vector<std::string> expected = c.lines;
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
  }
}

TEST(SupabaseLayoutTest, FailsWhenNothingIsAMigration) {
  const struct {
    Files files;
    std::string dir;
    std::string message;
  } kCases[] = {
      {{{"supabase/migrations/.gitkeep", ""}, {"supabase/migrations/V1__x.sql", ""}},
       "",
       "no Supabase migrations found in supabase/migrations"},
      {{{"db/1_a.sql", ""}},
       "gone",
       "read migrations directory gone: open gone: no such file or "
       "directory"},
  };
  // The first case leaves dir empty, so the message names the default supabase/migrations, and
  // V1__x.sql there is not taken because it starts with no digit.
  for (const auto& c : kCases) {
    fakes::MemoryTree tree(c.files);
    Scan scan;
    EXPECT_EQ(Supabase().Read(tree, c.dir, &scan).message(), c.message);
    // A failed read must leave the scan empty, dropping the misnamed finding it had already made
    // for V1__x.sql.
    EXPECT_TRUE(scan.Entries.empty());
    EXPECT_TRUE(scan.Findings.empty());
  }
}

TEST(SupabaseLayoutTest, OrdersVersionsAsTextAndHasNoRollbacks) {
  std::vector<std::string> versions = {"9", "10", "001", "1", "20240101000000", "5_b.sql", "5"};
  std::sort(versions.begin(), versions.end(), [](const std::string& a, const std::string& b) {
    // Keys hold the version as a script name, so RunsBefore orders them as text.
    return check::RunsBefore(Supabase().Key(a), Supabase().Key(b));
  });
  // Text order puts 10 before 20240101000000 before 5, and 5_b.sql right after 5.
  EXPECT_EQ(versions,
            (std::vector<std::string>{"001", "1", "10", "20240101000000", "5", "5_b.sql", "9"}));
  EXPECT_FALSE(Supabase().HasRollbacks());
  // An empty dir falls back to supabase/migrations, and a bare version becomes a glob over any
  // description.
  EXPECT_EQ(Supabase().PathOf(host::PathStyle::kPosix, "", "5", false),
            "supabase/migrations/5_*.sql");
  EXPECT_EQ(Supabase().PathOf(host::PathStyle::kPosix, "s", "5_b.sql", false), "s/5_b.sql");
}

// Files go under supabase/migrations/ and their bare names into one listing of it, so the listing
// and the reads agree.
void Load(fakes::FakeHost& fake, const Files& files) {
  std::vector<fakes::DirEntry> entries;
  for (const auto& [name, bytes] : files) {
    fake.fs.AddFile("supabase/migrations/" + name, bytes);
    entries.push_back({name});
  }
  fake.fs.AddListing("supabase/migrations", entries);
}

struct Verdict {
  // -1 matches no exit status a case expects, so an unset verdict cannot pass.
  int status = -1;
  std::string findings;
};

// The check of the directory now against the baseline it printed of the
// directory then.
Verdict Verify(const Files& then, const Files& now) {
  fakes::FakeHost before;
  Load(before, then);
  // The first run must exit 0, and its stdout becomes base.json on the second host.
  EXPECT_EQ(
      migration_plan_verify::Run({"v", "-layout", "supabase", "-print-baseline"}, before.host), 0)
      << before.err.text;
  fakes::FakeHost after;
  Load(after, now);
  after.fs.AddFile("base.json", before.out.text);
  Verdict verdict;
  verdict.status = migration_plan_verify::Run({"v", "-baseline", "base.json"}, after.host);
  // Findings start at the first line that begins with "- "; with none, findings stays empty.
  const std::size_t at = after.out.text.find("\n- ");
  if (at != std::string::npos) verdict.findings = after.out.text.substr(at + 1);
  // Verification must write nothing to stderr, even when it exits 3.
  EXPECT_EQ(after.err.text, "");
  return verdict;
}

TEST(SupabaseLayoutTest, ComparesWithABaselineAsTheRunnerRecords) {
  const Files then = {{"20240101000000_init.sql", "a"}, {"20240103000000_users.sql", "c"}};
  // kC is the baseline's checksum for 20240103000000_users.sql with content c, and kB is the
  // checksum reported for content b.
  const std::string kB = "3e23e8160039594a33894f6564e1b1348bbd7a0088d42c4acb73eeaed59c009d";
  const std::string kC = "2e7d2c03a9507ae265ecf5b5356885a53393a2029d241394997265a1a25aefc6";
  const struct {
    const char* name;
    Files now;
    int status;
    std::string findings;
  } kCases[] = {
      {"a renamed migration is the same version",
       {{"20240101000000_initial.sql", "a"}, {"20240103000000_users.sql", "c"}},
       0,
       ""},
      {"an edited shipped script, though the runner never notices",
       {{"20240101000000_init.sql", "a"}, {"20240103000000_users.sql", "b"}},
       3,
       "- changed 20240103000000 checksum=" + kB + " baseline=" + kC + "\n"},
      {"a version after the last is added, one before it inserted",
       {{"20240101000000_init.sql", "a"},
        {"20240102000000_late.sql", "b"},
        {"20240103000000_users.sql", "c"},
        {"20240104000000_next.sql", "b"}},
       3,
       "- inserted 20240102000000 checksum=" + kB + "\n- added 20240104000000 checksum=" + kB +
           "\n"},
      {"a second script of a shipped version",
       {{"20240101000000_init.sql", "a"},
        {"20240103000000_users.sql", "c"},
        {"20240103000000_x.sql", "b"}},
       3,
       "- duplicate-version 20240103000000 number=20240103000000 with=20240103000000_x.sql\n"
       "- duplicate-version 20240103000000_x.sql number=20240103000000 with=20240103000000\n"},
      {"a new script of that version sorts first: the shipped version reads changed",
       {{"20240101000000_init.sql", "a"},
        {"20240103000000_users.sql", "c"},
        {"20240103000000_a.sql", "b"}},
       3,
       "- changed 20240103000000 checksum=" + kB + " baseline=" + kC +
           "\n"
           "- duplicate-version 20240103000000 number=20240103000000 "
           "with=20240103000000_users.sql\n"
           "- duplicate-version 20240103000000_users.sql number=20240103000000 "
           "with=20240103000000\n"},
      {"leading zeros tell versions apart",
       {{"020240101000000_init.sql", "a"}, {"20240103000000_users.sql", "c"}},
       3,
       "- renamed 020240101000000 with=20240101000000 checksum=ca978112ca1bbdcafac231b39a23dc4da786e"
       "ff8147c4e72b9807785afee48bb\n"},
  };
  // In the case where a new file sorts first, 20240103000000_a.sql becomes the version's script,
  // so its bytes b are compared with the baseline's c; 020240101000000 is a new version text,
  // reported as renamed from 20240101000000.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Any case with findings expects status 3, and the renamed-only case expects 0.
    const Verdict verdict = Verify(then, c.now);
    EXPECT_EQ(verdict.status, c.status);
    EXPECT_EQ(verdict.findings, c.findings);
  }
}

TEST(SupabaseLayoutTest, RequireRollbackIsAMalformedCommandLine) {
  // Rollbacks cannot be required of a layout without them, so the run must end with status 2
  // before any findings are reported.
  fakes::FakeHost fake;
  Load(fake, {{"1_a.sql", ""}});
  EXPECT_EQ(
      migration_plan_verify::Run({"v", "-layout", "supabase", "-require-rollback"}, fake.host), 2);
}

}  // namespace
}  // namespace layouts
