/*
 * Compares the baseline with the current plan by turning each version on either side into its
 * script name, VERSION.up.sql, sorting both lists by that key and walking them together as in a
 * merge. Plan versions that read the same once invalid UTF-8 is replaced are rejected before any
 * finding is made. The walk gives removed for keys only in the baseline, inserted or added for
 * keys only in the plan (by whether they sort before the baseline's last key), and changed and
 * rollback findings for keys on both sides.
 */
#include "cmd/migration-plan-verify/compare.h"

#include <algorithm>
#include <utility>

#include "internal/platform/text/quote.h"
#include "internal/platform/text/utf8.h"

namespace migration_plan_verify {

namespace {

// Versions are ordered by their script names, not by themselves: "1-a"
// comes after "1" as a version but 1-a.up.sql runs before 1.up.sql, and
// the run order is what an inserted script breaks.
constexpr std::string_view kScriptSuffix = ".up.sql";

// index is the way back to the original entry, since sorting reorders only these keyed copies.
struct Keyed {
  std::string key;    // the matched version followed by ".up.sql"
  std::size_t index;  // into the baseline's entries or the plan
};

void Sort(std::vector<Keyed>& keyed) {
  // std::string's < compares bytes as unsigned, which is the run order of the script names:
  // "1-a.up.sql" precedes "1.up.sql" because '-' is below '.'.
  std::sort(keyed.begin(), keyed.end(),
            [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
}

std::string VersionOf(const Keyed& keyed) {
  // Strips the 7-byte suffix again, so the version reported is the matched text after replacement,
  // not the plan's raw bytes.
  return keyed.key.substr(0, keyed.key.size() - kScriptSuffix.size());
}

}  // namespace

std::string_view KindName(FindingKind kind) {
  switch (kind) {
    case FindingKind::kChanged:
      return "changed";
    case FindingKind::kRemoved:
      return "removed";
    case FindingKind::kInserted:
      return "inserted";
    case FindingKind::kRollbackRemoved:
      return "rollback-removed";
    case FindingKind::kAdded:
      return "added";
    case FindingKind::kRollbackAdded:
      return "rollback-added";
  }
  // Reached for any value outside the six cases above.
  return "";
}

bool Fails(FindingKind kind) {
  return kind != FindingKind::kAdded && kind != FindingKind::kRollbackAdded;
}

errors::Error Compare(const Baseline& baseline, const std::vector<migrations::PlanEntry>& plan,
                      std::string_view dir, std::vector<Finding>* findings) {
  // Cleared first so that an ambiguity error returns with no findings.
  findings->clear();

  std::vector<Keyed> then;
  then.reserve(baseline.Entries.size());
  for (std::size_t i = 0; i < baseline.Entries.size(); ++i) {
    then.push_back({baseline.Entries[i].Version + std::string(kScriptSuffix), i});
  }
  Sort(then);

  std::vector<Keyed> now;
  now.reserve(plan.size());
  for (std::size_t i = 0; i < plan.size(); ++i) {
    now.push_back({text::ReplaceInvalidUtf8(plan[i].Version) + std::string(kScriptSuffix), i});
  }
  Sort(now);
  // Sorting puts equal keys next to each other, so one pass over neighbours finds every pair of
  // plan versions that read the same, such as "x\xfe" and "x\xff".
  for (std::size_t i = 1; i < now.size(); ++i) {
    if (now[i - 1].key != now[i].key) continue;
    return errors::Error::New("ambiguous versions in " + std::string(dir) + ": " +
                              text::Quote(plan[now[i - 1].index].Version) + " and " +
                              text::Quote(plan[now[i].index].Version) + " both read " +
                              text::Quote(VersionOf(now[i])));
  }

  // The baseline's last script; empty only for an empty baseline, which
  // the reader refuses, and then every new script counts as added.
  const std::string last = then.empty() ? std::string() : then.back().key;

  std::vector<Finding> out;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < then.size() || j < now.size()) {
    // The baseline side is taken when the plan is used up or its key is smaller; equal keys fall
    // through to the match at the bottom of the loop.
    if (j == now.size() || (i < then.size() && then[i].key < now[j].key)) {
      const BaselineEntry& old = baseline.Entries[then[i].index];
      out.push_back({FindingKind::kRemoved, VersionOf(then[i]), "", old.Checksum});
      ++i;
      continue;
    }
    const migrations::PlanEntry& entry = plan[now[j].index];
    if (i == then.size() || now[j].key < then[i].key) {
      // With last "0003_roles.up.sql", "0002_zz.up.sql" is smaller and gives inserted, while
      // "0004_orders.up.sql" is larger and gives added.
      const FindingKind kind = now[j].key < last ? FindingKind::kInserted : FindingKind::kAdded;
      out.push_back({kind, VersionOf(now[j]), entry.Checksum, ""});
      ++j;
      continue;
    }
    const BaselineEntry& old = baseline.Entries[then[i].index];
    std::string version = VersionOf(now[j]);
    // A matched pair can give both changed and a rollback finding, changed first.
    if (old.Checksum != entry.Checksum) {
      out.push_back({FindingKind::kChanged, version, entry.Checksum, old.Checksum});
    }
    if (old.RollbackAvailable && !entry.RollbackAvailable) {
      out.push_back({FindingKind::kRollbackRemoved, version, "", ""});
    } else if (!old.RollbackAvailable && entry.RollbackAvailable) {
      out.push_back({FindingKind::kRollbackAdded, version, "", ""});
    }
    ++i;
    ++j;
  }
  *findings = std::move(out);
  return errors::Error();
}

}  // namespace migration_plan_verify
