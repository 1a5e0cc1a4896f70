/*
 * Tests the prisma layout at two levels. First, Read runs against an in-memory tree: which
 * directories become entries, which loose files and script-less directories become findings, what
 * error an empty result gives, and that only migration.sql is read. Second, the verify command
 * runs on a fake host, where a baseline printed from one tree is fed on standard input to a check
 * of another. Describe and FindingLines turn results into strings so whole values can be compared,
 * and AddTree builds the fake host's directory listings from flat paths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "cmd/migration-plan-verify/run.h"
#include "internal/layouts/layout.h"
#include "internal/platform/fakes/fake_host.h"
#include "internal/platform/fakes/memory_tree.h"

namespace layouts {
namespace {

using Files = std::map<std::string, std::string>;

// A scan as lines: "VERSION UP" for each entry, in the order read, then
// "KIND SUBJECT PATH" for each finding.
std::vector<std::string> Describe(const Scan& scan) {
  std::vector<std::string> lines;
  for (const migrations::PlanEntry& entry : scan.Entries) {
    // These expectations hold for every entry because the layout has no rollbacks. A failure is
    // reported, but the line is still added.
    EXPECT_FALSE(entry.RollbackAvailable);
    EXPECT_EQ(entry.DownFile, "");
    lines.push_back(entry.Version + " " + entry.UpFile);
  }
  // Findings are listed after all entries, whatever order Read met them in.
  for (const check::Finding& finding : scan.Findings) {
    lines.push_back(std::string(check::KindName(finding.Kind)) + " " + finding.Name + " " +
                    finding.Path);
  }
  return lines;
}

// Expected entries follow the listing's byte order, so ".draft" comes before "0_baseline", which
// comes before "init". In the last case, 4_d and 5_e are directories without a readable
// migration.sql; in 5_e that name is itself a directory.
TEST(PrismaLayoutTest, ReadsTheDirectoriesPrismaRuns) {
  const struct {
    const char* name;
    Files files;
    std::vector<std::string> want;
  } kCases[] = {
      {"migration.sql in directories named as migrate dev names them",
       {{"prisma/migrations/20240101000000_init/migration.sql", "a"},
        {"prisma/migrations/20240102000000_users/migration.sql", "b"},
        {"prisma/migrations/migration_lock.toml", "provider = \"postgresql\""}},
       {"20240101000000_init prisma/migrations/20240101000000_init/migration.sql",
        "20240102000000_users prisma/migrations/20240102000000_users/migration.sql"}},
      {"any directory is a migration, a hidden one too; other files in it are not read",
       {{"prisma/migrations/.draft/migration.sql", "a"},
        {"prisma/migrations/init/migration.sql", "b"},
        {"prisma/migrations/init/down.sql", "c"},
        {"prisma/migrations/init/README.md", "d"},
        {"prisma/migrations/0_baseline/migration.sql", ""}},
       {".draft prisma/migrations/.draft/migration.sql",
        "0_baseline prisma/migrations/0_baseline/migration.sql",
        "init prisma/migrations/init/migration.sql"}},
      {"files beside the directories are passed over; scripts are reported",
       {{"prisma/migrations/1_a/migration.sql", "a"},
        {"prisma/migrations/20240102000000_b.SQL", "b"},
        {"prisma/migrations/migration.sql", "c"},
        {"prisma/migrations/schema.sql", "c"},
        {"prisma/migrations/.x.sql", ""},
        {"prisma/migrations/README.md", ""}},
       {"1_a prisma/migrations/1_a/migration.sql",
        "misnamed 20240102000000_b.SQL prisma/migrations/20240102000000_b.SQL",
        "misnamed migration.sql prisma/migrations/migration.sql"}},
      {"a directory without migration.sql stops the run with P3015, an empty one too",
       {{"prisma/migrations/1_a/migration.sql", "a"},
        {"prisma/migrations/2_b/down.sql", ""},
        {"prisma/migrations/3_c/Migration.sql", ""},
        {"prisma/migrations/4_d/", ""},
        {"prisma/migrations/5_e/migration.sql/x", ""}},
       {"1_a prisma/migrations/1_a/migration.sql", "malformed 2_b prisma/migrations/2_b",
        "malformed 3_c prisma/migrations/3_c", "malformed 4_d prisma/migrations/4_d",
        "malformed 5_e prisma/migrations/5_e"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fakes::MemoryTree tree(c.files);
    Scan scan;
    // An empty dir means the default prisma/migrations, and the error must be empty for every
    // case.
    ASSERT_FALSE(Prisma().Read(tree, "", &scan));
    EXPECT_EQ(Describe(scan), c.want);
  }
}

TEST(PrismaLayoutTest, ReadsOnlyEachMigrationSqlOnce) {
  fakes::MemoryTree tree(Files{
      {"db/1_a/migration.sql", "a"}, {"db/1_a/notes.txt", ""}, {"db/migration_lock.toml", ""}});
  Scan scan;
  // The padded " db " checks that Read trims the directory. reads() then shows that notes.txt and
  // migration_lock.toml are never opened.
  ASSERT_FALSE(Prisma().Read(tree, " db ", &scan));
  ASSERT_EQ(scan.Entries.size(), 1u);
  EXPECT_EQ(scan.Entries[0].Checksum,
            "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb");
  EXPECT_EQ(tree.reads(), std::vector<std::string>{"db/1_a/migration.sql"});
}

TEST(PrismaLayoutTest, FailsWhenNothingIsAPrismaMigration) {
  const struct {
    const char* name;
    Files files;
    std::string dir;
    std::string want;
  } kCases[] = {
      {"only files",
       {{"prisma/migrations/migration_lock.toml", ""}},
       "",
       "no Prisma migrations found in prisma/migrations"},
      {"only a directory without migration.sql",
       {{"db/1_a/up.sql", ""}},
       "db",
       "no Prisma migrations found in db"},
      {"no directory",
       {{"prisma/schema.prisma", ""}},
       "",
       "read migrations directory prisma/migrations: open prisma/migrations: no such file or "
       "directory"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fakes::MemoryTree tree(c.files);
    Scan scan;
    // The malformed finding for db/1_a is discarded with the rest of the scan when nothing is
    // found.
    EXPECT_EQ(Prisma().Read(tree, c.dir, &scan).message(), c.want);
    EXPECT_TRUE(scan.Entries.empty());
    // Read resets the scan both at its start and when no migration is found, so the listing
    // failure also leaves it empty.
    EXPECT_TRUE(scan.Findings.empty());
  }
}

// The whole directory name, byte by byte: for names of fourteen digits and
// "_" this is the order of the runner's locale collation.
TEST(PrismaLayoutTest, OrdersByTheDirectoryNamesBytes) {
  // This is the expected order under byte comparison. "20240101000000_B" precedes "_a" because
  // uppercase bytes are lower, and "9_late" comes last because its first byte, '9', is above '2'.
  const std::vector<std::string> in_order = {
      "0_init",           "20231231235959_z",   "20240101000000_B",
      "20240101000000_a", "20240101000000_a_b", "20240102000000_x",
      "9_late",
  };
  // Starting from the reverse forces the sort to move every element.
  std::vector<std::string> sorted(in_order.rbegin(), in_order.rend());
  std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    return check::RunsBefore(Prisma().Key(a), Prisma().Key(b));
  });
  EXPECT_EQ(sorted, in_order);
  EXPECT_FALSE(Prisma().Numbered());
  EXPECT_FALSE(Prisma().HasRollbacks());
  // PathOf ignores its rollback flag and joins with the separator of the given style.
  EXPECT_EQ(Prisma().PathOf(host::PathStyle::kPosix, "", "1_a", false),
            "prisma/migrations/1_a/migration.sql");
  EXPECT_EQ(Prisma().PathOf(host::PathStyle::kWindows, "db", "1_a", false),
            "db\\1_a\\migration.sql");
}

// A working tree of files, as a fake host lists and reads it.
void AddTree(const Files& files, fakes::FakeFileSystem* fs) {
  // Maps each directory to its child names, with true for a child that is a directory.
  std::map<std::string, std::map<std::string, bool>> listings;  // dir: name: is a directory
  for (const auto& [path, bytes] : files) {
    fs->AddFile(path, bytes);
    std::string child = path;
    // Walks up from each file. For "a/b/c.sql" it records c.sql under a/b as a file, then b under
    // a as a directory, and it stops at a path with no slash.
    for (std::size_t slash = child.rfind('/'); slash != std::string::npos;
         slash = child.rfind('/')) {
      const std::string parent = child.substr(0, slash);
      listings[parent][child.substr(slash + 1)] = child != path;
      child = parent;
    }
  }
  for (const auto& [dir, names] : listings) {
    std::vector<fakes::DirEntry> entries;
    // The std::map hands names over in byte order, so every listing comes out sorted.
    for (const auto& [name, directory] : names) entries.push_back({name, directory});
    fs->AddListing(dir, entries);
  }
}

struct Outcome {
  int status = 0;
  std::string out;
  std::string err;
};

// The check of now against the baseline printed of then, given on
// standard input, with extra arguments.
Outcome Verify(const Files& then, const Files& now, std::vector<std::string> extra = {}) {
  fakes::FakeHost before;
  AddTree(then, &before.fs);
  // The first run prints the baseline of then, which must succeed before the second run can use
  // it.
  EXPECT_EQ(migration_plan_verify::Run({"v", "-layout", "prisma", "-print-baseline"}, before.host),
            0);
  fakes::FakeHost after;
  AddTree(now, &after.fs);
  // The printed baseline becomes standard input, which "-baseline -" reads.
  after.in.text = before.out.text;
  std::vector<std::string> args = {"v", "-layout", "prisma", "-baseline", "-"};
  args.insert(args.end(), extra.begin(), extra.end());
  Outcome outcome;
  outcome.status = migration_plan_verify::Run(args, after.host);
  outcome.out = after.out.text;
  outcome.err = after.err.text;
  return outcome;
}

// The text report's lines after "Findings: N".
std::string FindingLines(const std::string& report) {
  const std::size_t count = report.find("Findings: ");
  if (count == std::string::npos) return "no findings line in: " + report;
  // Keeps everything after the "Findings: " line, so "" means the report has no finding lines.
  return report.substr(report.find('\n', count) + 1);
}

constexpr char kShaA[] =
    "87428fc522803d31065e7bce3cf03fe475096631e5e07bbd7a0fde60c4cf25c7";  // "a\n"
constexpr char kShaB[] =
    "0263829989b6fd954f72baaf2fc64bc2e2f01d692d4de72986ea808f6e99813f";  // "b\n"
constexpr char kShaC[] =
    "a3a5e715f0cc574a73c3f9bebb6bc24f32ffd5b67b387244c2c909da779a1478";  // "c\n"

TEST(PrismaLayoutTest, ComparesWithTheBaselineByDirectoryName) {
  // migration_lock.toml is passed over by Read, so leaving it out of later trees adds no finding.
  const Files shipped = {{"prisma/migrations/20240101000000_a/migration.sql", "a\n"},
                         {"prisma/migrations/20240102000000_b/migration.sql", "b\n"},
                         {"prisma/migrations/migration_lock.toml", "provider = \"sqlite\""}};
  const struct {
    const char* name;
    Files now;
    int status;
    std::string findings;
  } kCases[] = {
      {"as shipped", shipped, 0, ""},
      {"migration.sql edited after it shipped: migrate dev resets",
       {{"prisma/migrations/20240101000000_a/migration.sql", "a\n"},
        {"prisma/migrations/20240102000000_b/migration.sql", "c\n"}},
       3,
       std::string("- changed 20240102000000_b checksum=") + kShaC + " baseline=" + kShaB + "\n"},
      {"only its line endings changed: Prisma's checksum match takes it",
       {{"prisma/migrations/20240101000000_a/migration.sql", "a\r\n"},
        {"prisma/migrations/20240102000000_b/migration.sql", "b\n"}},
       0,
       std::string("- line-endings 20240101000000_a checksum=") +
           "8e4621379786ef42a4fec155cd525c291dd7db3c1fde3478522f4f61c03fd1bd" +
           " baseline=" + kShaA + "\n"},
      {"a new directory after the last",
       {{"prisma/migrations/20240101000000_a/migration.sql", "a\n"},
        {"prisma/migrations/20240102000000_b/migration.sql", "b\n"},
        {"prisma/migrations/20240103000000_c/migration.sql", "c\n"}},
       0,
       std::string("- added 20240103000000_c checksum=") + kShaC + "\n"},
      {"a new directory before the last",
       {{"prisma/migrations/20240101000000_a/migration.sql", "a\n"},
        {"prisma/migrations/20240101120000_c/migration.sql", "c\n"},
        {"prisma/migrations/20240102000000_b/migration.sql", "b\n"}},
       3,
       std::string("- inserted 20240101120000_c checksum=") + kShaC + "\n"},
      {"renamed: a migration Prisma has not run, and one it misses",
       {{"prisma/migrations/20240101000000_a/migration.sql", "a\n"},
        {"prisma/migrations/20240102000000_b_renamed/migration.sql", "b\n"}},
       3,
       std::string("- renamed 20240102000000_b_renamed with=20240102000000_b checksum=") + kShaB +
           "\n"},
      {"a directory without migration.sql",
       {{"prisma/migrations/20240101000000_a/migration.sql", "a\n"},
        {"prisma/migrations/20240102000000_b/migration.sql", "b\n"},
        {"prisma/migrations/20240103000000_c/down.sql", "c\n"}},
       3,
       "- malformed 20240103000000_c detail=Prisma stops with P3015 at a migration directory "
       "without a readable migration.sql\n"},
  };
  // The status depends on the kinds found: line-endings and added leave 0, while changed,
  // inserted, renamed and malformed give 3. The renamed case reports the new name with the old one
  // in with=.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Verify(shipped, c.now);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(FindingLines(outcome.out), c.findings);
    // Every case must keep standard error empty, since findings go only to the report.
    EXPECT_EQ(outcome.err, "");
  }
}

TEST(PrismaLayoutTest, FindingsPointAtMigrationSqlAndRollbacksAreRefused) {
  const Files shipped = {{"prisma/migrations/1_a/migration.sql", "a\n"},
                         {"prisma/migrations/2_b/migration.sql", "b\n"}};
  // 1_a is changed and 2_b is gone. Both findings must name migration.sql, and for 2_b the path
  // comes from PathOf because only the baseline holds it.
  const Outcome github =
      Verify(shipped, {{"prisma/migrations/1_a/migration.sql", "x\n"}}, {"-format", "github"});
  EXPECT_EQ(github.status, 3);
  EXPECT_NE(github.out.find("file=prisma/migrations/1_a/migration.sql,"), std::string::npos)
      << github.out;
  EXPECT_NE(github.out.find("file=prisma/migrations/2_b/migration.sql,"), std::string::npos)
      << github.out;

  // The layout's HasRollbacks is false, so the flag is refused with status 2 and a message on
  // standard error.
  const Outcome rollback = Verify(shipped, shipped, {"-require-rollback"});
  EXPECT_EQ(rollback.status, 2);
  EXPECT_NE(rollback.err.find("-require-rollback does not apply to -layout prisma"),
            std::string::npos)
      << rollback.err;
}

}  // namespace
}  // namespace layouts
