/*
 * Tests the diesel layout: Read over MemoryTree trees, ordering by the version Key derives,
 * PathOf, and the command end to end. Describe flattens a scan into lines. AddTree builds fake
 * host listings from a map of file paths. Verify prints a baseline from one tree, then checks a
 * second tree against it by passing the printed text on standard input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cmd/migration-plan-verify/run.h"
#include "internal/layouts/layout.h"
#include "internal/platform/fakes/fake_host.h"
#include "internal/platform/fakes/memory_tree.h"

namespace layouts {
namespace {

using Files = std::map<std::string, std::string>;

// A scan as lines: "VERSION UP [DOWN]" for each entry, in the order read,
// then "KIND SUBJECT [with=...] PATH" for each finding.
std::vector<std::string> Describe(const Scan& scan) {
  // Entries come first, in the order Read leaves them, then findings in the order they were
  // appended.
  std::vector<std::string> lines;
  for (const migrations::PlanEntry& entry : scan.Entries) {
    std::string line = entry.Version + " " + entry.UpFile;
    if (entry.RollbackAvailable) line += " " + entry.DownFile;
    lines.push_back(line);
  }
  for (const check::Finding& finding : scan.Findings) {
    std::string line(check::KindName(finding.Kind));
    // Entry-kind findings such as misnamed and malformed carry a file or directory name.
    // duplicate-version findings carry the directory's full name in Version.
    line += " " + (check::IsEntryKind(finding.Kind) ? finding.Name : finding.Version);
    if (!finding.Number.empty()) line += " number=" + finding.Number;
    for (const std::string& other : finding.With) line += " with=" + other;
    line += " " + finding.Path;
    lines.push_back(line);
  }
  return lines;
}

// Expected lines show entries sorted by recorded version. In the duplicate case, the three
// directories that record 20200101000000 are grouped in listing order: a, then c (since '-' <
// '0'), then 20200101000000_b. The first, a, stays as the entry and the others are dropped. Each
// finding lists the rest of its group under with. A down.sql is never read, so an empty one still
// gives a rollback, and metadata.toml is ignored.
TEST(DieselLayoutTest, ReadsTheDirectoriesDieselRuns) {
  const struct {
    const char* name;
    Files files;
    std::vector<std::string> want;
  } kCases[] = {
      {"up.sql and down.sql, old and new names, the initial setup",
       {{"migrations/00000000000000_diesel_initial_setup/up.sql", "a"},
        {"migrations/00000000000000_diesel_initial_setup/down.sql", "b"},
        {"migrations/2020-01-01-000000_users/up.sql", "c"},
        {"migrations/2020-01-01-000000_users/metadata.toml", "run_in_transaction = false"},
        {"migrations/20151219180527_posts/up.sql", "d"},
        {"migrations/2025-06-01-120000-000a_tags/up.sql", "e"},
        {"migrations/2025-06-01-120000-000a_tags/down.sql", ""}},
       {"00000000000000_diesel_initial_setup "
        "migrations/00000000000000_diesel_initial_setup/up.sql "
        "migrations/00000000000000_diesel_initial_setup/down.sql",
        "20151219180527_posts migrations/20151219180527_posts/up.sql",
        "2020-01-01-000000_users migrations/2020-01-01-000000_users/up.sql",
        "2025-06-01-120000-000a_tags migrations/2025-06-01-120000-000a_tags/up.sql "
        "migrations/2025-06-01-120000-000a_tags/down.sql"}},
      {"files and dot entries beside the directories are passed over; scripts are reported",
       {{"migrations/1_a/up.sql", "a"},
        {"migrations/.diesel_lock", ""},
        {"migrations/README.md", ""},
        {"migrations/data_seed.sql", ""},
        {"migrations/2_b.sql", "b"},
        {"migrations/2020-01-01-000000_c.SQL", "c"},
        {"migrations/up.sql", ""},
        {"migrations/.hidden/down.sql", ""},
        {"migrations/1_a/.gitkeep", ""},
        {"migrations/1_a/notes.sql", ""}},
       {"1_a migrations/1_a/up.sql",
        "misnamed 2020-01-01-000000_c.SQL migrations/2020-01-01-000000_c.SQL",
        "misnamed 2_b.sql migrations/2_b.sql", "misnamed up.sql migrations/up.sql"}},
      {"a directory without up.sql stops every run, an empty one is passed over",
       {{"migrations/1_a/up.sql", "a"},
        {"migrations/2_b/down.sql", ""},
        {"migrations/3_c/.gitkeep", ""},
        {"migrations/4_d/Up.sql", "d"},
        {"migrations/5_e/", ""}},
       {"1_a migrations/1_a/up.sql", "malformed 2_b migrations/2_b", "malformed 3_c migrations/3_c",
        "malformed 4_d migrations/4_d"}},
      {"an empty up.sql is refused when it runs, one of a comment is not",
       {{"migrations/1_a/up.sql", ""}, {"migrations/2_b/up.sql", "-- nothing"}},
       {"1_a migrations/1_a/up.sql", "2_b migrations/2_b/up.sql",
        "malformed 1_a/up.sql migrations/1_a/up.sql"}},
      {"an up.sql that is a directory is refused",
       {{"migrations/1_a/up.sql/x", ""}, {"migrations/2_b/up.sql", "b"}},
       {"2_b migrations/2_b/up.sql", "malformed 1_a/up.sql migrations/1_a/up.sql"}},
      {"names without _ or digits are versions all the same",
       {{"migrations/init/up.sql", "a"}, {"migrations/v2-x/up.sql", "b"}},
       {"init migrations/init/up.sql", "v2-x migrations/v2-x/up.sql"}},
      {"directories of one version: one stays, each is duplicate-version",
       {{"migrations/2020-01-01-000000_a/up.sql", "a"},
        {"migrations/20200101000000_b/up.sql", "b"},
        {"migrations/2020-01-01-000000_c/up.sql", "c"},
        {"migrations/2020-01-02-000000_d/up.sql", "d"}},
       {"2020-01-01-000000_a migrations/2020-01-01-000000_a/up.sql",
        "2020-01-02-000000_d migrations/2020-01-02-000000_d/up.sql",
        "duplicate-version 2020-01-01-000000_a number=20200101000000 with=2020-01-01-000000_c "
        "with=20200101000000_b migrations/2020-01-01-000000_a/up.sql",
        "duplicate-version 2020-01-01-000000_c number=20200101000000 with=2020-01-01-000000_a "
        "with=20200101000000_b migrations/2020-01-01-000000_c/up.sql",
        "duplicate-version 20200101000000_b number=20200101000000 with=2020-01-01-000000_a "
        "with=2020-01-01-000000_c migrations/20200101000000_b/up.sql"}},
  };
  // An empty dir reads the default migrations directory.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fakes::MemoryTree tree(c.files);
    Scan scan;
    ASSERT_FALSE(Diesel().Read(tree, "", &scan));
    EXPECT_EQ(Describe(scan), c.want);
  }
}

// The padded dir " db " resolves to db, as the recorded read path shows. The checksum is the
// digest tree.Sha256 gives for up.sql's bytes.
TEST(DieselLayoutTest, ReadsEachScriptOnceAndChecksumsUpSql) {
  fakes::MemoryTree tree(Files{{"db/1_a/up.sql", "a"}, {"db/1_a/down.sql", "b"}});
  Scan scan;
  ASSERT_FALSE(Diesel().Read(tree, " db ", &scan));
  ASSERT_EQ(scan.Entries.size(), 1u);
  EXPECT_EQ(scan.Entries[0].Checksum,
            "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb");
  // Only up.sql is read. down.sql is only found in the listing.
  EXPECT_EQ(tree.reads(), std::vector<std::string>{"db/1_a/up.sql"});
}

// Each failure leaves the scan empty. In "only files", 1_a.up.sql starts with a digit and ends in
// .sql, so Read first adds a misnamed finding. Read then clears it when no entry was found.
TEST(DieselLayoutTest, FailsWhenNothingIsADieselMigration) {
  const struct {
    const char* name;
    Files files;
    std::string dir;
    std::string want;
  } kCases[] = {
      {"only files",
       {{"migrations/1_a.up.sql", ""}},
       "",
       "no Diesel migrations found in migrations"},
      {"only a directory without up.sql",
       {{"db/1_a/down.sql", ""}},
       "db",
       "no Diesel migrations found in db"},
      {"no directory",
       {{"other/1_a/up.sql", ""}},
       "",
       "read migrations directory migrations: open migrations: no such file or directory"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fakes::MemoryTree tree(c.files);
    Scan scan;
    EXPECT_EQ(Diesel().Read(tree, c.dir, &scan).message(), c.want);
    EXPECT_TRUE(scan.Entries.empty());
    EXPECT_TRUE(scan.Findings.empty());
  }
}

// Diesel orders the versions it records as text: dashes taken out, then
// byte by byte, so a longer version sorts after its prefix and 9 after 10.
TEST(DieselLayoutTest, OrdersByTheVersionDieselRecords) {
  // Keys drop dashes, then compare byte by byte. "10" precedes "2015..." because '1' < '2'.
  // "20250101120000" precedes its extension "...0000". "...0009" precedes "...000a" because '9' <
  // 'a'. "9" comes last.
  const std::vector<std::string> in_order = {
      "00000000000000_diesel_initial_setup",
      "10_ten",
      "2015-12-19-180527_dashed",
      "20151219180528_plain",
      "2025-01-01-120000_second",
      "2025-01-01-120000-0000_subversion",
      "2025-01-01-120000-0009_nine",
      "2025-01-01-120000-000a_hex",
      "9_nine",
  };
  // Starting from reversed order makes the sort actually move elements, so the comparator is
  // exercised.
  std::vector<std::string> sorted(in_order.rbegin(), in_order.rend());
  std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    return check::RunsBefore(Diesel().Key(a), Diesel().Key(b));
  });
  EXPECT_EQ(sorted, in_order);
  // Only the text before the first "_" counts, with dashes removed, so a leading "_" gives an
  // empty key.
  EXPECT_EQ(Diesel().Key("2020-01-01-000000_a_b").Script, "20200101000000");
  EXPECT_EQ(Diesel().Key("20200101000000_c").Script, "20200101000000");
  EXPECT_EQ(Diesel().Key("_x").Script, "");
  EXPECT_FALSE(Diesel().Numbered());
  // Windows style joins with backslashes, and an empty dir falls back to migrations.
  EXPECT_EQ(Diesel().PathOf(host::PathStyle::kWindows, "", "1_a", true),
            "migrations\\1_a\\down.sql");
  EXPECT_EQ(Diesel().PathOf(host::PathStyle::kPosix, "db", "1_a", false), "db/1_a/up.sql");
}

// A working tree of files, as a fake host lists and reads it.
void AddTree(const Files& files, fakes::FakeFileSystem* fs) {
  // Maps each parent directory to its children's names and whether each child is a directory. The
  // map keeps names sorted, so every listing comes out in name order.
  std::map<std::string, std::map<std::string, bool>> listings;  // dir: name: is a directory
  for (const auto& [path, bytes] : files) {
    fs->AddFile(path, bytes);
    std::string child = path;
    // Walks up the path one slash at a time. For example, "migrations/1_a/up.sql" records up.sql
    // as a file in migrations/1_a, then 1_a as a directory in migrations. A path with no slash
    // adds no listing.
    for (std::size_t slash = child.rfind('/'); slash != std::string::npos;
         slash = child.rfind('/')) {
      const std::string parent = child.substr(0, slash);
      // A child is a directory when it is a prefix of the path rather than the whole path.
      listings[parent][child.substr(slash + 1)] = child != path;
      child = parent;
    }
  }
  for (const auto& [dir, names] : listings) {
    std::vector<fakes::DirEntry> entries;
    for (const auto& [name, directory] : names) entries.push_back({name, directory});
    fs->AddListing(dir, entries);
  }
}

struct Outcome {
  int status = 0;
  std::string out;
};

// The check of now against the baseline printed of then, given on
// standard input, in the format.
Outcome Verify(const Files& then, const Files& now, const std::string& format = "text") {
  fakes::FakeHost before;
  AddTree(then, &before.fs);
  EXPECT_EQ(migration_plan_verify::Run({"v", "-layout", "diesel", "-print-baseline"}, before.host),
            0);
  fakes::FakeHost after;
  AddTree(now, &after.fs);
  after.in.text = before.out.text;
  Outcome outcome;
  outcome.status =
      migration_plan_verify::Run({"v", "-baseline", "-", "-format", format}, after.host);
  outcome.out = after.out.text;
  // Checked for every case, since findings go only to standard output.
  EXPECT_EQ(after.err.text, "");
  return outcome;
}

// The checksums the report prints for 2020-01-02-000000_b: kSha2 as shipped and in the baseline,
// kSha3 after its up.sql is edited. The added and inserted cases reuse kSha3 for new scripts with
// the same text.
constexpr char kSha2[] = "d4735e3a265e16eee03f59718b9b5d03019c07d8b6c51f90da3a666eec13ab35";
constexpr char kSha3[] = "4e07408562bedb8b60ce05c1decfe3ad16b72230967de01f640b7e4729b49fce";

// Versions are matched by recorded version, not by directory name. A rename that keeps
// 20200101000000 is silent. An edit, an insert, a rename to a new version, a duplicate, a removed
// down.sql or a directory without up.sql gives status 3. A version added after the last one is
// reported with status 0.
TEST(DieselLayoutTest, ComparesWithTheBaselineByTheRecordedVersion) {
  const Files shipped = {{"migrations/2020-01-01-000000_a/up.sql", "1"},
                         {"migrations/2020-01-01-000000_a/down.sql", "x"},
                         {"migrations/2020-01-02-000000_b/up.sql", "2"}};
  const struct {
    const char* name;
    Files now;
    int status;
    std::string findings;  // the text report's lines after "Findings: N"
  } kCases[] = {
      {"as shipped", shipped, 0, ""},
      {"renamed with its version kept: the same migration to Diesel",
       {{"migrations/20200101000000_a_renamed/up.sql", "1"},
        {"migrations/20200101000000_a_renamed/down.sql", "x"},
        {"migrations/2020-01-02-000000_b/up.sql", "2"}},
       0,
       ""},
      {"up.sql edited after it shipped",
       {{"migrations/2020-01-01-000000_a/up.sql", "1"},
        {"migrations/2020-01-01-000000_a/down.sql", "x"},
        {"migrations/2020-01-02-000000_b/up.sql", "3"}},
       3,
       std::string("- changed 2020-01-02-000000_b checksum=") + kSha3 + " baseline=" + kSha2 +
           "\n"},
      {"a new version after the last",
       {{"migrations/2020-01-01-000000_a/up.sql", "1"},
        {"migrations/2020-01-01-000000_a/down.sql", "x"},
        {"migrations/2020-01-02-000000_b/up.sql", "2"},
        {"migrations/2020-01-03-000000_c/up.sql", "3"}},
       0,
       std::string("- added 2020-01-03-000000_c checksum=") + kSha3 + "\n"},
      {"a new version before the last",
       {{"migrations/2020-01-01-000000_a/up.sql", "1"},
        {"migrations/2020-01-01-000000_a/down.sql", "x"},
        {"migrations/2020-01-01-120000_c/up.sql", "3"},
        {"migrations/2020-01-02-000000_b/up.sql", "2"}},
       3,
       std::string("- inserted 2020-01-01-120000_c checksum=") + kSha3 + "\n"},
      {"renamed to another version: Diesel runs it again",
       {{"migrations/2020-01-01-000000_a/up.sql", "1"},
        {"migrations/2020-01-01-000000_a/down.sql", "x"},
        {"migrations/2020-01-03-000000_b/up.sql", "2"}},
       3,
       std::string("- renamed 2020-01-03-000000_b with=2020-01-02-000000_b checksum=") + kSha2 +
           "\n"},
      {"a second directory of a shipped version",
       {{"migrations/2020-01-01-000000_a/up.sql", "1"},
        {"migrations/2020-01-01-000000_a/down.sql", "x"},
        {"migrations/2020-01-02-000000_b/up.sql", "2"},
        {"migrations/20200102000000_c/up.sql", "3"}},
       3,
       "- duplicate-version 2020-01-02-000000_b number=20200102000000 with=20200102000000_c "
       "detail=Diesel records only the version and runs one of these directories\n"
       "- duplicate-version 20200102000000_c number=20200102000000 with=2020-01-02-000000_b "
       "detail=Diesel records only the version and runs one of these directories\n"},
      {"down.sql removed, and a directory without up.sql",
       {{"migrations/2020-01-01-000000_a/up.sql", "1"},
        {"migrations/2020-01-02-000000_b/up.sql", "2"},
        {"migrations/2020-01-03-000000_c/down.sql", ""}},
       3,
       "- rollback-removed 2020-01-01-000000_a\n"
       "- malformed 2020-01-03-000000_c detail=Diesel stops every run at a migration directory "
       "that holds no up.sql\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Verify(shipped, c.now);
    EXPECT_EQ(outcome.status, c.status);
    // Only the report lines after the "Findings: N" line are compared, so a case with no findings
    // expects an empty string.
    const std::size_t count = outcome.out.find("Findings: ");
    ASSERT_NE(count, std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.substr(outcome.out.find('\n', count) + 1), c.findings);
  }
}

// Annotations point at the file that holds the script: up.sql, and for a
// removed version the up.sql it had.
TEST(DieselLayoutTest, FindingsPointAtUpSql) {
  // 1_a is edited and 2_b is removed. The github format writes annotations, and each one must name
  // an up.sql, including the removed version's up.sql from the baseline.
  const Outcome outcome = Verify({{"migrations/1_a/up.sql", "1"}, {"migrations/2_b/up.sql", "2"}},
                                 {{"migrations/1_a/up.sql", "x"}}, "github");
  EXPECT_EQ(outcome.status, 3);
  EXPECT_NE(outcome.out.find("file=migrations/1_a/up.sql,"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("file=migrations/2_b/up.sql,"), std::string::npos) << outcome.out;
}

// The baseline lists the directories in the order Diesel runs them, the
// same bytes however the directory is listed.
TEST(DieselLayoutTest, PrintsTheBaselineInRunOrder) {
  // By name, 2015-12-19-180527_b sorts first because '-' < '1'. By recorded version,
  // 20151219180526 runs before 20151219180527, so a must come first in the baseline.
  const Files files = {{"migrations/2015-12-19-180527_b/up.sql", "2"},
                       {"migrations/20151219180526_a/up.sql", "1"},
                       {"migrations/20151219180526_a/down.sql", "x"}};
  std::string printed[2];
  for (int reversed = 0; reversed < 2; ++reversed) {
    fakes::FakeHost host;
    AddTree(files, &host.fs);
    if (reversed == 1) {
      // The second pass replaces the listing with one in reverse name order, so equal output shows
      // the order comes from the versions rather than the listing.
      host.fs.AddListing("migrations", {{"20151219180526_a", true}, {"2015-12-19-180527_b", true}});
    }
    ASSERT_EQ(migration_plan_verify::Run({"v", "-layout", "diesel", "-print-baseline"}, host.host),
              0);
    printed[reversed] = host.out.text;
  }
  EXPECT_EQ(printed[0], printed[1]);
  const std::string& text = printed[0];
  const std::size_t a = text.find("\"version\": \"20151219180526_a\"");
  const std::size_t b = text.find("\"version\": \"2015-12-19-180527_b\"");
  ASSERT_NE(a, std::string::npos) << text;
  ASSERT_NE(b, std::string::npos) << text;
  EXPECT_LT(a, b);
  EXPECT_NE(text.find("\"down_file\": \"migrations/20151219180526_a/down.sql\""),
            std::string::npos);
  EXPECT_NE(text.find("\"up_file\": \"migrations/2015-12-19-180527_b/up.sql\""), std::string::npos);
  // Only b lacks a down.sql, so it alone is listed under missing_rollbacks.
  EXPECT_NE(text.find("\"missing_rollbacks\": [\n    \"2015-12-19-180527_b\"\n  ]"),
            std::string::npos);
}

}  // namespace
}  // namespace layouts
