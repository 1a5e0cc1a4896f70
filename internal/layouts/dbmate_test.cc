/*
 * Tests the dbmate layout: which files Read takes from a migrations directory and which it
 * reports, how it reads the migrate:up and migrate:down directives, how Key orders versions for
 * Compare, and the migration-plan-verify command end to end. EntryLines and FindingLines flatten a
 * scan into strings, so each case compares one vector. MemoryTree backs the direct Read calls and
 * records which files were read. FakeHost backs Run and captures standard output and standard
 * error.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cmd/migration-plan-verify/run.h"
#include "internal/check/compare.h"
#include "internal/layouts/layout.h"
#include "internal/platform/fakes/fake_host.h"
#include "internal/platform/fakes/memory_tree.h"

namespace layouts {
namespace {

// One line per entry in scan order: the version, plus " rollback" when RollbackAvailable is set.
// An expected vector therefore checks order and rollbacks together.
std::vector<std::string> EntryLines(const Scan& scan) {
  std::vector<std::string> lines;
  for (const migrations::PlanEntry& entry : scan.Entries) {
    lines.push_back(entry.Version + (entry.RollbackAvailable ? " rollback" : ""));
  }
  return lines;
}

// "KIND NAME-OR-VERSION [number=N] [with=V]...: DETAIL".
std::vector<std::string> FindingLines(const std::vector<check::Finding>& findings) {
  std::vector<std::string> lines;
  for (const check::Finding& finding : findings) {
    // The subject is the finding's Name, falling back to its Version when Name is empty.
    std::string line = std::string(check::KindName(finding.Kind)) + " " +
                       (finding.Name.empty() ? finding.Version : finding.Name);
    if (!finding.Number.empty()) line += " number=" + finding.Number;
    for (const std::string& with : finding.With) line += " with=" + with;
    if (!finding.Detail.empty()) line += ": " + finding.Detail;
    lines.push_back(line);
  }
  return lines;
}

// One statement in each block, so a file of this text is taken as an entry with a rollback.
constexpr const char* kBoth =
    "-- migrate:up\ncreate table t (id int);\n-- migrate:down\ndrop table t;\n";

// Which files dbmate takes, their versions as text, its duplicates and
// what it passes over.
TEST(DbmateLayoutTest, NamesVersionsAndDuplicates) {
  // The tree mixes three kinds of name. Some are taken as versions (1_c, 006abc, 005_e.up). Some
  // are reported as misnamed (a leading space or dot, an upper-case .SQL, no digits). Some are
  // passed over without a finding: .sql.bak, README.md, a directory named 011_dir.sql, and a file
  // in a subdirectory.
  fakes::MemoryTree tree({
      {"db/migrations/001_a.sql", kBoth},
      {"db/migrations/001_b.sql", kBoth},
      {"db/migrations/1_c.sql", "-- migrate:up\nselect 1;\n-- migrate:down\n"},
      {"db/migrations/002.sql", kBoth},
      {"db/migrations/006abc.sql", kBoth},
      {"db/migrations/005_e.up.sql", kBoth},
      {"db/migrations/x.sql", kBoth},
      {"db/migrations/003_c.SQL", kBoth},
      {"db/migrations/.009_hidden.sql", kBoth},
      {"db/migrations/ 007_space.sql", kBoth},
      {"db/migrations/004_d.sql.bak", kBoth},
      {"db/migrations/README.md", ""},
      {"db/migrations/011_dir.sql/x", ""},
      {"db/migrations/sub/012_nested.sql", kBoth},
  });
  Scan scan;
  // Read returns a false error on success. ASSERT stops the test there, since the checks below
  // index into scan.
  ASSERT_FALSE(Dbmate().Read(tree, "", &scan));
  // Entries follow the byte order of the version text, so "1" comes after "006" because '0' < '1'.
  // Only one 001 entry stands for both 001 files. 1_c has an empty down block, so it has no
  // rollback.
  EXPECT_EQ(EntryLines(scan), (std::vector<std::string>{"001 rollback", "002 rollback",
                                                        "005 rollback", "006 rollback", "1"}));
  // Misnamed findings are listed in byte order of their names: space, then '.', then digits, then
  // 'x'. Then come two duplicate-version findings, one per file, each naming the other under with.
  EXPECT_EQ(FindingLines(scan.Findings),
            (std::vector<std::string>{"misnamed  007_space.sql", "misnamed .009_hidden.sql",
                                      "misnamed 003_c.SQL", "misnamed x.sql",
                                      "duplicate-version 001_a number=001 with=001_b",
                                      "duplicate-version 001_b number=001 with=001_a"}));
  // The version is that of the file dbmate runs first; recording the
  // second fails.
  EXPECT_EQ(scan.Entries[0].UpFile, "db/migrations/001_a.sql");
  // 001_a holds both blocks, so one file is both the up file and the down file.
  EXPECT_EQ(scan.Entries[0].DownFile, "db/migrations/001_a.sql");
  EXPECT_EQ(scan.Entries[4].UpFile, "db/migrations/1_c.sql");
  // The entry is kept even though its down block holds no statement; only DownFile stays empty.
  EXPECT_EQ(scan.Entries[4].DownFile, "");
  // The finding for 001_b points at the file whose version dbmate would fail to record.
  EXPECT_EQ(scan.Findings[5].Path, "db/migrations/001_b.sql");
  // Six reads, one per file taken as a candidate: 001_a, 001_b, 1_c, 002, 006abc and 005_e.up.
  // Misnamed and passed-over files are never read.
  EXPECT_EQ(tree.reads().size(), 6u);
  // For dbmate, PathOf gives the directory rather than a file, and an empty dir falls back to
  // db/migrations.
  EXPECT_EQ(Dbmate().PathOf(host::PathStyle::kPosix, "", "001", true), "db/migrations");
}

// What dbmate makes of a file's directives (the reason it refuses the
// file; empty: it takes it), and whether the down block holds a statement.
TEST(DbmateLayoutTest, Directives) {
  // Each case pairs a file's text with the Detail of the first finding Read reports and the
  // expected RollbackAvailable.
  const struct {
    const char* name;
    const char* text;
    const char* error;
    bool rollback;
  } kCases[] = {
      {"up and down", kBoth, "", true},
      {"no space, tabs, options, CRLF",
       "--migrate:up transaction:false\r\nselect 1;\r\n--\tmigrate:down   \r\nselect 2;\r\n", "",
       true},
      {"comments and blank lines before up",
       "-- note\n\n  -- indented note\n-- migrate:up\n"
       "select 1;\n-- migrate:down\n",
       "", false},
      {"a down line before up is a comment",
       "-- migrate:down\n-- migrate:up\nselect 1;\n-- migrate:down\n-- nothing\n", "", false},
      {"a down marker after SQL on a line is no directive",
       "-- migrate:up\nselect 1; -- migrate:down\n-- migrate:down\n", "", false},
      {"down at the end without a newline", "-- migrate:up\nselect 1;\n-- migrate:down", "", false},
      {"an empty file", "", "it has no -- migrate:up line", false},
      {"only down", "-- migrate:down\ndrop table t;\n", "it has no -- migrate:up line", false},
      {"an indented up", "  -- migrate:up\nselect 1;\n-- migrate:down\n",
       "it has no -- migrate:up line", false},
      {"upper case", "-- MIGRATE:UP\nselect 1;\n-- migrate:down\n", "it has no -- migrate:up line",
       false},
      {"a space after the colon", "-- migrate: up\n-- migrate:down\n",
       "it has no -- migrate:up line", false},
      {"upx", "-- migrate:upx\n-- migrate:down\n", "it has no -- migrate:up line", false},
      {"three dashes", "--- migrate:up\n-- migrate:down\n", "it has no -- migrate:up line", false},
      {"a byte order mark", "\xEF\xBB\xBF-- migrate:up\n-- migrate:down\n",
       "it has no -- migrate:up line", false},
      {"a statement before up", "create table t (id int);\n-- migrate:up\n-- migrate:down\n",
       "line 1 is a statement before the -- migrate:up line", false},
      {"a block comment before up", "\n/* note */\n-- migrate:up\n-- migrate:down\n",
       "line 2 is a statement before the -- migrate:up line", false},
      {"the down block first",
       "-- migrate:down\ndrop table t;\n-- migrate:up\ncreate table t (id int);\n",
       "line 2 is a statement before the -- migrate:up line", false},
      {"no down", "-- migrate:up\nselect 1;\n",
       "the -- migrate:up line at line 1 has no -- migrate:down line after it", false},
      {"two downs", "-- migrate:up\n-- migrate:down\nselect 1;\n-- migrate:down\n",
       "line 4 is a second -- migrate:down line", false},
      {"two ups, one down", "-- migrate:up\n-- migrate:up\n-- migrate:down\n",
       "the -- migrate:up line at line 1 has no -- migrate:down line after it", false},
      {"two blocks",
       "-- migrate:up\nselect 1;\n-- migrate:down\n-- migrate:up\nselect 2;\n"
       "-- migrate:down\n",
       "line 4 is a second -- migrate:up line, and dbmate records a version once", false},
  };
  for (const auto& c : kCases) {
    fakes::MemoryTree tree(std::map<std::string, std::string>{{"m/1_a.sql", c.text}});
    Scan scan;
    ASSERT_FALSE(Dbmate().Read(tree, "m", &scan)) << c.name;
    ASSERT_EQ(scan.Entries.size(), 1u) << c.name;
    EXPECT_EQ(scan.Entries[0].RollbackAvailable, c.rollback) << c.name;
    // Only the first finding is checked. No findings means the file was accepted, which matches an
    // expected empty string.
    const std::string error = scan.Findings.empty() ? "" : scan.Findings[0].Detail;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

// Builds an entry whose up file path follows from the version. The Compare cases differ only in
// version and checksum.
migrations::PlanEntry Entry(const std::string& version, const std::string& checksum) {
  migrations::PlanEntry entry;
  entry.Version = version;
  entry.UpFile = "db/migrations/" + version + "_x.sql";
  entry.Checksum = checksum;
  return entry;
}

// dbmate runs files in the byte order of their names: 10_b before 9_a,
// 0012_h before 001_a; a new version ordered before the last shipped one
// is inserted.
TEST(DbmateLayoutTest, OrderOfNames) {
  // Pairs in which first runs before second. For example, "10" precedes "9" because '1' < '9', and
  // "001" precedes "01" because the second byte '0' < '1'.
  const struct {
    const char* first;
    const char* second;
  } kBefore[] = {{"10", "9"}, {"0012", "001"}, {"001", "01"}, {"1", "2"}, {"0012_h", "001"}};
  for (const auto& c : kBefore) {
    // Each pair is checked both ways, so the keys must give a strict order rather than a tie.
    EXPECT_TRUE(check::RunsBefore(Dbmate().Key(c.first), Dbmate().Key(c.second))) << c.first;
    EXPECT_FALSE(check::RunsBefore(Dbmate().Key(c.second), Dbmate().Key(c.first))) << c.first;
  }

  check::Baseline baseline;
  // Two shipped versions. Checksums are compared as text, so short strings such as "1" and "3" are
  // enough to tell an edit apart.
  baseline.Entries = {{"20240101000000", "1", false, 2}, {"20240301000000", "3", false, 3}};
  const struct {
    const char* name;
    std::vector<migrations::PlanEntry> plan;
    std::vector<std::string> findings;
  } kCases[] = {
      {"a timestamp between is inserted, a later one added",
       {Entry("20240101000000", "1"), Entry("20240201000000", "2"), Entry("20240301000000", "3"),
        Entry("20240401000000", "4")},
       {"inserted 20240201000000", "added 20240401000000"}},
      {"an edited file is changed",
       {Entry("20240101000000", "1"), Entry("20240301000000", "X")},
       {"changed 20240301000000"}},
      {"leading zeros make another version",
       {Entry("020240101000000", "1"), Entry("20240301000000", "3")},
       {"inserted 020240101000000", "removed 20240101000000"}},
  };
  for (const auto& c : kCases) {
    std::vector<check::Finding> findings;
    // Compare returns a false error and appends to findings. The expected lists show the findings
    // in version order.
    ASSERT_FALSE(check::Compare(baseline, c.plan, "db/migrations", Dbmate(), &findings)) << c.name;
    EXPECT_EQ(FindingLines(findings), c.findings) << c.name;
  }
}

// The command end to end: the baseline it prints, read back after a
// change, with reads handed out a few bytes at a time.
TEST(DbmateLayoutTest, EndToEnd) {
  // The listing and the file contents are registered separately on the fake file system.
  fakes::FakeHost fake;
  fake.fs.AddListing("db/migrations",
                     {{"20240101000000_users.sql", false}, {"20240301000000_orders.sql", false}});
  fake.fs.AddFile("db/migrations/20240101000000_users.sql", kBoth);
  fake.fs.AddFile("db/migrations/20240301000000_orders.sql",
                  "-- migrate:up\nselect 1;\n-- migrate:down\n");
  // Reads hand back five bytes at a time, so the reader must keep reading until the end of each
  // file.
  fake.fs.SetReadChunk(5);
  // With -print-baseline, Run exits 0 and the baseline text goes to standard output.
  ASSERT_EQ(migration_plan_verify::Run({"v", "-layout", "dbmate", "-print-baseline"}, fake.host),
            0);
  const std::string baseline = fake.out.text;
  EXPECT_NE(baseline.find("\"version\": \"20240101000000\""), std::string::npos) << baseline;
  // The printed baseline goes back in as baseline.json. The listing is then replaced by one that
  // adds a version between the two shipped ones.
  fake.fs.AddFile("baseline.json", baseline);
  fake.fs.AddListing("db/migrations", {{"20240101000000_users.sql", false},
                                       {"20240301000000_orders.sql", false},
                                       {"20240201000000_between.sql", false}});
  fake.fs.AddFile("db/migrations/20240201000000_between.sql",
                  "-- migrate:up\nselect 2;\n-- migrate:down\n");
  fake.out.text.clear();
  // Exit status 3 comes with the inserted finding. 20240201000000 runs before the last shipped
  // version, 20240301000000.
  EXPECT_EQ(migration_plan_verify::Run({"v", "-layout", "dbmate", "-baseline", "baseline.json"},
                                       fake.host),
            3);
  EXPECT_NE(fake.out.text.find("- inserted 20240201000000 "), std::string::npos) << fake.out.text;
  // Findings go to standard output; standard error stays empty.
  EXPECT_EQ(fake.err.text, "");
}

// A goose tree and a dbmate tree both hold NUMBER_name.sql files: the
// default layout, finding no .up.sql script, names the layout that takes
// them without refusing them.
TEST(DbmateLayoutTest, TheDefaultLayoutSuggestsItOrGoose) {
  // Without -layout, Run uses the default layout, which looks for .up.sql files. Both trees fail
  // with status 1, and the error names the layout whose directives the files carry.
  const struct {
    const char* text;
    const char* suggested;
  } kCases[] = {
      {"-- migrate:up\nselect 1;\n-- migrate:down\n", "dbmate"},
      {"-- +goose Up\nselect 1;\n-- +goose Down\n", "goose"},
  };
  for (const auto& c : kCases) {
    fakes::FakeHost fake;
    fake.fs.AddListing("m", {{"001_a.sql", false}, {"002_b.sql", false}});
    fake.fs.AddFile("m/001_a.sql", c.text);
    fake.fs.AddFile("m/002_b.sql", c.text);
    EXPECT_EQ(migration_plan_verify::Run({"v", "-dir", "m"}, fake.host), 1);
    EXPECT_EQ(fake.err.text,
              "migration plan error: no .up.sql migrations found in m; it reads as "
              "-layout " +
                  std::string(c.suggested) + "\n");
  }
}

TEST(DbmateLayoutTest, Errors) {
  fakes::MemoryTree tree({{"db/migrations/README.md", ""}, {"db/migrations/x.sql", ""}});
  Scan scan;
  // A dir of " " resolves to db/migrations. Neither README.md nor x.sql counts as a dbmate
  // migration, so the error names that directory.
  EXPECT_EQ(Dbmate().Read(tree, " ", &scan).message(),
            "no dbmate migrations found in db/migrations");
  // A missing directory's listing error is wrapped with the directory's name.
  EXPECT_EQ(Dbmate().Read(tree, "gone", &scan).message(),
            "read migrations directory gone: open gone: no such file or directory");
}

}  // namespace
}  // namespace layouts
