/*
 * Checks Compare against tables of baselines and plans written as version, checksum and rollback
 * triples, turning the result into one "kind version now= then=" string per finding so whole
 * sequences compare at once. Plan paths point under "elsewhere/" while the baseline names "db",
 * showing paths play no part in matching. Also checks each kind's name and whether it fails, and
 * that plan versions reading the same after UTF-8 replacement give an error and no findings.
 */
#include "cmd/migration-plan-verify/compare.h"
#include "internal/platform/fakes/plan_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace migration_plan_verify {
namespace {

// Versions with checksums and rollback flags; the checksums need not be
// real ones here, as the comparison only tells them apart.
struct Script {
  std::string version;
  std::string checksum;
  bool rollback = false;
};

Baseline MakeBaseline(const std::vector<Script>& scripts) {
  Baseline baseline;
  baseline.MigrationsDir = "db";
  for (const Script& s : scripts) baseline.Entries.push_back({s.version, s.checksum, s.rollback});
  return baseline;
}

std::vector<migrations::PlanEntry> MakePlan(const std::vector<Script>& scripts) {
  std::vector<migrations::PlanEntry> plan;
  for (const Script& s : scripts) {
    // A rollback path is given only when the script has one, and an empty string otherwise.
    plan.push_back(fakes::Entry(s.version, "elsewhere/" + s.version + ".up.sql",
                                s.rollback ? "elsewhere/" + s.version + ".down.sql" : "",
                                s.checksum));
  }
  return plan;
}

// "kind version[ now][ then]", one string per finding.
std::vector<std::string> Describe(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const Finding& f : findings) {
    std::string line = std::string(KindName(f.Kind)) + " " + f.Version;
    // Empty checksums are left out, so rollback findings read just "kind version", and an empty
    // version leaves two spaces, as in "changed  now=B then=A".
    if (!f.Checksum.empty()) line += " now=" + f.Checksum;
    if (!f.BaselineChecksum.empty()) line += " then=" + f.BaselineChecksum;
    out.push_back(line);
  }
  return out;
}

TEST(CompareTest, FindsEachDifferenceInPlanOrder) {
  const std::vector<Script> shipped = {
      {"0001_init", "A", true}, {"0002_users", "B", false}, {"0003_roles", "C", true}};
  // Each case's findings are the expected Describe strings in the order Compare emits them. In the
  // numbers case, "10_b.up.sql" sorts before "9_a.up.sql" because '1' is below '9', so 10_b is
  // inserted before the last shipped script; in the empty-version case both sides key as ".up.sql"
  // and match.
  const struct {
    const char* name;
    std::vector<Script> baseline;
    std::vector<Script> now;
    // In the invalid-bytes case "caf\xff" reads as the replaced form the baseline holds and
    // matches it, while "\xe2\x82" has two bytes that each start no valid sequence, reads as two
    // replacement characters and sorts after "z", so it is added.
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
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Seeded with a stale finding so each case also proves Compare replaces the vector's contents
    // instead of appending to them.
    std::vector<Finding> findings = {{FindingKind::kAdded, "stale", "", ""}};
    ASSERT_TRUE(Compare(MakeBaseline(c.baseline), MakePlan(c.now), "db", &findings).ok());
    EXPECT_EQ(Describe(findings), c.findings);
  }
}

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
  };
  // Only the six kinds that the comparison walk itself produces are checked here.
  for (const auto& k : kKinds) {
    EXPECT_EQ(KindName(k.kind), k.name);
    EXPECT_EQ(Fails(k.kind), k.fails) << k.name;
  }
}

// Two names that differ only in invalid bytes read the same once replaced:
// neither can be matched with the baseline, so there is no verdict.
TEST(CompareTest, RefusesVersionsThatReadTheSame) {
  std::vector<Finding> findings = {{FindingKind::kAdded, "stale", "", ""}};
  errors::Error err =
      Compare(MakeBaseline({{"a", "A"}}), MakePlan({{"a", "A"}, {"x\xfe", "B"}, {"x\xff", "C"}}),
              "db", &findings);
  // The plan also holds "a", which would match, but the ambiguity is found before any matching, so
  // not even that gives a finding.
  ASSERT_FALSE(err.ok());
  EXPECT_EQ(err.message(),
            "ambiguous versions in db: \"x\\xfe\" and \"x\\xff\" both read \"x\xef\xbf\xbd\"");
  // Empty although it was seeded with a stale entry, because Compare clears it before it checks
  // for ambiguity.
  EXPECT_TRUE(findings.empty());
}

}  // namespace
}  // namespace migration_plan_verify
