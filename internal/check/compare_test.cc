/*
 * Tests Compare and CompareWithoutBaseline, which set the findings between a baseline document and
 * the plan of a migration directory, along with the kind helpers of finding.h and LocateRemoved.
 * Each table-driven test builds a Baseline and a plan from the same kind of Script list with
 * MakeBaseline and MakePlan, runs the comparison, and flattens the findings with Describe into one
 * string each, so that a whole expected list is checked at once. Several cases seed the output
 * vector with a stale finding, so a passing case also shows that the call replaces what the vector
 * held instead of appending to it.
 */
#include "internal/check/compare.h"
#include "internal/platform/fakes/plan_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace check {
namespace {

// Versions with checksums and rollback flags; the checksums need not be
// real ones here, as the comparison only tells them apart.
struct Script {
  std::string version;
  std::string checksum;
  // Defaults to false so that two-member initializers such as {"1_a", "A"} mean a script without a
  // rollback script, in the baseline and in the plan alike.
  bool rollback = false;
};

// Entries keep the list's order, which the byte-order case relies on to show that the document's
// order is not the run order; MigrationsDir is "db", the same directory every Compare call here
// passes.
Baseline MakeBaseline(const std::vector<Script>& scripts) {
  Baseline baseline;
  baseline.MigrationsDir = "db";
  for (const Script& s : scripts) baseline.Entries.push_back({s.version, s.checksum, s.rollback});
  return baseline;
}

std::vector<migrations::PlanEntry> MakePlan(const std::vector<Script>& scripts) {
  std::vector<migrations::PlanEntry> plan;
  for (const Script& s : scripts) {
    // Paths sit under "elsewhere/", not "db", so a finding whose Path starts with it took its path
    // from the plan rather than from the baseline's directory; an empty down path is how a script
    // without a rollback is given.
    plan.push_back(fakes::Entry(s.version, "elsewhere/" + s.version + ".up.sql",
                                s.rollback ? "elsewhere/" + s.version + ".down.sql" : "",
                                s.checksum));
  }
  return plan;
}

// "kind version[ now][ then]", one string per finding.
std::vector<std::string> Describe(const std::vector<Finding>& findings) {
  // The Number and With parts come between the version and the checksums, e.g. "renamed
  // 0005_add_order number=5 with=0005_add_orders now=A"; an empty version leaves two spaces after
  // the kind, as the last case of the first test expects.
  std::vector<std::string> out;
  for (const Finding& f : findings) {
    std::string line = std::string(KindName(f.Kind)) + " " + f.Version;
    if (!f.Number.empty()) line += " number=" + f.Number;
    for (const std::string& other : f.With) line += " with=" + other;
    if (!f.Checksum.empty()) line += " now=" + f.Checksum;
    if (!f.BaselineChecksum.empty()) line += " then=" + f.BaselineChecksum;
    out.push_back(line);
  }
  return out;
}

// Every case here uses the default byte order, so a version's number plays no part: "10_b.up.sql"
// sorts before "9_a.up.sql" as bytes, which is why 10_b counts as inserted.
TEST(CompareTest, FindsEachDifferenceInPlanOrder) {
  const std::vector<Script> shipped = {
      {"0001_init", "A", true}, {"0002_users", "B", false}, {"0003_roles", "C", true}};
  // Expected findings are listed in the plan's run order; a removed or changed version's findings
  // stand where that version would run, and a changed finding comes before the rollback finding of
  // the same version.
  const struct {
    const char* name;
    std::vector<Script> baseline;
    std::vector<Script> now;
    std::vector<std::string> findings;
  } kCases[] = {
      {"no drift; paths are not compared", shipped, shipped, {}},
      {"changed",
       shipped,
       {{"0001_init", "A", true}, {"0002_users", "X", false}, {"0003_roles", "C", true}},
       {"changed 0002_users now=X then=B"}},
      {"removed",
       shipped,
       {{"0001_init", "A", true}, {"0003_roles", "C", true}},
       {"removed 0002_users then=B"}},
      {"inserted before the last shipped script",
       shipped,
       {{"0001_init", "A", true},
        {"0002_users", "B", false},
        {"0002_zz", "N", false},
        {"0003_roles", "C", true}},
       {"inserted 0002_zz now=N"}},
      {"added after it",
       shipped,
       {{"0001_init", "A", true},
        {"0002_users", "B", false},
        {"0003_roles", "C", true},
        {"0004_orders", "N", true}},
       {"added 0004_orders now=N"}},
      {"rollback removed",
       shipped,
       {{"0001_init", "A", false}, {"0002_users", "B", false}, {"0003_roles", "C", true}},
       {"rollback-removed 0001_init"}},
      {"rollback added",
       shipped,
       {{"0001_init", "A", true}, {"0002_users", "B", true}, {"0003_roles", "C", true}},
       {"rollback-added 0002_users"}},
      {"several at once, in plan order; changed before the rollback finding",
       shipped,
       {{"0000_pre", "P", false},
        {"0001_init", "Z", false},
        {"0002_users", "B", true},
        {"0005_new", "N", false}},
       {"inserted 0000_pre now=P", "changed 0001_init now=Z then=A", "rollback-removed 0001_init",
        "rollback-added 0002_users", "removed 0003_roles then=C", "added 0005_new now=N"}},
      {"the last shipped version is the last in byte order, not in the document",
       {{"0003_roles", "C"}, {"0001_init", "A"}},
       {{"0003_roles", "C"}, {"0001_init", "A"}, {"0002_users", "N"}},
       {"inserted 0002_users now=N"}},
      // 1-a.up.sql runs before 1.up.sql ('-' sorts before '.'), though the
      // version 1-a sorts after 1; 1_a.up.sql runs after it.
      {"order is that of the script names",
       {{"1", "A"}},
       {{"1-a", "N"}, {"1", "A"}, {"1_a", "M"}},
       {"inserted 1-a now=N", "added 1_a now=M"}},
      {"numbers are never compared as numbers",
       {{"9_a", "A"}},
       {{"10_b", "N"}, {"9_a", "A"}},
       {"inserted 10_b now=N"}},
      {"invalid bytes in a name match the replacement the baseline holds",
       {{"caf\xef\xbf\xbd", "A"}, {"z", "B"}},
       {{"caf\xff", "A"}, {"z", "B"}, {"\xe2\x82", "N"}},
       {"added \xef\xbf\xbd\xef\xbf\xbd now=N"}},
      {"everything new and gone",
       {{"a", "A"}},
       {{"b", "B"}},
       {"removed a then=A", "added b now=B"}},
      {"the empty version is a version",
       {{"", "A", true}},
       {{"", "B", false}},
       {"changed  now=B then=A", "rollback-removed "}},
  };
  // SCOPED_TRACE labels a failing expectation with the case's name, since all cases share one
  // loop.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The stale finding must be gone afterwards: the first case expects an empty list, which only
    // holds if Compare clears the vector before it writes.
    std::vector<Finding> findings = {{FindingKind::kAdded, "stale", "", ""}};
    // No order argument is passed, so Compare uses the byte order; "db" matches the baseline's
    // MigrationsDir.
    ASSERT_TRUE(Compare(MakeBaseline(c.baseline), MakePlan(c.now), "db", &findings).ok());
    EXPECT_EQ(Describe(findings), c.findings);
  }
}

// Checks KindName and Fails together, pair by pair, for the kinds in the table: inserted fails
// while added does not, and rollback-removed fails while rollback-added does not.
TEST(CompareTest, KindsThatFailTheCheck) {
  const struct {
    FindingKind kind;
    const char* name;
    bool fails;
  } kKinds[] = {
      {FindingKind::kChanged, "changed", true},
      {FindingKind::kRemoved, "removed", true},
      {FindingKind::kInserted, "inserted", true},
      {FindingKind::kRollbackRemoved, "rollback-removed", true},
      {FindingKind::kAdded, "added", false},
      {FindingKind::kRollbackAdded, "rollback-added", false},
      {FindingKind::kLineEndings, "line-endings", false},
      {FindingKind::kDuplicateVersion, "duplicate-version", true},
      {FindingKind::kUnnumbered, "unnumbered", true},
      {FindingKind::kRollbackMissing, "rollback-missing", true},
      {FindingKind::kMisnamed, "misnamed", false},
      {FindingKind::kOrphanRollback, "orphan-rollback", false},
  };
  for (const auto& k : kKinds) {
    EXPECT_EQ(KindName(k.kind), k.name);
    // The kind's name is streamed on failure, because a bool mismatch alone would not say which
    // row broke.
    EXPECT_EQ(Fails(k.kind), k.fails) << k.name;
  }
}

// A version that is gone and a new one with its script are one renamed
// finding, which fails; each gone version pairs once, with the first new
// version of its checksum in run order.
TEST(CompareTest, Renamed) {
  const struct {
    const char* name;
    std::vector<Script> baseline;
    std::vector<Script> now;
    std::vector<std::string> findings;
  } kCases[] = {
      {"renamed in place",
       {{"1_a", "A"}, {"2_b", "B"}},
       {{"1_a", "A"}, {"2_bee", "B"}},
       {"renamed 2_bee with=2_b now=B"}},
      {"renamed to an earlier place",
       {{"1_a", "A"}, {"3_c", "C"}},
       {{"0_c", "C"}, {"1_a", "A"}},
       {"renamed 0_c with=3_c now=C"}},
      {"two new copies of one gone script: the first is the rename",
       {{"1_a", "A"}, {"2_b", "B"}},
       {{"1_a", "A"}, {"3_b", "B"}, {"4_b", "B"}},
       {"renamed 3_b with=2_b now=B", "added 4_b now=B"}},
      {"a new script with another's checksum, none gone: added",
       {{"1_a", "A"}},
       {{"1_a", "A"}, {"2_a", "A"}},
       {"added 2_a now=A"}},
      {"gone and new with other bytes: removed and added",
       {{"1_a", "A"}},
       {{"2_a", "Z"}},
       {"removed 1_a then=A", "added 2_a now=Z"}},
  };
  // Byte order again, so no renamed finding here carries a Number.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<Finding> findings;
    ASSERT_TRUE(Compare(MakeBaseline(c.baseline), MakePlan(c.now), "db", &findings).ok());
    EXPECT_EQ(Describe(findings), c.findings);
    // With an empty Number, FailsCheck sees a kind that fails and no kept-number exception, so
    // every renamed finding in these cases must fail the check.
    for (const Finding& finding : findings) {
      if (finding.Kind == FindingKind::kRenamed) {
        EXPECT_TRUE(FailsCheck(finding));
      }
    }
  }
}

// With the numeric order the runner's numbers decide: unpadded numbers are
// no insertion, a number that is taken is a duplicate, a version without
// a number is left to the directory's rules.
TEST(CompareTest, NumericOrder) {
  // Sixty digits are far beyond any fixed-width integer; since numbers are compared as digit
  // strings, "1" + sixty has sixty-one digits and runs after sixty, so that version is added,
  // while 2_d is below the highest shipped number and is inserted.
  const std::string sixty(60, '9');
  const struct {
    const char* name;
    std::vector<Script> baseline;
    std::vector<Script> now;
    std::vector<std::string> findings;
  } kCases[] = {
      {"unpadded numbers run in numeric order",
       {{"5_a", "A"}, {"9_b", "B"}},
       {{"5_a", "A"}, {"9_b", "B"}, {"12_c", "C"}, {"75_d", "D"}},
       {"added 12_c now=C", "added 75_d now=D"}},
      {"below the highest number is inserted, whatever the padding",
       {{"0001_a", "A"}, {"0009_b", "B"}},
       {{"0001_a", "A"}, {"5_x", "X"}, {"0009_b", "B"}},
       {"inserted 5_x now=X"}},
      {"a baseline version renamed, its number kept: one renamed finding",
       {{"0005_add_orders", "A"}},
       {{"0005_add_order", "A"}},
       {"renamed 0005_add_order number=5 with=0005_add_orders now=A"}},
      {"a baseline version renamed and edited: its number is taken",
       {{"0005_add_orders", "A"}},
       {{"0005_add_order", "B"}},
       {"duplicate-version 0005_add_order number=5 with=0005_add_orders",
        "removed 0005_add_orders then=A"}},
      {"renamed to another number: no number kept",
       {{"0005_a", "A"}, {"0006_b", "B"}},
       {{"0006_b", "B"}, {"0007_a", "A"}},
       {"renamed 0007_a with=0005_a now=A"}},
      {"two branches claiming one number: both scripts, each naming the others",
       {{"0004_a", "A"}, {"0005_add_orders", "O"}},
       {{"0004_a", "A"}, {"0005_add_orders", "O"}, {"0005_add_users", "U"}, {"5_b", "B"}},
       {"duplicate-version 0005_add_orders number=5 with=0005_add_users with=5_b",
        "duplicate-version 0005_add_users number=5 with=0005_add_orders with=5_b",
        "duplicate-version 5_b number=5 with=0005_add_orders with=0005_add_users"}},
      {"an edited script is changed, not duplicate-version",
       {{"0005_a", "A"}},
       {{"0005_a", "Z"}, {"0005_b", "B"}},
       {"changed 0005_a now=Z then=A", "duplicate-version 0005_b number=5 with=0005_a"}},
      {"no number: no comparison finding, and after all numbered ones",
       {{"init", "I"}, {"1_a", "A"}},
       {{"init", "J"}, {"1_a", "A"}, {"readme", "R"}, {"2_b", "B"}},
       {"added 2_b now=B", "changed init now=J then=I"}},
      {"a number of sixty digits, no overflow",
       {{sixty + "_a", "A"}, {"1_b", "B"}},
       {{sixty + "_a", "A"}, {"1_b", "B"}, {"1" + sixty + "_c", "C"}, {"2_d", "D"}},
       {"inserted 2_d now=D", "added 1" + sixty + "_c now=C"}},
      {"leading zeros do not count; then by script name",
       {{"007_x", "X"}},
       {{"007_x", "X"}, {"0008_z", "Z"}, {"8_a", "A"}},
       {"duplicate-version 0008_z number=8 with=8_a",
        "duplicate-version 8_a number=8 with=0008_z"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<Finding> findings;
    // Order::kNumeric makes numbers decide: "12_c" runs after "9_b" because its number has more
    // digits, though its Script sorts before as bytes.
    ASSERT_TRUE(
        Compare(MakeBaseline(c.baseline), MakePlan(c.now), "db", &findings, Order::kNumeric).ok());
    EXPECT_EQ(Describe(findings), c.findings);
  }

  // Without a baseline only the directory's duplicates; nothing in byte order.
  std::vector<Finding> findings = {{FindingKind::kAdded, "stale", "", ""}};
  const auto plan = MakePlan({{"1_a", "A"}, {"01_b", "B"}, {"2_c", "C"}, {"x", "X"}});
  // 1_a and 01_b share the number 1; each gets a duplicate-version finding naming the other,
  // ordered by Script ("01_b.up.sql" before "1_a.up.sql"), and x, with no number, yields no
  // finding in this list.
  CompareWithoutBaseline(plan, &findings, Order::kNumeric);
  EXPECT_EQ(Describe(findings),
            (std::vector<std::string>{"duplicate-version 01_b number=1 with=1_a",
                                      "duplicate-version 1_a number=1 with=01_b"}));
  // In the byte order there are no numbers and so no duplicates: the vector, which held two
  // findings, must come back empty.
  CompareWithoutBaseline(plan, &findings, Order::kBytes);
  EXPECT_TRUE(findings.empty());
}

TEST(CompareTest, AChangedFindingKeepsThePathToReadAgain) {
  std::vector<Finding> findings;
  // The Path of a changed finding is the plan's path for the script, not one under the baseline's
  // "db".
  ASSERT_TRUE(Compare(MakeBaseline({{"a", "A"}}), MakePlan({{"a", "B"}}), "db", &findings).ok());
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].Path, "elsewhere/a.up.sql");
}

// Each finding knows where it is: the script of the directory it is about,
// or for a version the directory lacks, the baseline entry's line and the
// path the script had.
TEST(CompareTest, EachFindingHasItsPlace) {
  Baseline baseline =
      MakeBaseline({{"1_a", "A", true}, {"2_b", "B", true}, {"3_c", "C"}, {"5_e", "E"}});
  // VersionLine becomes 0, 10, 20 and 30, so a removed finding's BaselineLine shows which entry it
  // came from: 3_c, the third entry, must report 20.
  for (std::size_t i = 0; i < baseline.Entries.size(); ++i)
    baseline.Entries[i].VersionLine = 10 * i;
  const auto plan = MakePlan({{"1_a", "A"},
                              {"2_b", "X", true},
                              {"4_d", "D"},
                              {"05_e", "F"},
                              {"5_e", "E", true},
                              {"6_f", "F"}});
  std::vector<Finding> findings;
  // Numeric order, so 05_e and 5_e share number 5 and are duplicates, 4_d is below the highest
  // shipped number and inserted, and 6_f, whose checksum F matches no gone version, is added
  // rather than renamed.
  ASSERT_TRUE(Compare(baseline, plan, "db", &findings, Order::kNumeric).ok());
  // The expected paths show the directory trimmed of its spaces and joined with backslashes for
  // the Windows style, e.g. " db\x " and 3_c give db\x\3_c.up.sql; found paths from the plan are
  // left as they were.
  LocateRemoved(host::PathStyle::kWindows, " db\\x ", &findings);
  std::vector<std::string> places;
  for (const Finding& f : findings) {
    places.push_back(std::string(KindName(f.Kind)) + " " + f.Version + " " + f.Path + ":" +
                     std::to_string(f.BaselineLine));
  }
  EXPECT_EQ(places, (std::vector<std::string>{
                        "rollback-removed 1_a db\\x\\1_a.down.sql:0",
                        "changed 2_b elsewhere/2_b.up.sql:0",
                        "removed 3_c db\\x\\3_c.up.sql:20",
                        "inserted 4_d elsewhere/4_d.up.sql:0",
                        "duplicate-version 05_e elsewhere/05_e.up.sql:0",
                        "duplicate-version 5_e elsewhere/5_e.up.sql:0",
                        "rollback-added 5_e elsewhere/5_e.down.sql:0",
                        "added 6_f elsewhere/6_f.up.sql:0",
                    }));
  // 1_a is the first entry, whose VersionLine was set to 0, so its rollback-removed finding reads
  // 0 as well.
  ASSERT_EQ(findings[0].Kind, FindingKind::kRollbackRemoved);
  EXPECT_EQ(findings[0].BaselineLine, 0u);
}

// Two names that differ only in invalid bytes read the same once replaced:
// neither can be matched with the baseline, so there is no verdict.
TEST(CompareTest, RefusesVersionsThatReadTheSame) {
  // The two versions differ only in bytes that are not valid UTF-8; the stale finding shows that
  // the vector is cleared even when Compare returns an error.
  std::vector<Finding> findings = {{FindingKind::kAdded, "stale", "", ""}};
  errors::Error err =
      Compare(MakeBaseline({{"a", "A"}}), MakePlan({{"a", "A"}, {"x\xfe", "B"}, {"x\xff", "C"}}),
              "db", &findings);
  ASSERT_FALSE(err.ok());
  // The message shows each raw name with \x escapes and the one text both read as, naming the
  // directory as passed.
  EXPECT_EQ(err.message(),
            "ambiguous versions in db: \"x\\xfe\" and \"x\\xff\" both read \"x\xef\xbf\xbd\"");
  EXPECT_TRUE(findings.empty());
}

}  // namespace
}  // namespace check
