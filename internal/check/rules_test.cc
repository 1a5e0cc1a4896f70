/*
 * Tests the version-number and run-order helpers and the directory rules. It covers LooksMisnamed
 * on positive and negative names, ApplyRules' report order with and without comparison findings,
 * and ResolveLineEndings on a fake host. Entry builds plan entries whose UpFile has the
 * db/VERSION.up.sql shape that EntryPath relies on. Describe flattens findings to "kind
 * version-or-name" strings, so a whole report compares as one vector.
 */
#include "internal/check/rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/platform/fakes/fake_host.h"

namespace check {
namespace {

// A number must be ASCII digits at the very start, followed by "_". Leading zeros are dropped, so
// 000_x gives 0. A bare 0005, v5_x, _5, 5-x and non-ASCII leading bytes give none.
TEST(OrderTest, TheNumberOfAVersion) {
  const struct {
    const char* version;
    const char* number;
  } kCases[] = {
      {"0005_add_users", "5"},
      {"5_b", "5"},
      {"0_x", "0"},
      {"000_x", "0"},
      {"12_", "12"},
      {"0005", ""},
      {"v5_x", ""},
      {"_5", ""},
      {"5-x", ""},
      {"5.x_y", ""},
      {"", ""},
      {"\xd9\xa5_x", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(VersionNumber(c.version), c.number) << c.version;

  // ParseOrder accepts only the exact lower-case words, with no trimming. Each rejected input
  // leaves its result unasserted.
  Order order = Order::kBytes;
  EXPECT_TRUE(ParseOrder("numeric", &order));
  EXPECT_EQ(order, Order::kNumeric);
  EXPECT_TRUE(ParseOrder("bytes", &order));
  EXPECT_EQ(order, Order::kBytes);
  for (const char* bad : {"", "Numeric", "bytes ", "number"}) {
    EXPECT_FALSE(ParseOrder(bad, &order)) << bad;
  }
}

TEST(OrderTest, RunOrder) {
  // Sixty nines exceed any 64-bit integer, yet 60 nines runs before 1 followed by 60 nines, so
  // numbers compare by value at any length.
  const std::string big(60, '9');
  // Each list in run order.
  const std::vector<std::string> numeric = {"0_z",      "01_c",           "1_b",  "9_a", "10_a",
                                            big + "_a", "1" + big + "_a", "0005", "a_1", "z"};
  // Every ordered pair is checked both ways against list position. The i == j case also requires
  // that a key never runs before itself.
  for (std::size_t i = 0; i < numeric.size(); ++i) {
    for (std::size_t j = 0; j < numeric.size(); ++j) {
      EXPECT_EQ(RunsBefore(MakeRunKey(Order::kNumeric, numeric[i]),
                           MakeRunKey(Order::kNumeric, numeric[j])),
                i < j)
          << numeric[i] << " " << numeric[j];
    }
  }
  // Here 1-a runs before 1 even though 1 is a prefix of it, so this byte order is not that of the
  // bare version strings.
  const std::vector<std::string> bytes = {"1-a", "1", "10_a", "1_a", "9_a"};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    for (std::size_t j = 0; j < bytes.size(); ++j) {
      EXPECT_EQ(
          RunsBefore(MakeRunKey(Order::kBytes, bytes[i]), MakeRunKey(Order::kBytes, bytes[j])),
          i < j)
          << bytes[i] << " " << bytes[j];
    }
  }
}

// Only the tail of a name matters, so 1.up.sql.sql.up..sql is misnamed. The name 0001.down.sql is
// an exact rollback and is fine, and up.sql has nothing before its up.
TEST(RulesTest, NamesThatLookLikeScripts) {
  for (const char* name :
       {"0001.UP.SQL", "0021_x_up.sql", "30_ignore_autotag.up..sql", "7-x-down.sql",
        "0001.Down.sql", "1.up-.sql", "x_DOWN_SQL", "_up.sql", "1.up.sql.sql.up..sql"}) {
    EXPECT_TRUE(LooksMisnamed(name)) << name;
  }
  for (const char* name :
       {"0001.down.sql", "up.sql", "0001up.sql", "0001.up.sql.bak", "0001.upsql", "0001.sup.sql",
        "README.md", "0001.up", "x.setup.sql", "1.up.sqlx", ""}) {
    EXPECT_FALSE(LooksMisnamed(name)) << name;
  }
}

migrations::PlanEntry Entry(const std::string& version, bool rollback) {
  migrations::PlanEntry entry;
  entry.Version = version;
  entry.UpFile = "db/" + version + ".up.sql";
  entry.RollbackAvailable = rollback;
  entry.Checksum = std::string(64, '0');
  return entry;
}

std::vector<std::string> Describe(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const Finding& f : findings) {
    out.push_back(std::string(KindName(f.Kind)) + " " + (f.Version.empty() ? f.Name : f.Version));
  }
  return out;
}

// In the byte-order case, no version finding arises. README.md and the directory sub_up.sql are
// skipped, and 9_a.down.sql has its 9_a. The rest sort by name, with '0' before '3' before '8'
// before 'b' before 'n'. In the numeric case, 9_a runs before 10_b. The unnumbered init and x
// (with U+FFFD) come after them, and 10_b's rollback-missing is suppressed by its
// rollback-removed.
TEST(RulesTest, TheDirectorysOwnRulesInReportOrder) {
  const std::vector<migrations::PlanEntry> plan = {Entry("10_b", false), Entry("9_a", true),
                                                   Entry("init", false), Entry("x\xff", false)};
  const std::vector<migrations::OtherEntry> others = {
      {"9_a.down.sql", false},   {"README.md", false},    {"8_gone.down.sql", false},
      {"30_x.up..sql", false},   {"sub_up.sql", true},    {"0021_x_up.sql", false},
      {"b\xfe.down.sql", false}, {"notes.down.sql", true}};
  const struct {
    const char* name;
    Rules rules;
    std::vector<Finding> compared;
    std::vector<std::string> findings;
  } kCases[] = {
      {"in byte order, without -require-rollback",
       {Order::kBytes, false},
       {},
       {"misnamed 0021_x_up.sql", "misnamed 30_x.up..sql", "orphan-rollback 8_gone.down.sql",
        "orphan-rollback b\xef\xbf\xbd.down.sql", "orphan-rollback notes.down.sql"}},
      {"numeric, with -require-rollback; rollback-removed is not repeated",
       {Order::kNumeric, true},
       {{FindingKind::kRollbackRemoved, "10_b", "", ""},
        {FindingKind::kAdded, "9_a", "A", ""},
        {FindingKind::kChanged, "init", "I", "J"}},
       {"added 9_a", "rollback-removed 10_b", "changed init", "unnumbered init",
        "rollback-missing init", "unnumbered x\xef\xbf\xbd", "rollback-missing x\xef\xbf\xbd",
        "misnamed 0021_x_up.sql", "misnamed 30_x.up..sql", "orphan-rollback 8_gone.down.sql",
        "orphan-rollback b\xef\xbf\xbd.down.sql", "orphan-rollback notes.down.sql"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A copy, because ApplyRules appends to the findings and reorders them in place.
    std::vector<Finding> findings = c.compared;
    ApplyRules(plan, others, c.rules, &findings);
    EXPECT_EQ(Describe(findings), c.findings);
  }
}

constexpr char kLf[] = "a\nb\n";
constexpr char kCrlf[] = "a\r\nb\r\n";

// Each case builds a changed finding whose baseline checksum is the hash of then, and expects only
// its Kind to move.
TEST(RulesTest, LineEndings) {
  const struct {
    const char* name;
    std::string now;   // the script's bytes now
    std::string then;  // the bytes the baseline's checksum is of
    FindingKind kind;
  } kCases[] = {
      {"a CRLF checkout of an LF baseline", kCrlf, kLf, FindingKind::kLineEndings},
      {"an LF checkout of a CRLF baseline", kLf, kCrlf, FindingKind::kLineEndings},
      {"mixed endings made all CRLF", "a\r\nb\nc", "a\r\nb\r\nc", FindingKind::kLineEndings},
      {"mixed endings made all LF", "a\r\nb\nc\r", "a\nb\nc\r", FindingKind::kLineEndings},
      {"a lone CR is not a line end", "a\rb\n", "a\nb\n", FindingKind::kChanged},
      {"a real edit as well", "a\r\nc\r\n", kLf, FindingKind::kChanged},
      {"a CR split from its LF by the read", std::string(5, 'x') + "\r\n",
       std::string(5, 'x') + "\n", FindingKind::kLineEndings},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fakes::FakeHost fake;
    // Reads return at most six bytes. In the last case, "xxxxx\r\n" splits right after the CR, so
    // the digests must carry it across reads.
    fake.fs.SetReadChunk(6);
    fake.fs.AddFile("db/a.up.sql", c.now);
    auto sha = [&fake](const std::string& bytes) {
      auto hasher = fake.host.new_sha256();
      hasher->Update(bytes.data(), bytes.size());
      return host::HexDigest(hasher->Finish());
    };
    Finding changed{FindingKind::kChanged, "a", sha(c.now), sha(c.then)};
    changed.Path = "db/a.up.sql";
    // The added finding ahead of it must be skipped, and the checksums of the changed one must
    // stay as they were.
    std::vector<Finding> findings = {{FindingKind::kAdded, "b", "x", ""}, changed};
    ASSERT_TRUE(ResolveLineEndings(fake.host, &findings).ok());
    EXPECT_EQ(findings[1].Kind, c.kind);
    EXPECT_EQ(findings[1].Checksum, sha(c.now));
    EXPECT_EQ(findings[1].BaselineChecksum, sha(c.then));
  }
}

TEST(RulesTest, AScriptThatCannotBeReadAgain) {
  fakes::FakeHost fake;
  fake.fs.AddFile("db/a.up.sql", "x");
  // The failure is wrapped once more as "read migration PATH".
  fake.fs.FailRead("db/a.up.sql", errors::Error::New("read db/a.up.sql: input/output error"));
  Finding changed{FindingKind::kChanged, "a", "n", "t"};
  changed.Path = "db/a.up.sql";
  std::vector<Finding> findings = {changed};
  errors::Error err = ResolveLineEndings(fake.host, &findings);
  EXPECT_EQ(err.message(), "read migration db/a.up.sql: read db/a.up.sql: input/output error");

  // Nothing changed, nothing read: the script that cannot be read is not
  // touched for any other finding.
  std::vector<Finding> quiet = {{FindingKind::kRemoved, "a", "", "t"},
                                {FindingKind::kAdded, "a", "n", ""}};
  // With no changed finding, the failing file is never opened, so the call succeeds and leaves the
  // kinds alone.
  quiet[1].Path = "db/a.up.sql";
  ASSERT_TRUE(ResolveLineEndings(fake.host, &quiet).ok());
  EXPECT_EQ(quiet[0].Kind, FindingKind::kRemoved);
}

}  // namespace
}  // namespace check
