#include "internal/check/compare.h"

#include <algorithm>
#include <utility>

#include "internal/platform/text/quote.h"
#include "internal/platform/text/trim.h"
#include "internal/platform/text/utf8.h"

namespace check {

namespace {

// Versions are ordered by their script names, not by themselves: "1-a"
// comes after "1" as a version but 1-a.up.sql runs before 1.up.sql, and
// the run order is what an inserted script breaks. With the numeric order
// the number comes first.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

struct Keyed {
  RunKey key;           // of the matched version
  std::size_t index;    // into the baseline's entries or the plan
  std::string version;  // as matched
};

void Sort(std::vector<Keyed>& keyed) {
  std::sort(keyed.begin(), keyed.end(),
            [](const Keyed& a, const Keyed& b) { return RunsBefore(a.key, b.key); });
}

const std::string& VersionOf(const Keyed& keyed) { return keyed.version; }

// One version of either side, in run order.
struct Version {
  const Keyed* keyed;
  std::size_t then = kNone;  // index into the baseline's entries
  std::size_t now = kNone;   // index into the plan
};

// The versions of both sides, merged in run order.
std::vector<Version> Merge(const std::vector<Keyed>& then, const std::vector<Keyed>& now) {
  std::vector<Version> merged;
  merged.reserve(std::max(then.size(), now.size()));
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < then.size() || j < now.size()) {
    if (j == now.size() || (i < then.size() && RunsBefore(then[i].key, now[j].key))) {
      merged.push_back({&then[i], then[i].index, kNone});
      ++i;
    } else if (i == then.size() || RunsBefore(now[j].key, then[i].key)) {
      merged.push_back({&now[j], kNone, now[j].index});
      ++j;
    } else {
      merged.push_back({&now[j], then[i].index, now[j].index});
      ++i;
      ++j;
    }
  }
  return merged;
}

// Where each version's group of one number starts and ends in merged:
// versions without a number, and all versions in byte order, are groups
// of one.
struct Group {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t scripts = 0;  // of the directory
};

std::vector<Group> Groups(const std::vector<Version>& merged) {
  std::vector<Group> groups(merged.size());
  std::size_t begin = 0;
  while (begin < merged.size()) {
    const RunKey& key = merged[begin].keyed->key;
    std::size_t end = begin + 1;
    if (!key.Number.empty()) {
      while (end < merged.size() && merged[end].keyed->key.Number == key.Number) ++end;
    }
    Group group{begin, end, 0};
    for (std::size_t k = begin; k < end; ++k)
      if (merged[k].now != kNone) ++group.scripts;
    for (std::size_t k = begin; k < end; ++k) groups[k] = group;
    begin = end;
  }
  return groups;
}

Finding Duplicate(const std::vector<Version>& merged, const Group& group, std::size_t at) {
  Finding finding;
  finding.Kind = FindingKind::kDuplicateVersion;
  finding.Version = VersionOf(*merged[at].keyed);
  finding.Number = merged[at].keyed->key.Number;
  for (std::size_t k = group.begin; k < group.end; ++k) {
    if (k != at) finding.With.push_back(VersionOf(*merged[k].keyed));
  }
  return finding;
}

std::vector<Keyed> KeyedPlan(const std::vector<migrations::PlanEntry>& plan,
                             const Ordering& ordering) {
  std::vector<Keyed> now;
  now.reserve(plan.size());
  for (std::size_t i = 0; i < plan.size(); ++i) {
    std::string version = text::ReplaceInvalidUtf8(plan[i].Version);
    RunKey key = ordering.Key(version);
    now.push_back({std::move(key), i, std::move(version)});
  }
  Sort(now);
  return now;
}

}  // namespace

errors::Error Compare(const Baseline& baseline, const std::vector<migrations::PlanEntry>& plan,
                      std::string_view dir, std::vector<Finding>* findings, Order order) {
  return Compare(baseline, plan, dir, OrderingOf(order), findings);
}

errors::Error Compare(const Baseline& baseline, const std::vector<migrations::PlanEntry>& plan,
                      std::string_view dir, const Ordering& ordering,
                      std::vector<Finding>* findings) {
  findings->clear();
  const bool numbered = ordering.Numbered();

  std::vector<Keyed> then;
  then.reserve(baseline.Entries.size());
  for (std::size_t i = 0; i < baseline.Entries.size(); ++i) {
    then.push_back({ordering.Key(baseline.Entries[i].Version), i, baseline.Entries[i].Version});
  }
  Sort(then);

  std::vector<Keyed> now = KeyedPlan(plan, ordering);
  for (std::size_t i = 1; i < now.size(); ++i) {
    if (now[i - 1].key.Script != now[i].key.Script) continue;
    return errors::Error::New("ambiguous versions in " + std::string(dir) + ": " +
                              text::Quote(plan[now[i - 1].index].Version) + " and " +
                              text::Quote(plan[now[i].index].Version) + " both read " +
                              text::Quote(VersionOf(now[i])));
  }

  // The baseline's last versioned script, and in a numbered order its
  // highest number; empty when the baseline has no versioned script (the
  // reader refuses an empty one), and then every new script counts as
  // added.
  std::string last;
  std::string highest;
  for (auto it = then.rbegin(); it != then.rend(); ++it) {
    if (it->key.Repeatable) continue;
    if (last.empty()) last = it->key.Script;
    if (it->key.Unnumbered) continue;
    highest = it->key.Number;
    break;
  }

  const std::vector<Version> merged = Merge(then, now);
  const std::vector<Group> groups = Groups(merged);
  std::vector<Finding> out;
  // The findings of versions only one side has, for the renamed pairs:
  // the index in out, and the version's place in merged.
  std::vector<std::pair<std::size_t, std::size_t>> gone;
  std::vector<std::pair<std::size_t, std::size_t>> fresh;
  for (std::size_t k = 0; k < merged.size(); ++k) {
    const Version& v = merged[k];
    const Group& group = groups[k];
    if (v.now == kNone) {
      const BaselineEntry& old = baseline.Entries[v.then];
      Finding removed{FindingKind::kRemoved, VersionOf(*v.keyed), "", old.Checksum};
      removed.BaselineLine = old.VersionLine;
      if (!v.keyed->key.Repeatable) gone.emplace_back(out.size(), k);
      out.push_back(std::move(removed));
      continue;
    }
    const migrations::PlanEntry& entry = plan[v.now];
    if (v.then == kNone) {
      if (!v.keyed->key.Repeatable && !(numbered && v.keyed->key.Unnumbered)) {
        fresh.emplace_back(out.size(), k);
      }
      if (v.keyed->key.Repeatable) {
        out.push_back({FindingKind::kAdded, VersionOf(*v.keyed), entry.Checksum, ""});
        out.back().Path = entry.UpFile;
      } else if (!numbered) {
        const FindingKind kind =
            v.keyed->key.Script < last ? FindingKind::kInserted : FindingKind::kAdded;
        out.push_back({kind, VersionOf(*v.keyed), entry.Checksum, ""});
        out.back().Path = entry.UpFile;
      } else if (v.keyed->key.Unnumbered) {
        // Never run: the directory's rules report it.
      } else if (group.end - group.begin > 1) {
        out.push_back(Duplicate(merged, group, k));
        out.back().Path = entry.UpFile;
      } else {
        const FindingKind kind =
            NumberLess(v.keyed->key.Number, highest) ? FindingKind::kInserted : FindingKind::kAdded;
        out.push_back({kind, VersionOf(*v.keyed), entry.Checksum, ""});
        out.back().Path = entry.UpFile;
      }
      continue;
    }
    const BaselineEntry& old = baseline.Entries[v.then];
    std::string version = VersionOf(*v.keyed);
    if (old.Checksum != entry.Checksum) {
      const FindingKind kind =
          v.keyed->key.Repeatable ? FindingKind::kRepeatableChanged : FindingKind::kChanged;
      Finding changed{kind, version, entry.Checksum, old.Checksum};
      changed.Path = entry.UpFile;
      out.push_back(std::move(changed));
    } else if (group.scripts > 1) {
      out.push_back(Duplicate(merged, group, k));
      out.back().Path = entry.UpFile;
    }
    if (old.RollbackAvailable && !entry.RollbackAvailable) {
      out.push_back({FindingKind::kRollbackRemoved, version, "", ""});
      out.back().BaselineLine = old.VersionLine;
    } else if (!old.RollbackAvailable && entry.RollbackAvailable) {
      out.push_back({FindingKind::kRollbackAdded, version, "", ""});
      out.back().Path = entry.DownFile;
    }
  }
  // A version that is gone and a new one with exactly its script are one
  // renamed finding, in the new one's place: each gone version pairs with
  // the first new version, in run order, of its checksum.
  std::vector<bool> dropped(out.size(), false);
  for (const auto& [at, k] : fresh) {
    const migrations::PlanEntry& entry = plan[merged[k].now];
    for (const auto& [old_at, old_k] : gone) {
      if (dropped[old_at] || out[old_at].BaselineChecksum != entry.Checksum) continue;
      dropped[old_at] = true;
      Finding renamed{FindingKind::kRenamed, VersionOf(*merged[k].keyed), entry.Checksum, ""};
      renamed.With.push_back(VersionOf(*merged[old_k].keyed));
      renamed.Path = entry.UpFile;
      const RunKey& from = merged[old_k].keyed->key;
      const RunKey& to = merged[k].keyed->key;
      if (numbered && ordering.RecordsNumberOnly() && !from.Number.empty() && !from.Unnumbered &&
          from.Number == to.Number) {
        renamed.Number = to.Number;
      }
      out[at] = std::move(renamed);
      break;
    }
  }
  std::vector<Finding> kept;
  kept.reserve(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (!dropped[i]) kept.push_back(std::move(out[i]));
  }
  *findings = std::move(kept);
  return errors::Error();
}

void CompareWithoutBaseline(const std::vector<migrations::PlanEntry>& plan,
                            std::vector<Finding>* findings, Order order) {
  CompareWithoutBaseline(plan, OrderingOf(order), findings);
}

void CompareWithoutBaseline(const std::vector<migrations::PlanEntry>& plan,
                            const Ordering& ordering, std::vector<Finding>* findings) {
  findings->clear();
  if (!ordering.Numbered()) return;
  const std::vector<Keyed> now = KeyedPlan(plan, ordering);
  const std::vector<Version> merged = Merge({}, now);
  const std::vector<Group> groups = Groups(merged);
  for (std::size_t k = 0; k < merged.size(); ++k) {
    if (groups[k].scripts > 1) {
      findings->push_back(Duplicate(merged, groups[k], k));
      findings->back().Path = plan[merged[k].now].UpFile;
    }
  }
}

void LocateRemoved(const std::function<std::string(const std::string& version, bool rollback)>& locate,
                   std::vector<Finding>* findings) {
  for (Finding& finding : *findings) {
    if (finding.Kind == FindingKind::kRemoved) {
      finding.Path = locate(finding.Version, false);
    } else if (finding.Kind == FindingKind::kRollbackRemoved) {
      finding.Path = locate(finding.Version, true);
    }
  }
}

void LocateRemoved(host::PathStyle style, std::string_view dir, std::vector<Finding>* findings) {
  std::string_view planned = text::TrimWhiteSpace(dir);
  if (planned.empty()) planned = "migrations";
  for (Finding& finding : *findings) {
    if (finding.Kind == FindingKind::kRemoved) {
      finding.Path = host::Join(style, planned, finding.Version + ".up.sql");
    } else if (finding.Kind == FindingKind::kRollbackRemoved) {
      finding.Path = host::Join(style, planned, finding.Version + ".down.sql");
    }
  }
}

}  // namespace check
