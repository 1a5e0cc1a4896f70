/*
 * Drives Run end to end through a fake host whose file system, standard streams, clock and process
 * runner the tests fill in and then inspect. The fixture lays out the same three empty scripts
 * under both db and migrations, plus a baseline file, so each case changes only what it needs.
 * Cases check the exit status, the exact report or diagnostic, how many writes reached standard
 * output, which directories were listed and whether standard input was read; together these pin
 * down the order of Run's steps. The -base cases script every git command with its reply.
 */
#include "cmd/migration-plan-verify/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cmd/migration-plan-verify/options.h"
#include "internal/platform/fakes/fake_host.h"
#include "internal/platform/fakes/plan_entries.h"

namespace migration_plan_verify {
namespace {

using fakes::kSha256OfNothing;
// A 64-character checksum that differs from the checksum of the empty scripts, so the baseline's
// 0002_users no longer matches the empty file on disk and is reported as changed.
const std::string kOldSha(64, 'a');

// A baseline of db with 0001_init as it is now and 0002_users as it was.
std::string Baseline(const std::string& dir = "db") {
  // The directory is pasted into the JSON text unescaped, so a caller can pass JSON escapes:
  // Baseline(" \\t") yields a migrations_dir that decodes to a blank and a tab. 0001_init carries
  // the empty-content checksum and a rollback, which matches the fixture, so only 0002_users
  // drifts.
  return "{\"migrations_dir\": \"" + dir +
         "\", \"migration_sequence\": ["
         "{\"version\": \"0001_init\", \"checksum\": \"" +
         kSha256OfNothing +
         "\", \"rollback_available\": true},"
         "{\"version\": \"0002_users\", \"checksum\": \"" +
         kOldSha + "\", \"rollback_available\": false}]}\n";
}

// The single text-report line expected whenever the default baseline meets the fixture's scripts:
// the current checksum first, then the baseline's.
const std::string kChanged = "- changed 0002_users checksum=" + std::string(kSha256OfNothing) +
                             " baseline=" + kOldSha + "\n";

// Both db and migrations hold identical scripts, so whichever directory Run settles on can be
// planned and yields the same finding; the listing is what shows which directory was chosen.
class VerifyRunTest : public ::testing::Test {
 protected:
  VerifyRunTest() {
    for (const std::string dir : {"db", "migrations"}) {
      fake_.fs.AddListing(dir, {{"0001_init.up.sql", false},
                                {"0001_init.down.sql", false},
                                {"0002_users.up.sql", false}});
      // The scripts are empty, so every current checksum is kSha256OfNothing.
      fake_.fs.AddFile(dir + "/0001_init.up.sql", "");
      fake_.fs.AddFile(dir + "/0001_init.down.sql", "");
      fake_.fs.AddFile(dir + "/0002_users.up.sql", "");
    }
    // The default baseline names db as its directory, so a run given only -baseline plan.json
    // plans db.
    fake_.fs.AddFile("plan.json", Baseline());
  }

  int Run(std::vector<std::string> args) { return migration_plan_verify::Run(args, fake_.host); }

  fakes::FakeHost fake_;
};

TEST_F(VerifyRunTest, ReportsEachFindingAndExitsThreeOnDrift) {
  // No -dir and no directories after the options, so the baseline's migrations_dir (db) is
  // planned; the one changed script fails the check, giving status 3.
  EXPECT_EQ(Run({"v", "-baseline", "plan.json"}), 3);
  // The whole text report arrives in a single write, header included.
  EXPECT_EQ(fake_.out.writes,
            (std::vector<std::string>{"Baseline: plan.json\nMigration directory: db\n"
                                      "Findings: 1\n" +
                                      kChanged}));
  EXPECT_EQ(fake_.err.text, "");
  EXPECT_EQ(fake_.fs.listed(), std::vector<std::string>{"db"});
  // The verify report carries no generation time, so the clock is never read.
  EXPECT_EQ(fake_.clock.reads(), 0);
}

// Each case feeds the baseline through standard input ("-") and varies where the directory comes
// from. The header prints the directory exactly as given, while the listing shows the trimmed or
// defaulted name that was actually planned.
TEST_F(VerifyRunTest, StandardInputAndTheDirectoryToPlan) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string stdin_text;
    std::string header;  // the first two lines
    std::string listed;
  } kCases[] = {
      {"the baseline from standard input",
       {"v", "-baseline", "-"},
       Baseline(),
       "Baseline: -\nMigration directory: db\n",
       "db"},
      {"-dir wins over the baseline's directory",
       {"v", "-baseline", "-", "-dir", " db "},
       Baseline("gone"),
       "Baseline: -\nMigration directory:  db \n",
       "db"},
      {"-dir given empty plans migrations",
       {"v", "-dir=", "-baseline=-"},
       Baseline(),
       "Baseline: -\nMigration directory: \n",
       "migrations"},
      {"the baseline's directory, trimmed and defaulted as -dir is",
       {"v", "-baseline", "-"},
       Baseline(" \\t"),
       "Baseline: -\nMigration directory: \" \\t\"\n",
       "migrations"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fakes::FakeHost fake;
    fake.fs.AddListing(
        c.listed,
        {{"0001_init.up.sql", false}, {"0001_init.down.sql", false}, {"0002_users.up.sql", false}});
    fake.fs.AddFile(c.listed + "/0001_init.up.sql", "");
    fake.fs.AddFile(c.listed + "/0001_init.down.sql", "");
    fake.fs.AddFile(c.listed + "/0002_users.up.sql", "");
    fake.in.text = c.stdin_text;
    fake.in.chunk = 7;  // a pipe hands the document over in pieces
    EXPECT_EQ(migration_plan_verify::Run(c.args, fake.host), 3);
    EXPECT_EQ(fake.out.text, c.header + "Findings: 1\n" + kChanged);
    EXPECT_EQ(fake.err.text, "");
    // Exactly one directory is listed, the one the case expects, and never the baseline's "gone"
    // when -dir overrides it.
    EXPECT_EQ(fake.fs.listed(), std::vector<std::string>{c.listed});
  }
}

// ok.json knows only 0001_init, without a rollback. Its down script now exists, so 0001_init
// becomes rollback-added, and 0002_users, absent from the baseline, becomes added. Neither finding
// fails, so the status is 0 and drift is false.
TEST_F(VerifyRunTest, NoFailingFindingExitsZero) {
  fake_.fs.AddFile("ok.json",
                   "{\"migrations_dir\": \"db\", \"migration_sequence\": [{\"version\": "
                   "\"0001_init\", \"checksum\": \"" +
                       std::string(kSha256OfNothing) + "\", \"rollback_available\": false}]}");
  EXPECT_EQ(Run({"v", "-baseline", "ok.json", "-format", "json"}), 0);
  // The JSON report, like the text one, reaches standard output in one write.
  EXPECT_EQ(fake_.out.writes.size(), 1u);
  EXPECT_EQ(fake_.out.text,
            "{\n  \"baseline\": \"ok.json\",\n  \"migrations_dir\": \"db\",\n  \"drift\": false,\n"
            "  \"findings\": [\n"
            "    {\n      \"kind\": \"rollback-added\",\n      \"version\": \"0001_init\"\n    },\n"
            "    {\n      \"kind\": \"added\",\n      \"version\": \"0002_users\",\n"
            "      \"checksum\": \"" +
                std::string(kSha256OfNothing) + "\"\n    }\n  ]\n}\n");
}

// Each failure: one diagnostic, nothing on standard output, and what comes
// after it is not done.
TEST_F(VerifyRunTest, FailuresInTheirOrder) {
  // The usage text takes the program name from args[0], here "v".
  const std::string usage = UsageText("v");
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;
    bool reads_input;
    std::vector<std::string> listed;
  } kCases[] = {
      {"an -order that no runner has",
       {"v", "-baseline", "-", "-order", "Numeric"},
       2,
       "invalid value \"Numeric\" for flag -order: must be bytes or numeric\n" + usage,
       false,
       {}},
      {"an empty -baseline",
       {"v", "-baseline="},
       2,
       "flag required but not provided: -baseline\n" + usage,
       false,
       {}},
      {"a malformed command line",
       {"v", "-baseline", "-", "-x"},
       2,
       "flag provided but not defined: -x\n" + usage,
       false,
       {}},
      {"help", {"v", "-baseline", "-", "-h"}, 0, usage, false, {}},
      {"the format before the baseline",
       {"v", "-baseline", "-", "-format", "yaml"},
       1,
       "unsupported format \"yaml\"\n",
       false,
       {}},
      {"an unreadable baseline file",
       {"v", "-baseline", "nope.json", "-dir", "db"},
       1,
       "read baseline nope.json: open nope.json: no such file or directory\n",
       false,
       {}},
      {"standard input that fails",
       {"v", "-baseline", "-"},
       1,
       "read baseline /dev/stdin: read /dev/stdin: bad file descriptor\n",
       true,
       {}},
      {"a directory that cannot be planned",
       {"v", "-baseline", "plan.json", "-dir", "gone"},
       1,
       "migration plan error: read migrations directory gone: open gone: no such file or "
       "directory\n",
       false,
       {"gone"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fakes::FakeHost fake;
    fake.fs.AddFile("plan.json", Baseline());
    // Every case's host fails both the listing of "gone" and any read of standard input, so a case
    // that went one step past its expected failure would show a different error, a read, or a
    // listing.
    fake.fs.FailListing("gone", errors::Error::New("open gone: no such file or directory"));
    fake.in.failure = errors::Error::New("read /dev/stdin: bad file descriptor");
    EXPECT_EQ(migration_plan_verify::Run(c.args, fake.host), c.status);
    EXPECT_EQ(fake.out.text, "");
    EXPECT_EQ(fake.err.text, c.err);
    // Only the standard-input case gets far enough to read; the -order, -format and flag errors
    // come earlier even though "-baseline -" is present.
    EXPECT_EQ(fake.in.reads > 0, c.reads_input);
    // Each layout tries the directory once more for its suggestion.
    std::vector<std::string> listed = fake.fs.listed();
    // std::unique drops only adjacent repeats, so the repeated attempts on "gone" count once while
    // a listing of some other directory would still show.
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    EXPECT_EQ(listed, c.listed);
  }
}

TEST_F(VerifyRunTest, AnInvalidBaselineIsRefusedBeforePlanning) {
  fake_.in.text = "{\"migrations_dir\": \"db\",\n \"migration_sequence\": [}";
  EXPECT_EQ(Run({"v", "-baseline", "-"}), 1);
  EXPECT_EQ(fake_.err.text,
            "invalid baseline /dev/stdin:2:25: syntax error while parsing value - unexpected "
            "'}'; expected '[', '{', or a literal\n");
  EXPECT_EQ(fake_.out.text, "");
  // The baseline is rejected before any directory is listed.
  EXPECT_TRUE(fake_.fs.listed().empty());
}

TEST_F(VerifyRunTest, AReportThatCannotBeWrittenExitsOne) {
  // Either report fails at its only write.
  for (const auto& [format, writes_before] : {std::pair{"text", 0L}, std::pair{"json", 0L}}) {
    SCOPED_TRACE(format);
    fakes::FakeHost fake;
    fake.fs.AddListing("db", {{"0002_users.up.sql", false}});
    fake.fs.AddFile("db/0002_users.up.sql", "");
    fake.fs.AddFile("plan.json", Baseline());
    // A fail_after_writes of 0 makes the very first write fail, and each report has only one
    // write, so nothing reaches standard output.
    fake.out.fail_after_writes = writes_before;
    fake.out.failure = errors::Error::New("write /dev/stdout: no space left on device");
    EXPECT_EQ(
        migration_plan_verify::Run({"v", "-baseline", "plan.json", "-format", format}, fake.host),
        1);
    EXPECT_EQ(fake.err.text, "write verify report: write /dev/stdout: no space left on device\n");
    EXPECT_EQ(fake.out.text, writes_before == 0 ? "" : "Baseline: plan.json\n");
  }
}

// With no arguments at all, not even a program name, there is nothing
// malformed: the directory's own rules run on migrations.
TEST_F(VerifyRunTest, WithoutArgumentsTheRulesRunOnMigrations) {
  EXPECT_EQ(Run({}), 0);
  // With neither -baseline nor -base the header carries only the directory line, and the fixture's
  // migrations directory gives its own rules nothing to find.
  EXPECT_EQ(fake_.out.text, "Migration directory: migrations\nFindings: 0\n");
  EXPECT_EQ(fake_.err.text, "");
  EXPECT_EQ(fake_.fs.listed(), std::vector<std::string>{"migrations"});
}

// With -base, each failure of git is status 1, one line, nothing on
// standard output, and comes before the directory's own failure (db is
// not there either): the directory is read while git runs, but without a
// base there is no check. The git layer's own cases are in
// git_tree_test.cc.
TEST_F(VerifyRunTest, BaseFailuresStopTheCheckBeforeAnyReport) {
#ifdef MIGRATION_PLAN_TEST_UNDER_QEMU
  GTEST_SKIP() << "-base reads git on a thread, and qemu-user here starts none";
#endif
  // The first git command Run issues; answering it with a failure ends the check at that point,
  // before any other command is run.
  const std::string rev_parse =
      "git rev-parse --is-shallow-repository --show-prefix --show-toplevel";
  const struct {
    const char* name;
    fakes::FakeProcessRunner::Reply reply;
    std::string err;
  } kCases[] = {
      {"git missing", {0, "", "", true, {}}, "-base: git is not installed (or not on PATH)\n"},
      {"outside a repository", {128, "", "fatal: not a git repository (or any parent)\n"},
       "-base: not inside a git repository\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fakes::FakeHost fake;
    fake.processes.Answer(rev_parse, c.reply);
    // The status and message are git's, even though db does not exist in this fake file system.
    EXPECT_EQ(migration_plan_verify::Run({"v", "-base", "main", "db"}, fake.host), 1);
    EXPECT_EQ(fake.out.text, "");
    EXPECT_EQ(fake.err.text, c.err);
  }
}

// Several directories: one report, each finding naming its directory, the
// status the worst; the base read for all of them in one listing.
TEST_F(VerifyRunTest, SeveralDirectoriesAgainstABase) {
#ifdef MIGRATION_PLAN_TEST_UNDER_QEMU
  GTEST_SKIP() << "-base reads git on a thread, and qemu-user here starts none";
#endif
  const std::string base(40, 'c');
  const std::string rev(40, 'a');
  const std::string head(40, 'b');
  // Answering in this order walks Run's -base path: locate the repository (not shallow, empty
  // prefix, top level /repo), resolve main and HEAD to commits, then take their merge base.
  fake_.processes.Answer("git rev-parse --is-shallow-repository --show-prefix --show-toplevel",
                         {0, "false\n\n/repo\n"});
  fake_.processes.Answer("git rev-parse --verify --quiet main^{commit}", {0, rev + "\n"});
  fake_.processes.Answer("git rev-parse --verify --quiet HEAD^{commit}", {0, head + "\n"});
  fake_.processes.Answer("git merge-base " + rev + " " + head, {0, base + "\n"});
  // At the base, migrations/ holds 0001_init as it is now; db/ is not there.
  const std::string blob(40, '1');
  // Both directories are listed at the base in one ls-tree call, each given with a trailing slash.
  // Only migrations/0001_init.up.sql exists at the base, as a blob of size 0.
  fake_.processes.Answer(
      "git --literal-pathspecs ls-tree -r -t -z --full-tree " + base + " -- db/ migrations/",
      {0, "100644 blob " + blob + "       0\tmigrations/0001_init.up.sql" + std::string(1, '\0')});
  // The batch read returns that blob's empty content, so its checksum at the base matches the
  // current empty file.
  fake_.processes.Answer("git cat-file --batch --buffer", {0, blob + " blob 0\n\n"});
  // migrations: 0001_init was at the base without a rollback and now has one (rollback-added);
  // 0002_users is new (added). db is absent at the base, so both of its scripts are added. None of
  // these fail, so the status is 0, and the report follows the order the directories were given.
  EXPECT_EQ(Run({"v", "-base", "main", "migrations", "db"}), 0);
  const std::string added = "- added 0002_users checksum=" + std::string(kSha256OfNothing) + "\n";
  EXPECT_EQ(fake_.out.text, "Base: main\nMerge base: " + base +
                                "\nMigration directory: migrations\nFindings: 2\n"
                                "- rollback-added 0001_init\n" + added +
                                "Migration directory: db\nFindings: 2\n"
                                "- added 0001_init checksum=" + std::string(kSha256OfNothing) +
                                "\n" + added);
  EXPECT_EQ(fake_.err.text, "");
  // The six commands are the repository query, two revision checks, merge-base, the single ls-tree
  // and the single cat-file batch.
  EXPECT_EQ(fake_.processes.runs().size(), 6u);
}

}  // namespace
}  // namespace migration_plan_verify
