/*
 * Checks the Flyway layout against Flyway's own naming, ordering and duplicate rules, using an
 * in-memory tree built from a map of path to bytes. Each case reads a directory with Flyway().Read
 * and inspects the Scan it fills: Entries, one per script that runs, and Findings for names Flyway
 * would refuse or misread. Later cases pass those entries to the check library's comparison and
 * rule passes, either without a baseline or against one built from an earlier tree. The last case
 * runs the whole command on a fake host: it prints a baseline, then checks a changed directory
 * against it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "cmd/migration-plan-verify/run.h"
#include "internal/check/compare.h"
#include "internal/check/rules.h"
#include "internal/layouts/layout.h"
#include "internal/platform/fakes/fake_host.h"
#include "internal/platform/fakes/memory_tree.h"

namespace layouts {
namespace {

using check::FindingKind;

// "KIND NAME-OR-VERSION[ detail]" for each finding, in the order given.
std::vector<std::string> Describe(const std::vector<check::Finding>& findings) {
  std::vector<std::string> out;
  for (const check::Finding& f : findings) {
    // Entry kinds, and any finding with an empty Version, print their Name; other findings print
    // their Version. A non-empty Detail follows after a colon.
    std::string line = std::string(check::KindName(f.Kind)) + " " +
                       (check::IsEntryKind(f.Kind) || f.Version.empty() ? f.Name : f.Version);
    if (!f.Detail.empty()) line += ": " + f.Detail;
    out.push_back(line);
  }
  return out;
}

// Gives the Version of each entry in the scan's own order; cases that check only which entries
// exist sort the result themselves.
std::vector<std::string> Versions(const Scan& scan) {
  std::vector<std::string> out;
  for (const migrations::PlanEntry& e : scan.Entries) out.push_back(e.Version);
  return out;
}

// How Flyway's parser reads each name, one file beside a V1 script.
TEST(FlywayLayoutTest, NamesAsFlywayReadsThem) {
  // A name becomes a version with its .sql or .SQL extension dropped and nothing else changed.
  // Callbacks and files not ending in .sql make neither an entry nor a finding. A .sql name that
  // Flyway would skip or misread makes exactly one finding and no entry.
  const struct {
    const char* name;
    std::string version;  // the entry it makes, or empty
    std::string finding;  // the finding it makes, or empty
  } kCases[] = {
      {"V2__add_users.sql", "V2__add_users", ""},
      {"V2_1__dotted_by_underscore.sql", "V2_1__dotted_by_underscore", ""},
      {"V2.1.3__three_parts.sql", "V2.1.3__three_parts", ""},
      {"V2.sql", "V2", ""},
      {"V2__a__b.sql", "V2__a__b", ""},
      {"V2__upper.SQL", "V2__upper", ""},
      {"V+2__plus.sql", "V+2__plus", ""},
      {"B2__baseline.sql", "B2__baseline", ""},
      {"R__views.sql", "R__views", ""},
      {"R__.sql", "R__", ""},
      {"afterMigrate.sql", "", ""},
      {"afterMigrateError__notify.sql", "", ""},
      {"beforeEachMigrateStatement.sql", "", ""},
      {"README.md", "", ""},
      {"V2__x.sql.bak", "", ""},
      {"V5_one.sql", "", "misnamed V5_one.sql: no \"__\" between the version and the description"},
      {"V__no_version.sql", "", "misnamed V__no_version.sql: no version before \"__\""},
      {"V.sql", "", "misnamed V.sql: no version before \"__\""},
      {"V1.2a__x.sql", "",
       "misnamed V1.2a__x.sql: version \"1.2a\" is not numbers joined by \".\" or \"_\""},
      {"V1..2__x.sql", "",
       "misnamed V1..2__x.sql: version \"1..2\" is not numbers joined by \".\" or \"_\""},
      {"V.1__x.sql", "",
       "misnamed V.1__x.sql: version \".1\" is not numbers joined by \".\" or \"_\""},
      {"V1.__x.sql", "",
       "misnamed V1.__x.sql: version \"1.\" is not numbers joined by \".\" or \"_\""},
      {"V1-2__x.sql", "",
       "misnamed V1-2__x.sql: version \"1-2\" is not numbers joined by \".\" or \"_\""},
      {"v2__lower.sql", "",
       "misnamed v2__lower.sql: Flyway's prefixes V, U, B and R are upper case"},
      {"R1__versioned.sql", "",
       "misnamed R1__versioned.sql: a repeatable script is named R__DESCRIPTION.sql, with no "
       "version"},
      {"R.sql", "",
       "misnamed R.sql: a repeatable script is named R__DESCRIPTION.sql, with no version"},
      {"schema.sql", "", "misnamed schema.sql: not named as a Flyway migration"},
      {"update-sequences.sql", "",
       "misnamed update-sequences.sql: not named as a Flyway migration"},
      {"r__views.sql", "", "misnamed r__views.sql: Flyway's prefixes V, U, B and R are upper case"},
      {"afterMigrateX.sql", "", "misnamed afterMigrateX.sql: not named as a Flyway callback"},
      {"V-2__negative.sql", "",
       "malformed V-2__negative.sql: Flyway takes this version but the check cannot order it"},
      {"Vlatest__word.sql", "",
       "malformed Vlatest__word.sql: Flyway takes this version but the check cannot order it"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each name sits beside db/V1__init.sql, so the directory always holds one valid migration and
    // Read succeeds even for names that only make a finding. The expected entries are therefore
    // V1__init plus the case's version, if it has one.
    fakes::MemoryTree tree({{"db/V1__init.sql", ""}, {std::string("db/") + c.name, ""}});
    Scan scan;
    // Read's error converts to false on success.
    ASSERT_FALSE(Flyway().Read(tree, "db", &scan));
    std::vector<std::string> expected = {"V1__init"};
    if (!c.version.empty()) expected.push_back(c.version);
    // Both sides are sorted because this case checks which entries a name makes, not where they
    // run.
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> got = Versions(scan);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(Describe(scan.Findings),
              c.finding.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.finding});
  }
}

// Versions run by their numbers, part by part; baseline scripts right after
// the versioned script of their number; repeatable scripts last.
TEST(FlywayLayoutTest, OrdersVersionsAsNumbers) {
  // Sorted with RunsBefore on each Key. V1.10 follows V1.2 because parts compare as numbers, not
  // as text. B1.2 sits right after V1.2, V1_3 reads as 1.3, and both R scripts come last in name
  // order.
  std::vector<std::string> versions = {"R__b",       "V2__x",   "V1.10__x", "R__a",   "V1.2__x",
                                       "B1.2__base", "V1.1__x", "V0.9__x",  "V10__x", "V1_3"};
  std::sort(versions.begin(), versions.end(), [](const std::string& a, const std::string& b) {
    return check::RunsBefore(Flyway().Key(a), Flyway().Key(b));
  });
  EXPECT_EQ(versions,
            (std::vector<std::string>{"V0.9__x", "V1.1__x", "V1.2__x", "B1.2__base", "V1_3",
                                      "V1.10__x", "V2__x", "V10__x", "R__a", "R__b"}));

  // Number is the normalised version: leading zeros dropped, "_" read as ".", and trailing zero
  // parts dropped, so V01.00.0 gives "1". Baselines keep one ".0", so B3 gives "3.0". A very long
  // number stays a string and does not overflow. Names Flyway cannot version are Unnumbered.
  const struct {
    const char* version;
    std::string number;
    bool repeatable;
    bool unnumbered;
  } kKeys[] = {
      {"V1", "1", false, false},
      {"V1.0__same", "1", false, false},
      {"V01.00.0__same", "1", false, false},
      {"V1_01__x", "1.1", false, false},
      {"V0__zero", "0", false, false},
      {"V-0__zero", "0", false, false},
      {"V1.0.2__x", "1.0.2", false, false},
      {"V123456789012345678901234567890__big", "123456789012345678901234567890", false, false},
      {"B3__base", "3.0", false, false},
      {"B3.0__base", "3.0", false, false},
      {"R__views", "", true, false},
      {"sub/V2__moved.sql", "2", false, false},
      {"V2__x.SQL", "2", false, false},
      {"0001_init", "", false, true},
      {"V5_one", "", false, true},
  };
  for (const auto& c : kKeys) {
    SCOPED_TRACE(c.version);
    const check::RunKey key = Flyway().Key(c.version);
    EXPECT_EQ(key.Number, c.number);
    EXPECT_EQ(key.Repeatable, c.repeatable);
    EXPECT_EQ(key.Unnumbered, c.unnumbered);
    // A path below the directory or an upper-case extension leaves Number unchanged, while Script
    // keeps the argument exactly as passed in every case here.
    EXPECT_EQ(key.Script, c.version);
  }
  EXPECT_TRUE(Flyway().Numbered());
}

// Subdirectories are read, hidden ones are not; undo scripts are the
// rollbacks of the versioned scripts of their version.
TEST(FlywayLayoutTest, ReadsSubdirectoriesAndUndoScripts) {
  // A hidden directory is skipped whole, but a hidden file is still read as a name. U1.0 pairs
  // with V1, and U9 has no versioned script of its own.
  fakes::MemoryTree tree({
      {"db/V1__init.sql", "a"},
      {"db/U1.0__init.sql", "undo"},
      {"db/release/2/V2__users.sql", "b"},
      {"db/release/2/U2__users.sql", "undo"},
      {"db/R__views.sql", "v"},
      {"db/B2__baseline.sql", "ab"},
      {"db/.hidden/V3__kubernetes.sql", "c"},
      {"db/.hidden.sql", "d"},
      {"db/U9__gone.sql", "undo"},
      {"db/U2__again.sql", "undo"},
  });
  Scan scan;
  ASSERT_FALSE(Flyway().Read(tree, "db", &scan));
  // Entries come sorted as text, not in run order, so the baseline and the repeatable script
  // precede V1.
  ASSERT_EQ(Versions(scan),
            (std::vector<std::string>{"B2__baseline", "R__views", "V1__init", "V2__users"}));
  // Index 2 is V1__init because of that text order.
  const migrations::PlanEntry& v1 = scan.Entries[2];
  EXPECT_EQ(v1.UpFile, "db/V1__init.sql");
  // U1.0 undoes V1 because 1.0 and 1 are one version.
  EXPECT_EQ(v1.DownFile, "db/U1.0__init.sql");
  EXPECT_TRUE(v1.RollbackAvailable);
  EXPECT_EQ(v1.Checksum, "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb");
  const migrations::PlanEntry& v2 = scan.Entries[3];
  EXPECT_EQ(v2.UpFile, "db/release/2/V2__users.sql");
  // Of the two undo scripts of version 2, U2__again.sql becomes the rollback, and the one in
  // release/2 is reported below.
  EXPECT_EQ(v2.DownFile, "db/U2__again.sql");
  EXPECT_FALSE(scan.Entries[0].RollbackAvailable);  // a baseline script has no undo
  EXPECT_FALSE(scan.Entries[1].RollbackAvailable);
  EXPECT_EQ(Describe(scan.Findings),
            (std::vector<std::string>{
                "misnamed .hidden.sql: not named as a Flyway migration",
                "malformed release/2/U2__users.sql: Flyway refuses a second undo script of "
                "version 2, U2__again.sql",
                "orphan-rollback U9__gone.sql"}));
  // Describe shows names relative to the directory, while Path keeps the full path.
  EXPECT_EQ(scan.Findings[2].Path, "db/U9__gone.sql");
  // Only the scripts that run are read, each once.
  EXPECT_EQ(tree.reads(),
            (std::vector<std::string>{"db/B2__baseline.sql", "db/R__views.sql", "db/V1__init.sql",
                                      "db/release/2/V2__users.sql"}));
}

// Flyway refuses two scripts of one version, and two repeatable scripts of
// one description; the same name twice is a version by its path.
TEST(FlywayLayoutTest, DuplicatesAsFlywayRefusesThem) {
  // Each duplicate-version case reports both scripts. When two scripts share one name, the second
  // is told apart by its relative path. A baseline beside the versioned script of its version, or
  // 1.1 beside 1.10, is no duplicate.
  const struct {
    const char* name;
    std::map<std::string, std::string> files;
    std::vector<std::string> findings;  // without a baseline
  } kCases[] = {
      {"1.0 is 1",
       {{"db/V1__a.sql", ""}, {"db/V1.0__b.sql", ""}},
       {"duplicate-version V1.0__b", "duplicate-version V1__a"}},
      {"leading zeros",
       {{"db/V1__a.sql", ""}, {"db/V001__c.sql", ""}},
       {"duplicate-version V001__c", "duplicate-version V1__a"}},
      {"underscore is dot",
       {{"db/V1.1__a.sql", ""}, {"db/V1_1__a.sql", ""}},
       {"duplicate-version V1.1__a", "duplicate-version V1_1__a"}},
      {"one name in two subdirectories",
       {{"db/a/V1__a.sql", ""}, {"db/b/V1__a.sql", ""}},
       {"duplicate-version V1__a", "duplicate-version b/V1__a.sql"}},
      {"one name in two cases of .sql",
       {{"db/V1__a.sql", ""}, {"db/V1__a.SQL", ""}},
       {"duplicate-version V1__a", "duplicate-version V1__a.sql"}},
      {"two baselines of one version",
       {{"db/V1__a.sql", ""}, {"db/B1__x.sql", ""}, {"db/B1.0__y.sql", ""}},
       {"duplicate-version B1.0__y", "duplicate-version B1__x"}},
      {"a baseline beside the versioned script of its version",
       {{"db/V1__a.sql", ""}, {"db/B1__x.sql", ""}},
       {}},
      {"1.1 and 1.10 are two versions", {{"db/V1.1__a.sql", ""}, {"db/V1.10__a.sql", ""}}, {}},
      {"repeatable descriptions read _ as space",
       {{"db/V1__a.sql", ""}, {"db/R__a_b.sql", ""}, {"db/R__a b.sql", ""}},
       {"malformed R__a_b.sql: Flyway refuses a second repeatable script with description "
        "\"a b\", R__a b.sql"}},
      {"one repeatable name in two subdirectories",
       {{"db/V1__a.sql", ""}, {"db/x/R__v.sql", ""}, {"db/y/R__v.sql", ""}},
       {"malformed y/R__v.sql: Flyway refuses a second repeatable script with description "
        "\"v\", x/R__v.sql"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fakes::MemoryTree tree(c.files);
    Scan scan;
    ASSERT_FALSE(Flyway().Read(tree, "db", &scan));
    std::vector<check::Finding> findings;
    // Both passes write into one list: CompareWithoutBaseline first, then ApplyRules, which also
    // receives the scan's own findings.
    check::CompareWithoutBaseline(scan.Entries, Flyway(), &findings);
    check::ApplyRules(scan.Entries, Flyway(), false, scan.Findings, &findings);
    EXPECT_EQ(Describe(findings), c.findings);
  }
}

// Builds the baseline the check would record for files, with one entry per scanned script holding
// its version, checksum and rollback flag. EXPECT_FALSE is used because gtest's ASSERT macros only
// work in functions returning void.
check::Baseline BaselineOf(const std::map<std::string, std::string>& files) {
  fakes::MemoryTree tree(files);
  Scan scan;
  EXPECT_FALSE(Flyway().Read(tree, "db", &scan));
  check::Baseline baseline;
  baseline.MigrationsDir = "db";
  baseline.Layout = "flyway";
  for (const migrations::PlanEntry& e : scan.Entries) {
    baseline.Entries.push_back({e.Version, e.Checksum, e.RollbackAvailable, 0});
  }
  return baseline;
}

// What a change of the directory since its baseline reads as.
TEST(FlywayLayoutTest, ComparesWithItsBaseline) {
  // The baseline is taken from this tree; each case changes it and compares the changed tree with
  // that baseline.
  const std::map<std::string, std::string> then = {
      {"db/V1__init.sql", "a"},
      {"db/V1.1__b.sql", "b"},
      {"db/U1.1__b.sql", "undo"},
      {"db/R__views.sql", "v"},
  };
  // Checksums ignore line ends, a leading byte order mark and blank lines, but not a trailing
  // space. Versions compare as numbers: 1.10 and 1.05, which is 1.5, follow 1.1 and are added,
  // while 1.0.5 falls before it and is inserted. A move to a subdirectory with the same bytes and
  // version reads as no change.
  const struct {
    const char* name;
    std::map<std::string, std::string> changes;  // path -> bytes; empty bytes: gone
    std::vector<std::string> findings;
  } kCases[] = {
      {"nothing", {}, {}},
      {"an edited versioned script", {{"db/V1.1__b.sql", "b2"}}, {"changed V1.1__b"}},
      {"line ends only", {{"db/V1.1__b.sql", "b\r\n"}}, {}},
      {"a byte order mark and blank lines", {{"db/V1.1__b.sql", "\xEF\xBB\xBF\n\nb\n"}}, {}},
      {"a trailing space", {{"db/V1.1__b.sql", "b "}}, {"changed V1.1__b"}},
      {"an edited repeatable script", {{"db/R__views.sql", "v2"}}, {"repeatable-changed R__views"}},
      {"1.10 after 1.1", {{"db/V1.10__c.sql", "c"}}, {"added V1.10__c"}},
      {"1.0.5 before 1.1", {{"db/V1.0.5__c.sql", "c"}}, {"inserted V1.0.5__c"}},
      {"1.05 is 1.5, after 1.1", {{"db/V1.05__c.sql", "c"}}, {"added V1.05__c"}},
      {"1.0 duplicates 1",
       {{"db/V1.0__c.sql", "c"}},
       {"duplicate-version V1.0__c", "duplicate-version V1__init"}},
      {"moved to a subdirectory", {{"db/V1.1__b.sql", ""}, {"db/old/V1.1__b.sql", "b"}}, {}},
      {"a changed description",
       {{"db/V1.1__b.sql", ""}, {"db/V1.1__renamed.sql", "b"}},
       {"removed V1.1__b", "duplicate-version V1.1__renamed"}},
      {"an undo script removed", {{"db/U1.1__b.sql", ""}}, {"rollback-removed V1.1__b"}},
      {"an undo script added", {{"db/U1__init.sql", "undo"}}, {"rollback-added V1__init"}},
      {"a new repeatable script", {{"db/R__more.sql", "m"}}, {"added R__more"}},
      {"a baseline script at the last version",
       {{"db/B1.1__base.sql", "ab"}},
       {"added B1.1__base"}},
      {"a baseline script below the last version",
       {{"db/B1__base.sql", "a"}},
       {"inserted B1__base"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> now = then;
    // An empty value removes the path; any other value adds it or replaces its bytes.
    for (const auto& [path, bytes] : c.changes) {
      if (bytes.empty()) {
        now.erase(path);
      } else {
        now[path] = bytes;
      }
    }
    fakes::MemoryTree tree(now);
    Scan scan;
    ASSERT_FALSE(Flyway().Read(tree, "db", &scan));
    std::vector<check::Finding> findings;
    // The differences arrive as findings, followed by those ApplyRules adds.
    ASSERT_FALSE(check::Compare(BaselineOf(then), scan.Entries, "db", Flyway(), &findings));
    check::ApplyRules(scan.Entries, Flyway(), false, scan.Findings, &findings);
    EXPECT_EQ(Describe(findings), c.findings);
  }
}

TEST(FlywayLayoutTest, RefusesADirectoryWithoutMigrations) {
  Scan scan;
  // None of these is a script Flyway would run: an undo script alone, a callback, a misnamed
  // script and a script inside a hidden directory.
  fakes::MemoryTree none({{"db/U1__undo.sql", ""},
                          {"db/afterMigrate.sql", ""},
                          {"db/V5_x.sql", ""},
                          {"db/.git/V1__x.sql", ""}});
  // The directory argument is trimmed of spaces. A refused directory leaves no findings in the
  // scan, not even for the misnamed V5_x.sql.
  EXPECT_EQ(Flyway().Read(none, " db ", &scan).message(), "no Flyway migrations found in db");
  EXPECT_TRUE(scan.Findings.empty());
  EXPECT_EQ(Flyway().Read(none, "gone", &scan).message(),
            "read migrations directory gone: open gone: no such file or directory");
  // An empty directory argument falls back to src/main/resources/db/migration.
  EXPECT_EQ(Flyway().Read(none, "", &scan).message(),
            "read migrations directory src/main/resources/db/migration: open "
            "src/main/resources/db/migration: no such file or directory");
}

TEST(FlywayLayoutTest, LocatesTheScriptsOfABaselineVersion) {
  // The last argument picks the undo script, which swaps the leading V for U. A version that
  // already carries a subdirectory or an extension is used as is, and an empty directory takes the
  // default location.
  EXPECT_EQ(Flyway().PathOf(host::PathStyle::kPosix, "db", "V1_1__b", false), "db/V1_1__b.sql");
  EXPECT_EQ(Flyway().PathOf(host::PathStyle::kPosix, "db", "V1_1__b", true), "db/U1_1__b.sql");
  EXPECT_EQ(Flyway().PathOf(host::PathStyle::kPosix, "", "R__v", false),
            "src/main/resources/db/migration/R__v.sql");
  EXPECT_EQ(Flyway().PathOf(host::PathStyle::kPosix, "db", "b/V1__a.SQL", false), "db/b/V1__a.SQL");
}

// The command end to end: a baseline printed by the check, then the
// directory changed since.
TEST(FlywayLayoutTest, ChecksADirectoryEndToEnd) {
  fakes::FakeHost fake;
  // put registers listings and file contents on the fake host; an entry marked true, such as sub,
  // is a directory with its own listing.
  auto put = [&](const std::map<std::string, std::vector<fakes::DirEntry>>& listings,
                 const std::map<std::string, std::string>& files) {
    for (const auto& [dir, entries] : listings) fake.fs.AddListing(dir, entries);
    for (const auto& [path, bytes] : files) fake.fs.AddFile(path, bytes);
  };
  put({{"db", {{"V1__init.sql"}, {"R__views.sql"}, {"sub", true}}}, {"db/sub", {{"V1.1__b.sql"}}}},
      {{"db/V1__init.sql", "a"}, {"db/R__views.sql", "v"}, {"db/sub/V1.1__b.sql", "b"}});
  // The first argument is the program name. -print-baseline writes the baseline to standard
  // output, which fake.out captures.
  ASSERT_EQ(migration_plan_verify::Run({"v", "-layout", "flyway", "-dir", "db", "-print-baseline"},
                                       fake.host),
            0);
  const std::string baseline = fake.out.text;
  EXPECT_NE(baseline.find("\"version\": \"V1.1__b\""), std::string::npos);

  // The second run names no -dir and still reads db. Here R__views changed, V1.10__c is new and
  // V5_one.sql is misnamed, yet the command exits 0 with these findings.
  fakes::FakeHost now;
  now.fs.AddFile("plan.json", baseline);
  now.fs.AddListing(
      "db", {{"V1__init.sql"}, {"R__views.sql"}, {"V1.10__c.sql"}, {"V5_one.sql"}, {"sub", true}});
  now.fs.AddListing("db/sub", {{"V1.1__b.sql"}});
  now.fs.AddFile("db/V1__init.sql", "a");
  now.fs.AddFile("db/R__views.sql", "v2");
  now.fs.AddFile("db/V1.10__c.sql", "c");
  now.fs.AddFile("db/sub/V1.1__b.sql", "b");
  EXPECT_EQ(migration_plan_verify::Run(
                {"v", "-layout", "flyway", "-baseline", "plan.json", "-format", "json"}, now.host),
            0);
  // Each piece is looked for in the JSON output, and a failure prints the whole output.
  for (const char* expected : {"\"kind\": \"added\"", "\"kind\": \"repeatable-changed\"",
                               "\"kind\": \"misnamed\"", "\"name\": \"V5_one.sql\""}) {
    EXPECT_NE(now.out.text.find(expected), std::string::npos) << expected << "\n" << now.out.text;
  }
  // Nothing may go to standard error; the findings go only to standard output.
  EXPECT_EQ(now.err.text, "");
}

}  // namespace
}  // namespace layouts
