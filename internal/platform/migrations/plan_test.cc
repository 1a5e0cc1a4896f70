/*
 * Tests for Plan, each run against a fake host whose file system is built from listings, files,
 * existing names and injected failures, then checked through what the fake records of listings,
 * opens, status queries and read types. They pin down several things: ordering by whole path
 * bytes, pairing of rollback scripts by a status query, trimming of the directory text, checksums,
 * error messages with their causes and codes, Windows path rules, and that any failure leaves the
 * plan empty.
 */
#include "internal/platform/migrations/plan.h"

#include <gtest/gtest.h>

#include "internal/platform/fakes/fake_host.h"
#include "internal/platform/fakes/plan_entries.h"

namespace migrations {
namespace {

using fakes::DirEntry;
using fakes::FakeFileSystem;
using host::EntryType;
using host::PathStyle;

using fakes::kSha256OfNothing;
// The checksum expected for every script in the ordering test, each of which is given the content
// abc.
constexpr char kAbcSha[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Keeps only the Version of each entry, in plan order, so that whole orderings can be compared in
// one assertion.
std::vector<std::string> Versions(const std::vector<PlanEntry>& plan) {
  std::vector<std::string> versions;
  for (const PlanEntry& e : plan) versions.push_back(e.Version);
  return versions;
}

// Of the fifteen listed entries, eleven qualify. The ones left out are 1.down.sql (wrong suffix),
// sub.up.sql (a directory), x.UP.SQL (the suffix match is case-sensitive) and notes.txt.
TEST(PlanTest, OrdersByBytesAndPairsRollbacks) {
  fakes::FakeHost fake;
  FakeFileSystem& fs = fake.fs;
  fs.AddListing("db", {{"2_b.up.sql", false},
                       {"10_a.up.sql", false},
                       {"1.up.sql", false},
                       {"1-a.up.sql", false},
                       {"1_a.up.sql", false},
                       {"B.up.sql", false},
                       {"a.up.sql", false},
                       {"\xc3\xa9.up.sql", false},
                       {"20240101_b.up.sql", false},
                       {"20240101.up.sql", false},
                       {"20240101_a.up.sql", false},
                       {"1.down.sql", false},
                       {"sub.up.sql", true},
                       {"x.UP.SQL", false},
                       {"notes.txt", false}});
  for (const char* name : {"2_b", "10_a", "1", "1-a", "1_a", "B", "a", "\xc3\xa9", "20240101_b",
                           "20240101", "20240101_a"}) {
    fs.AddFile(std::string("db/") + name + ".up.sql", "abc");
  }
  fs.AddExisting("db/1.down.sql");

  std::vector<PlanEntry> plan;
  ASSERT_TRUE(Plan(fake.host, "db", &plan).ok());
  // Sorting is by path, not version. db/1-a.up.sql comes before db/1.up.sql because '-' (0x2D) is
  // below '.' (0x2E), although the version 1 is a prefix of 1-a. Likewise '.' is below '0' and '0'
  // is below '_', which places 1, 10_a and 1_a in that order, and B (0x42) sorts before a (0x61).
  EXPECT_EQ(Versions(plan),
            (std::vector<std::string>{"1-a", "1", "10_a", "1_a", "20240101", "20240101_a",
                                      "20240101_b", "2_b", "B", "a", "\xc3\xa9"}));
  // Index 1 is version 1, the only script given a rollback file.
  const PlanEntry& one = plan[1];
  EXPECT_EQ(one.UpFile, "db/1.up.sql");
  EXPECT_EQ(one.DownFile, "db/1.down.sql");
  EXPECT_EQ(one.Checksum, kAbcSha);
  EXPECT_TRUE(one.RollbackAvailable);
  EXPECT_EQ(plan[0].DownFile, "");
  EXPECT_FALSE(plan[0].RollbackAvailable);
  // One listing; one status query per forward script, for the formed name.
  EXPECT_EQ(fs.listed(), std::vector<std::string>{"db"});
  EXPECT_EQ(fs.queried().size(), plan.size());
  // The query names the rollback file formed from the first sorted script even though no such file
  // exists, so a missing rollback costs exactly one query.
  EXPECT_EQ(fs.queried()[0], "db/1-a.down.sql");
}

// With no listing added, the fake fails every directory with "no such file or directory". That
// lets each case show, through the error text alone, which directory was actually listed.
TEST(PlanTest, NormalisesTheDirectoryText) {
  struct Case {
    const char* dir;
    const char* listed;
  } cases[] = {
      {"", "migrations"},
      {"   ", "migrations"},
      {"\t", "migrations"},
      {"\xc2\xa0", "migrations"},      // no-break space
      {"\xe3\x80\x80", "migrations"},  // ideographic space
      {"  db/migrations \n", "db/migrations"},
      {"\xe2\x80\x8b"
       "db",
       "\xe2\x80\x8b"
       "db"},  // zero-width space stays
      {"\xef\xbb\xbf"
       "db",
       "\xef\xbb\xbf"
       "db"},                // so does a byte-order mark
      {"./db//", "./db//"},  // not cleaned
  };
  for (const Case& c : cases) {
    fakes::FakeHost fake;
    FakeFileSystem& fs = fake.fs;
    std::vector<PlanEntry> plan;
    Error err = Plan(fake.host, c.dir, &plan);
    EXPECT_EQ(fs.listed(), std::vector<std::string>{c.listed}) << c.dir;
    EXPECT_EQ(err.message(), std::string("read migrations directory ") + c.listed + ": open " +
                                 c.listed + ": no such file or directory");
    EXPECT_TRUE(plan.empty());
  }
}

TEST(PlanTest, Failures) {
  {
    fakes::FakeHost fake;
    FakeFileSystem& fs = fake.fs;
    // The host error's code, 20 here, must survive the wrapping and be visible both on the cause
    // and on the outer error.
    fs.FailListing("db", errors::Error::Host("open", "db", "not a directory", 20));
    std::vector<PlanEntry> plan;
    Error err = Plan(fake.host, "db", &plan);
    EXPECT_EQ(err.message(), "read migrations directory db: open db: not a directory");
    ASSERT_NE(err.cause(), nullptr);
    EXPECT_EQ(err.cause()->message(), "open db: not a directory");
    EXPECT_EQ(err.code(), 20);
  }
  {
    fakes::FakeHost fake;
    FakeFileSystem& fs = fake.fs;
    // The listing is registered under "db/", so the leading space in " db/" must be trimmed for it
    // to be found. None of the three entries qualifies: one is a rollback, one a directory, and
    // one has an upper-case suffix.
    fs.AddListing(
        "db/",
        {{"0001_init.down.sql", false}, {"0002_users.up.sql", true}, {"0003_seed.UP.SQL", false}});
    std::vector<PlanEntry> plan;
    Error err = Plan(fake.host, " db/", &plan);
    EXPECT_EQ(err.message(), "no .up.sql migrations found in db/");
    // Finding nothing is Plan's own error, so there is no host cause behind it.
    EXPECT_EQ(err.cause(), nullptr);
  }
}

TEST(PlanTest, ReadFailureStopsAtOnceWithNoPartialPlan) {
  fakes::FakeHost fake;
  FakeFileSystem& fs = fake.fs;
  fs.AddListing("d", {{"1.up.sql", false}, {"2.up.sql", false}, {"3.up.sql", false}});
  fs.AddFile("d/1.up.sql", "one");
  fs.AddFile("d/2.up.sql", std::string(300000, 'x'));
  fs.AddFile("d/3.up.sql", "three");
  // Fails past the first buffer, so a failure late in a large file counts.
  fs.FailRead("d/2.up.sql", errors::Error::Host("read", "d/2.up.sql", "input/output error", 5),
              200000);
  // The plan starts non-empty to prove that a failure clears it, not merely that nothing was
  // appended.
  std::vector<PlanEntry> plan{PlanEntry{}};
  Error err = Plan(fake.host, "d", &plan);
  EXPECT_EQ(err.message(), "read migration d/2.up.sql: read d/2.up.sql: input/output error");
  EXPECT_EQ(err.code(), 5);
  EXPECT_TRUE(plan.empty());
  // The third script is never opened: the first read error ends the run.
  EXPECT_EQ(fs.opened(), (std::vector<std::string>{"d/1.up.sql", "d/2.up.sql"}));
}

TEST(PlanTest, ScriptThatVanishesAfterTheListing) {
  fakes::FakeHost fake;
  FakeFileSystem& fs = fake.fs;
  fs.AddListing("d", {{"1.up.sql", false}, {"2.up.sql", false}});
  fs.AddFile("d/1.up.sql", "");
  fs.AddFile("d/2.up.sql", "");
  // Opening the first script deletes the second, which simulates a change made between the listing
  // and the reads.
  fs.OnOpen([&fs](const std::string& path) {
    if (path == "d/1.up.sql") fs.Remove("d/2.up.sql");
  });
  std::vector<PlanEntry> plan;
  Error err = Plan(fake.host, "d", &plan);
  EXPECT_EQ(err.message(), "read migration d/2.up.sql: open d/2.up.sql: no such file or directory");
  EXPECT_TRUE(plan.empty());
}

TEST(PlanTest, ScriptThatTurnsIntoADirectoryAfterTheListing) {
  // Listed as a file, a directory by the time it is read: the open still
  // succeeds on POSIX and the very first read fails. That failure must not
  // pass for an empty script.
  fakes::FakeHost fake;
  FakeFileSystem& fs = fake.fs;
  fs.AddListing("d", {{"1.up.sql", false}, {"2.up.sql", false}});
  fs.AddFile("d/1.up.sql", "");
  fs.AddFile("d/2.up.sql", "");
  fs.FailRead("d/1.up.sql", errors::Error::Host("read", "d/1.up.sql", "is a directory", 21));
  std::vector<PlanEntry> plan;
  Error err = Plan(fake.host, "d", &plan);
  EXPECT_EQ(err.message(), "read migration d/1.up.sql: read d/1.up.sql: is a directory");
  EXPECT_EQ(err.code(), 21);
  EXPECT_TRUE(plan.empty());
  // Only the first script is opened, so the failed read is reported, not skipped as an empty file.
  EXPECT_EQ(fs.opened(), std::vector<std::string>{"d/1.up.sql"});
}

TEST(PlanTest, ChecksumCoversEveryByteWhateverTheReadSizes) {
  std::string big;
  // The bytes vary along the whole file, so a chunk that was dropped or read twice would change
  // the digest.
  for (int i = 0; i < 400000; ++i) big.push_back(static_cast<char>(i * 7 + i / 13));
  // Every byte of big, and its first 5000 bytes.
  const std::string want = "92737853a083a3b81c9d433a30e5aadad43d3eb553881b7db91212af66768320";
  const std::string want_head = "64b7e2e3bef0e587fac4705f5b78ad0aeabea7822852f6f13ef9efac2243aa55";
  for (std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{4093}}) {
    fakes::FakeHost fake;
    FakeFileSystem& fs = fake.fs;
    // Path order puts d/e.up.sql first, so plan[0] is the empty script and plan[1] is the large
    // one.
    fs.AddListing("d", {{"x.up.sql", false}, {"e.up.sql", false}});
    // With chunk 1 only the first 5000 bytes are stored, and want_head is checked against them.
    fs.AddFile("d/x.up.sql", chunk == 1 ? big.substr(0, 5000) : big);
    fs.AddFile("d/e.up.sql", "");
    fs.SetReadChunk(chunk);
    std::vector<PlanEntry> plan;
    ASSERT_TRUE(Plan(fake.host, "d", &plan).ok());
    EXPECT_EQ(plan[0].Checksum, kSha256OfNothing);
    EXPECT_EQ(plan[1].Checksum, chunk == 1 ? want_head : want);
  }
}

TEST(PlanTest, WindowsPathRules) {
  fakes::FakeHost fake(PathStyle::kWindows);
  FakeFileSystem& fs = fake.fs;
  // The listing is looked up by the directory exactly as typed, but the entry paths are cleaned to
  // backslash form without the leading dot and doubled separators.
  fs.AddListing("./db//migrations/", {{"0001_init.up.sql", false}});
  fs.AddFile("db\\migrations\\0001_init.up.sql", "x");
  fs.AddExisting("db\\migrations\\0001_init.down.sql");
  std::vector<PlanEntry> plan;
  ASSERT_TRUE(Plan(fake.host, "./db//migrations/", &plan).ok());
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].Version, "0001_init");
  EXPECT_EQ(plan[0].UpFile, "db\\migrations\\0001_init.up.sql");
  EXPECT_EQ(plan[0].DownFile, "db\\migrations\\0001_init.down.sql");
}

// A name that cleaning changes: in the current directory a leading element
// with a colon is kept from reading as a drive, so its path starts ".\\" and
// sorts before the plain names.
TEST(PlanTest, WindowsNameWithAColonOrdersByItsPath) {
  fakes::FakeHost fake(PathStyle::kWindows);
  FakeFileSystem& fs = fake.fs;
  fs.AddListing(".", {{"b.up.sql", false}, {"c:x.up.sql", false}, {"a.up.sql", false}});
  fs.AddFile("a.up.sql", "");
  fs.AddFile("b.up.sql", "");
  fs.AddFile(".\\c:x.up.sql", "");
  fs.AddExisting(".\\c:x.down.sql");
  std::vector<PlanEntry> plan;
  ASSERT_TRUE(Plan(fake.host, ".", &plan).ok());
  EXPECT_EQ(Versions(plan), (std::vector<std::string>{"c:x", "a", "b"}));
  EXPECT_EQ(plan[0].UpFile, ".\\c:x.up.sql");
  EXPECT_EQ(plan[0].DownFile, ".\\c:x.down.sql");
  EXPECT_EQ(plan[1].UpFile, "a.up.sql");
  // The rollback queries follow the same path order as the plan.
  EXPECT_EQ(fs.queried(),
            (std::vector<std::string>{".\\c:x.down.sql", "a.down.sql", "b.down.sql"}));
}

// The host may read a script the listing called a regular file with fewer
// checks, so each script must be read with its own entry's type, whichever
// way the names were put in order.
TEST(PlanTest, EachScriptIsReadAsItsListingDescribedIt) {
  constexpr EntryType kRegular = EntryType::kRegular;
  constexpr EntryType kOther = EntryType::kOther;
  struct Case {
    PathStyle style;
    std::string dir;
    std::vector<DirEntry> listing;
    std::vector<std::string> opened;
    std::vector<EntryType> read_as;
  } cases[] = {
      {PathStyle::kPosix,
       "d",
       {{"3.up.sql", false, kOther},
        {"1.up.sql", false, kRegular},
        {"2.up.sql", false, kOther},
        {"20.up.sql", false, kRegular},
        {"1.down.sql", false, kOther}},
       {"d/1.up.sql", "d/2.up.sql", "d/20.up.sql", "d/3.up.sql"},
       {kRegular, kOther, kRegular, kOther}},
      // By whole paths: a name with a colon changes under cleaning.
      {PathStyle::kWindows,
       ".",
       {{"b.up.sql", false, kRegular},
        {"c:x.up.sql", false, kOther},
        {"a.up.sql", false, kRegular}},
       {".\\c:x.up.sql", "a.up.sql", "b.up.sql"},
       {kOther, kRegular, kRegular}},
  };
  for (const Case& c : cases) {
    fakes::FakeHost fake(c.style);
    FakeFileSystem& fs = fake.fs;
    fs.AddListing(c.dir, c.listing);
    // Only the forward scripts are made readable, so opening anything else would fail the run.
    for (const std::string& path : c.opened) fs.AddFile(path, path);
    std::vector<PlanEntry> plan;
    Error err = Plan(fake.host, c.dir, &plan);
    // An Error converts to true when it holds a failure.
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(fs.opened(), c.opened);
    EXPECT_EQ(fs.read_as(), c.read_as) << c.dir;
  }
}

// Only one final ".up.sql" is cut: ".up.sql" gives an empty version and "a.up.sql.up.sql" gives
// "a.up.sql". The rollback name replaces just that suffix, so the empty version pairs with
// ".down.sql". ".up.sql" sorts first because '.' is below 'a'.
TEST(PlanTest, VersionCutsOneSuffix) {
  fakes::FakeHost fake;
  FakeFileSystem& fs = fake.fs;
  fs.AddListing(".", {{".up.sql", false}, {"a.up.sql.up.sql", false}});
  fs.AddFile(".up.sql", "");
  fs.AddFile("a.up.sql.up.sql", "");
  fs.AddExisting(".down.sql");
  std::vector<PlanEntry> plan;
  ASSERT_TRUE(Plan(fake.host, ".", &plan).ok());
  EXPECT_EQ(Versions(plan), (std::vector<std::string>{"", "a.up.sql"}));
  EXPECT_EQ(plan[0].UpFile, ".up.sql");
  EXPECT_EQ(plan[0].DownFile, ".down.sql");
  EXPECT_EQ(fs.queried()[1], "a.up.sql.down.sql");
}

}  // namespace
}  // namespace migrations
