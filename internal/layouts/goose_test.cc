/*
 * Tests which files in a directory the goose layout's Read turns into versions, into findings, or
 * into nothing. It also tests what the annotation parser accepts in a .sql file, how keys order
 * versions against a shipped baseline, and the command run with -print-baseline and then
 * -baseline. Trees are held in memory, and the command runs on a fake host. EntryLines and
 * FindingLines flatten scans and findings into strings, so each case compares one vector of lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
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

// "VERSION" or "VERSION rollback" for each entry, in name order.
std::vector<std::string> EntryLines(const Scan& scan) {
  std::vector<std::string> lines;
  for (const migrations::PlanEntry& entry : scan.Entries) {
    lines.push_back(entry.Version + (entry.RollbackAvailable ? " rollback" : ""));
  }
  return lines;
}

// "KIND NAME: DETAIL" for each of the layout's findings.
std::vector<std::string> FindingLines(const std::vector<check::Finding>& findings) {
  std::vector<std::string> lines;
  for (const check::Finding& finding : findings) {
    // A finding that names no file shows its version instead; the findings from check::Compare
    // below are of this kind.
    std::string line = std::string(check::KindName(finding.Kind)) + " " +
                       (finding.Name.empty() ? finding.Version : finding.Name);
    for (const std::string& with : finding.With) line += " with=" + with;
    if (!finding.Detail.empty()) line += ": " + finding.Detail;
    lines.push_back(line);
  }
  return lines;
}

// Each direction holds one statement ending in a semicolon, so a .sql file with this text parses
// cleanly and has a rollback.
constexpr const char* kBoth =
    "-- +goose Up\ncreate table t (id int);\n-- +goose Down\ndrop table t;\n";

// Which files are goose migrations, their versions and rollbacks, and what
// goose refuses or passes over.
TEST(GooseLayoutTest, NamesVersionsAndRollbacks) {
  // The files come in name order, so 0008_again.go comes before 8_x.sql and keeps version 8. Nine
  // files yield a number and are read; +7 parses as 7. The 0, -3, twenty-digit, v10 and schema
  // files are malformed, and 11_upper.SQL is misnamed. embed.go, the _test.go file, README.md and
  // the sub directory give nothing.
  fakes::MemoryTree tree({
      {"m/00001_init.sql", kBoth},
      {"m/00002_up_only.sql", "-- +goose Up\ncreate table u (id int);\n"},
      {"m/00003_empty_down.sql", "-- +goose Up\nselect 1;\n-- +goose Down\n-- nothing to undo\n"},
      {"m/4_seed.go", "func init() { goose.AddMigrationContext(up4, down4) }\n"},
      {"m/5_fill.go", "func init() {\n\tgoose.AddMigration(up5, nil)\n}\n"},
      {"m/6_named.go",
       "goose.AddNamedMigration(\"6_named.go\", up6, func(tx *sql.Tx) error {\n"
       "  return nil\n})\n"},
      {"m/+7_plus.sql", kBoth},
      {"m/8_x.sql", kBoth},
      {"m/0008_again.go", "goose.AddMigrationNoTx(up8, nil)\n"},
      {"m/embed.go", "package migrations\n"},
      {"m/9_seed_test.go", "package migrations\n"},
      {"m/schema.sql", kBoth},
      {"m/0_zero.sql", kBoth},
      {"m/-3_negative.sql", kBoth},
      {"m/v10_prefixed.sql", kBoth},
      {"m/99999999999999999999_big.sql", kBoth},
      {"m/11_upper.SQL", kBoth},
      {"m/README.md", "# notes\n"},
      {"m/sub/12_nested.sql", kBoth},
  });
  Scan scan;
  ASSERT_FALSE(Goose().Read(tree, "m", &scan));
  // In goose's order.
  std::sort(scan.Entries.begin(), scan.Entries.end(),
            [](const migrations::PlanEntry& a, const migrations::PlanEntry& b) {
              // Read leaves entries in listing order, where +7_plus.sql comes first. Comparing the
              // keys puts them in number order, so 7 lands after 6.
              return check::RunsBefore(Goose().Key(a.Version), Goose().Key(b.Version));
            });
  // 4 and 6 pass a non-nil down function. 5 and the kept 8 pass nil. The Down section of 3 holds
  // only a comment, so 3 has no rollback either.
  EXPECT_EQ(EntryLines(scan), (std::vector<std::string>{"1 rollback", "2", "3", "4 rollback", "5",
                                                        "6 rollback", "7 rollback", "8"}));
  // Findings about single files follow listing order. The two duplicate-version findings come
  // last, each naming the other file, and 8_x is shown without its .sql.
  EXPECT_EQ(
      FindingLines(scan.Findings),
      (std::vector<std::string>{
          "malformed -3_negative.sql: goose reads no version: the number is below 1",
          "malformed 0_zero.sql: goose reads no version: the number is below 1",
          "misnamed 11_upper.SQL",
          "malformed 99999999999999999999_big.sql: goose reads no version: the number does "
          "not fit 64 bits",
          "malformed schema.sql: goose reads no version: the name has no \"_\" after its "
          "number",
          "malformed v10_prefixed.sql: goose reads no version: the text before the first "
          "\"_\" is not a number",
          "duplicate-version 0008_again.go with=8_x", "duplicate-version 8_x with=0008_again.go"}));
  EXPECT_EQ(scan.Entries[0].UpFile, "m/00001_init.sql");
  EXPECT_EQ(scan.Entries[0].DownFile, "m/00001_init.sql");
  EXPECT_EQ(scan.Entries[1].DownFile, "");
  EXPECT_EQ(scan.Entries[7].UpFile, "m/0008_again.go");
  EXPECT_EQ(scan.Findings[2].Path, "m/11_upper.SQL");
  // Finding 7 is about 8_x.sql, the file dropped in favour of 0008_again.go, and it carries the
  // number the two files share.
  EXPECT_EQ(scan.Findings[7].Number, "8");
  EXPECT_EQ(scan.Findings[7].Path, "m/8_x.sql");
  // Each migration is read once; nothing else is read.
  EXPECT_EQ(tree.reads().size(), 9u);

  // A version is its number, and so is a file name's key.
  EXPECT_EQ(Goose().Key("8").Script, "8");
  // The key takes the digits before the first underscore and drops leading zeros. schema has no
  // number, so its key is marked Unnumbered.
  EXPECT_EQ(Goose().Key("0008_again.go").Script, "8");
  EXPECT_EQ(Goose().Key("0008_again.go").Number, "8");
  EXPECT_TRUE(Goose().Key("schema").Unnumbered);
  // PathOf ignores the version and returns the trimmed directory.
  EXPECT_EQ(Goose().PathOf(host::PathStyle::kPosix, " m ", "8", false), "m");
}

// What goose's parser makes of a file's annotations: the reason it
// refuses the file (empty: it takes it), and whether Down holds a
// statement.
TEST(GooseLayoutTest, Annotations) {
  // Each case is the whole text of migrations/1_a.sql. error is the detail of the first finding.
  // rollback is whether a Down statement was stored, even one stored before the error: in the two
  // Down annotations case, select 1; follows the first Down.
  const struct {
    const char* name;
    const char* text;
    const char* error;
    bool rollback;
  } kCases[] = {
      {"up and down", kBoth, "", true},
      {"no space, any case, CRLF",
       "--+goose up\r\nselect 1;\r\n----  +goose   DOWN  \r\nselect 2;\r\n", "", true},
      {"comments and blank lines before Up", "-- a note\n\n   \n-- +goose Up\nselect 1;\n", "",
       false},
      {"statements between StatementBegin and StatementEnd",
       "-- +goose Up\n-- +goose StatementBegin\ncreate function f() as $$ begin; end $$\n"
       "-- +goose StatementEnd\n-- +goose Down\n-- +goose StatementBegin\ndrop function f;\n"
       "-- +goose StatementEnd\n",
       "", true},
      {"NO TRANSACTION and ENVSUB anywhere",
       "-- +goose NO TRANSACTION\n-- +goose Up\n-- +goose ENVSUB ON\nselect '${X}';\n"
       "-- +goose envsub off\n-- +goose Down\n",
       "", false},
      {"a comment after the semicolon", "-- +goose Up\nselect 1; -- done\n", "", false},
      {"an empty file", "", "it has no -- +goose Up annotation", false},
      {"no annotation at all", "\ncreate table t (id int);\n",
       "it has no -- +goose Up annotation, and line 2 holds SQL", false},
      {"only Down", "-- +goose Down\nselect 1;\n", "line 1 is a Down annotation before the Up one",
       false},
      {"SQL before Up", "select 1;\n-- +goose Up\nselect 2;\n",
       "line 1 holds SQL before the -- +goose Up annotation", false},
      {"a block comment before Up", "/* note */\n-- +goose Up\nselect 2;\n",
       "line 1 holds SQL before the -- +goose Up annotation", false},
      {"an indented annotation", "-- +goose Up\nselect 1;\n  -- +goose Down\n",
       "line 3 is an indented annotation", false},
      {"a note after the annotation", "-- +goose Up -- first\nselect 1;\n",
       "line 1 is an unknown +goose annotation", false},
      {"a comment naming +goose", "-- +goose Up\n-- see +goose docs\nselect 1;\n",
       "line 2 is an unknown +goose annotation", false},
      {"two +goose", "-- +goose Up +goose Down\n", "line 1 holds more than one +goose annotation",
       false},
      {"an empty annotation", "-- +goose\n", "line 1 is an empty +goose annotation", false},
      {"two Up annotations", "-- +goose Up\nselect 1;\n-- +goose Down\n-- +goose Up\n",
       "line 4 is a second Up annotation", false},
      {"two Down annotations", "-- +goose Up\n-- +goose Down\nselect 1;\n-- +goose Down\n",
       "line 4 is a Down annotation out of place", true},
      {"Up without its semicolon", "-- +goose Up\ncreate table t (id int)\n-- +goose Down\n",
       "the Up section ends inside a statement: a semicolon is missing", false},
      {"Up without its semicolon at the end", "-- +goose Up\ncreate table t (id int)\n",
       "the Up section ends inside a statement: a semicolon is missing", false},
      {"Down without its semicolon", "-- +goose Up\nselect 1;\n-- +goose Down\ndrop table t\n",
       "the Down section ends inside a statement: a semicolon is missing", false},
      {"StatementBegin before Up", "-- +goose StatementBegin\n-- +goose Up\n",
       "line 1 is a StatementBegin outside an Up or Down section", false},
      {"StatementEnd alone", "-- +goose Up\n-- +goose StatementEnd\n",
       "line 2 is a StatementEnd without a StatementBegin", false},
      {"StatementBegin without its end", "-- +goose Up\n-- +goose StatementBegin\nselect 1;\n",
       "a StatementBegin has no StatementEnd", false},
      {"a byte order mark", "\xEF\xBB\xBF-- +goose Up\nselect 1;\n",
       "it has no -- +goose Up annotation, and line 1 holds SQL", false},
  };
  // With an empty dir, Read uses migrations. A malformed file still becomes an entry, because its
  // name gives version 1, so Read succeeds with one entry in every case.
  for (const auto& c : kCases) {
    fakes::MemoryTree tree(std::map<std::string, std::string>{{"migrations/1_a.sql", c.text}});
    Scan scan;
    ASSERT_FALSE(Goose().Read(tree, "", &scan)) << c.name;
    ASSERT_EQ(scan.Entries.size(), 1u) << c.name;
    EXPECT_EQ(scan.Entries[0].RollbackAvailable, c.rollback) << c.name;
    // Example: in "----  +goose   DOWN", each pair of dashes and the +goose mark are removed,
    // which leaves DOWN, matched without regard to case. "-- +goose Up -- first" leaves "Up
    // first", which is unknown.
    const std::string error = scan.Findings.empty() ? "" : scan.Findings[0].Detail;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

// Builds a plan entry for check::Compare from a version and a checksum label.
migrations::PlanEntry Entry(const std::string& version, const std::string& checksum) {
  migrations::PlanEntry entry;
  entry.Version = version;
  entry.UpFile = "migrations/" + version + "_x.sql";
  entry.Checksum = checksum;
  return entry;
}

// goose orders by number: a new number below the highest that shipped is
// inserted (goose refuses it without -allow-missing), above it added; a
// file renamed with its number kept is the same version.
TEST(GooseLayoutTest, OrderAgainstABaseline) {
  check::Baseline baseline;
  // Versions 1 and 10 have shipped, with checksum labels 1 and 3. Each case gives the plan on disk
  // now and the findings it should produce.
  baseline.Entries = {{"1", "1", false, 2}, {"10", "3", false, 3}};
  const struct {
    const char* name;
    std::vector<migrations::PlanEntry> plan;
    std::vector<std::string> findings;
  } kCases[] = {
      {"9 after 10 shipped is inserted, 11 added",
       {Entry("1", "1"), Entry("9", "2"), Entry("10", "3"), Entry("11", "4")},
       {"inserted 9", "added 11"}},
      {"an edited file is changed", {Entry("1", "X"), Entry("10", "3")}, {"changed 1"}},
      {"a version that is gone", {Entry("10", "3")}, {"removed 1"}},
      {"20 above 10, not below it as text",
       {Entry("1", "1"), Entry("10", "3"), Entry("20", "5")},
       {"added 20"}},
  };
  for (const auto& c : kCases) {
    std::vector<check::Finding> findings;
    // Versions are ordered by number through Goose().Key. So 9 falls below the shipped 10 and is
    // an insertion, while 11 and 20 sort above 10 and are additions.
    ASSERT_FALSE(check::Compare(baseline, c.plan, "migrations", Goose(), &findings)) << c.name;
    EXPECT_EQ(FindingLines(findings), c.findings) << c.name;
  }
  // Renamed with its number kept: the same version to goose.
  fakes::MemoryTree then(std::map<std::string, std::string>{{"migrations/00001_a.sql", kBoth}});
  fakes::MemoryTree now(std::map<std::string, std::string>{{"migrations/1_renamed.sql", kBoth}});
  Scan before;
  Scan after;
  ASSERT_FALSE(Goose().Read(then, "", &before));
  ASSERT_FALSE(Goose().Read(now, "", &after));
  check::Baseline shipped;
  // 00001_a.sql and 1_renamed.sql both read as version 1. Their text is identical, so their
  // checksums match and Compare reports nothing.
  shipped.Entries = {{before.Entries[0].Version, before.Entries[0].Checksum, true, 2}};
  std::vector<check::Finding> findings;
  ASSERT_FALSE(check::Compare(shipped, after.Entries, "migrations", Goose(), &findings));
  EXPECT_EQ(FindingLines(findings), std::vector<std::string>{});
}

// The command end to end: the baseline it prints, read back after a
// change, with reads handed out a few bytes at a time.
TEST(GooseLayoutTest, EndToEnd) {
  fakes::FakeHost fake;
  fake.fs.AddListing("migrations", {{"00001_users.sql", false}, {"00002_orders.sql", false}});
  fake.fs.AddFile("migrations/00001_users.sql", kBoth);
  fake.fs.AddFile("migrations/00002_orders.sql", "-- +goose Up\nselect 1;\n");
  // Each read returns at most 5 bytes, so the checksum and parse depend on Read gathering a whole
  // file across many calls.
  fake.fs.SetReadChunk(5);
  // The first run prints the baseline and exits 0. Its version is 1, because the leading zeros of
  // 00001 are dropped.
  ASSERT_EQ(migration_plan_verify::Run({"v", "-layout", "goose", "-print-baseline"}, fake.host), 0);
  const std::string baseline = fake.out.text;
  EXPECT_NE(baseline.find("\"version\": \"1\""), std::string::npos) << baseline;
  fake.fs.AddFile("baseline.json", baseline);
  fake.fs.AddListing("migrations", {{"00001_users.sql", false}, {"00002_orders.sql", false}});
  // 00002_orders.sql now holds select 2; instead of select 1;, so its checksum no longer matches
  // the printed baseline.
  fake.fs.AddFile("migrations/00002_orders.sql", "-- +goose Up\nselect 2;\n");
  fake.out.text.clear();
  // Run with the baseline returns 3 here. The change is reported as changed 2 on standard output,
  // and nothing goes to standard error.
  EXPECT_EQ(migration_plan_verify::Run({"v", "-layout", "goose", "-baseline", "baseline.json"},
                                       fake.host),
            3);
  EXPECT_NE(fake.out.text.find("- changed 2 "), std::string::npos) << fake.out.text;
  EXPECT_EQ(fake.err.text, "");
}

TEST(GooseLayoutTest, Errors) {
  // embed.go has no number and README.md is not .sql, so no entry remains and the message names
  // the default directory. A missing directory fails earlier, when it is listed.
  fakes::MemoryTree tree({{"migrations/embed.go", ""}, {"migrations/README.md", ""}});
  Scan scan;
  EXPECT_EQ(Goose().Read(tree, "", &scan).message(), "no goose migrations found in migrations");
  EXPECT_EQ(Goose().Read(tree, "gone", &scan).message(),
            "read migrations directory gone: open gone: no such file or directory");
}

}  // namespace
}  // namespace layouts
