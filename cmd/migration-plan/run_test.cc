/*
 * Runs the command on a fake host whose "db" directory holds two migrations, one without a down
 * script. The tests check exit statuses, the exact output and diagnostics, the number of clock
 * reads, and the order in which failures are reported.
 */
#include "cmd/migration-plan/run.h"

#include <gtest/gtest.h>

#include "internal/platform/fakes/fake_host.h"
#include "internal/platform/fakes/plan_entries.h"

namespace migration_plan {
namespace {

using fakes::FakeStream;

using fakes::kSha256OfNothing;

class RunTest : public ::testing::Test {
 protected:
  // A POSIX-style host whose clock is fixed at one instant.
  RunTest()
      : fake_(host::PathStyle::kPosix, host::Instant{1'900'000'000, 250'000'000}),
        fs_(fake_.fs),
        clock_(fake_.clock),
        out_(fake_.out),
        err_(fake_.err) {
    // All three scripts are empty, so each checksum is the SHA-256 of nothing.
    fs_.AddListing(
        "db",
        {{"0001_init.up.sql", false}, {"0001_init.down.sql", false}, {"0002_users.up.sql", false}});
    fs_.AddFile("db/0001_init.up.sql", "");
    fs_.AddFile("db/0001_init.down.sql", "");
    fs_.AddFile("db/0002_users.up.sql", "");
  }

  int Run(std::vector<std::string> args) { return migration_plan::Run(args, fake_.host); }

  fakes::FakeHost fake_;
  fakes::FakeFileSystem& fs_;
  fakes::FakeClock& clock_;
  FakeStream& out_;
  FakeStream& err_;
};

// The text report for the fixture, one string per expected write. 0002_users lacks a down script,
// so rollback is not ready.
const std::vector<std::string> kReportLines = {
    "Migration directory: db\n",
    "Migration count: 2\n",
    "Rollback ready: false\n",
    std::string("- 0001_init checksum=") + kSha256OfNothing +
        " up=db/0001_init.up.sql rollback=db/0001_init.down.sql\n",
    std::string("- 0002_users checksum=") + kSha256OfNothing +
        " up=db/0002_users.up.sql rollback=missing\n",
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

const std::string kReport = Joined(kReportLines);

TEST_F(RunTest, TextReportOneWritePerLineThenTheGate) {
  // The gate returns 2 after the full report is written, and the clock is read exactly once.
  EXPECT_EQ(Run({"mp", "-dir", "db", "-require-rollback"}), 2);
  EXPECT_EQ(out_.text, kReport);
  EXPECT_EQ(out_.writes, kReportLines);
  EXPECT_EQ(err_.writes, std::vector<std::string>{"missing rollback files for: [0002_users]\n"});
  EXPECT_EQ(clock_.reads(), 1);
}

TEST_F(RunTest, FailingStandardOutputChangesNothing) {
  // Standard output fails after its first write, so only the first line arrives and the status is
  // unchanged.
  out_.fail_after_writes = 1;
  EXPECT_EQ(Run({"mp", "-dir", "db", "-require-rollback"}), 2);
  EXPECT_EQ(out_.text, "Migration directory: db\n");
  EXPECT_EQ(err_.text, "missing rollback files for: [0002_users]\n");

  // Standard error refusing every write changes no exit status either.
  err_.fail_after_writes = 0;
  EXPECT_EQ(Run({"mp", "-dir", "db"}), 0);
  EXPECT_EQ(Run({"mp", "-x"}), 2);
}

TEST_F(RunTest, PartialWritesStillDeliverWholeLines) {
  // Capping each write at 3 bytes forces partial writes, yet the whole report arrives.
  out_.max_per_write = 3;
  EXPECT_EQ(Run({"mp", "-dir", "db"}), 0);
  EXPECT_EQ(out_.text, kReport);
  EXPECT_EQ(err_.text, "");
}

TEST_F(RunTest, PlanningFailureComesFirst) {
  // The missing directory fails first, so the bad format and the gate are never reached and the
  // clock is never read.
  EXPECT_EQ(Run({"mp", "-dir", "nope", "-format", "xml", "-require-rollback"}), 1);
  EXPECT_EQ(out_.text, "");
  EXPECT_EQ(err_.text,
            "migration plan error: read migrations directory nope: open nope: no such file or "
            "directory\n");
  EXPECT_EQ(clock_.reads(), 0);
}

TEST_F(RunTest, FormatIsCheckedAfterPlanning) {
  // Format names are case-sensitive. Planning and the clock read happen before "Text" is refused.
  EXPECT_EQ(Run({"mp", "-dir", "db", "-require-rollback", "-format", "Text"}), 1);
  EXPECT_EQ(out_.text, "");
  EXPECT_EQ(err_.text, "unsupported format \"Text\"\n");
  EXPECT_EQ(fs_.opened().size(), 2u);  // every script was read first
  EXPECT_EQ(clock_.reads(), 1);
}

TEST_F(RunTest, JsonWriteFailureSkipsTheGate) {
  // This failure is returned by the first write to standard output.
  out_.fail_after_writes = 0;
  out_.failure = errors::Error::Host("write", "/dev/stdout", "broken pipe", 32);
  EXPECT_EQ(Run({"mp", "-dir", "db", "-format", "json", "-require-rollback"}), 1);
  EXPECT_EQ(err_.text, "encode migration plan: write /dev/stdout: broken pipe\n");
}

TEST_F(RunTest, JsonReportThenTheGate) {
  // The whole JSON document goes out in a single write and ends in "}\n".
  EXPECT_EQ(Run({"mp", "-dir", "db", "-format", "json", "-require-rollback"}), 2);
  ASSERT_EQ(out_.writes.size(), 1u);  // one document, one write
  EXPECT_EQ(out_.text.substr(out_.text.size() - 2), "}\n");
  EXPECT_EQ(err_.text, "missing rollback files for: [0002_users]\n");
}

TEST_F(RunTest, ProgramNameInTheUsageText) {
  // The usage text goes to standard error and names the program exactly as given.
  EXPECT_EQ(Run({"./mp", "-h"}), 0);
  EXPECT_EQ(err_.text.substr(0, err_.text.find('\n')), "Usage of ./mp:");
  EXPECT_EQ(out_.text, "");
  err_.text.clear();
  // A host that gives no program name: the executable's path stands in.
  EXPECT_EQ(Run({}), 1);
  // An empty program name falls back to the fake host's executable path in the usage line.
  EXPECT_EQ(Run({"", "-bad"}), 2);
  EXPECT_NE(err_.text.find("flag provided but not defined: -bad\nUsage of "
                           "C:\\tools\\migration-plan.exe:\n"),
            std::string::npos);
}

}  // namespace
}  // namespace migration_plan
