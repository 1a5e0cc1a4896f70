// check::Compare and check::ApplyRules on random baselines,
// directory listings and both orders, judged by a model of their own written here.
//
// The input is read as a little program: a byte for the order and the
// flags, then entries of the baseline, of the plan and of the other
// directory entries, each version made of a small alphabet (digits, "_",
// "." and two letters) so that numbers, shared numbers and byte-order
// surprises come up often. Checked: every version of either side is in at
// most one of changed, removed, inserted, added and duplicate-version, and
// in the one the model says; unnumbered and rollback-missing exactly where
// the model puts them; misnamed and orphan-rollback for the entries the
// model picks; the check fails exactly when a failing kind is present; and
// the findings come in the documented order.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/check/compare.h"
#include "internal/check/rules.h"
#include "fuzz/fuzz_support.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

  // A short text over an alphabet that makes numbers.
  std::string Version() {
    static constexpr char kAlphabet[] = {'0', '1', '5', '9', '_', '_', '.', 'a', 'B', '-'};
    std::string s;
    const std::size_t length = Byte() % 7;
    for (std::size_t i = 0; i < length; ++i) s.push_back(kAlphabet[Byte() % sizeof kAlphabet]);
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The model's number: digits up to a "_", leading zeros dropped; nullopt-
// like empty when there is none.
std::string ModelNumber(const std::string& v) {
  std::size_t n = 0;
  while (n < v.size() && v[n] >= '0' && v[n] <= '9') ++n;
  if (n == 0 || n >= v.size() || v[n] != '_') return "";
  std::string digits = v.substr(0, n);
  while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
  return digits;
}

// -1, 0, 1 as numbers a and b compare.
int CompareNumbers(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a < b ? -1 : (a == b ? 0 : 1);
}

bool ModelBefore(bool numeric, const std::string& a, const std::string& b) {
  const std::string sa = a + ".up.sql";
  const std::string sb = b + ".up.sql";
  if (!numeric) return sa < sb;
  const std::string na = ModelNumber(a);
  const std::string nb = ModelNumber(b);
  if (na.empty() != nb.empty()) return nb.empty();
  if (!na.empty() && CompareNumbers(na, nb) != 0) return CompareNumbers(na, nb) < 0;
  return sa < sb;
}

bool Primary(check::FindingKind kind) {
  using K = check::FindingKind;
  return kind == K::kChanged || kind == K::kLineEndings || kind == K::kRemoved ||
         kind == K::kInserted || kind == K::kAdded || kind == K::kDuplicateVersion ||
         kind == K::kRenamed;
}

bool EntryKind(check::FindingKind kind) {
  return kind == check::FindingKind::kMisnamed ||
         kind == check::FindingKind::kOrphanRollback;
}

int Rank(check::FindingKind kind) {
  using K = check::FindingKind;
  if (kind == K::kUnnumbered) return 1;
  if (kind == K::kRollbackRemoved || kind == K::kRollbackAdded || kind == K::kRollbackMissing)
    return 2;
  return 0;
}

bool ModelMisnamed(const std::string& name) {
  if (name.size() >= 9 && name.compare(name.size() - 9, 9, ".down.sql") == 0) return false;
  std::string lower;
  for (char c : name) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  for (const std::string word : {"up", "down"}) {
    for (const char before : {'.', '_', '-'}) {
      // word between one separator and one or more before "sql".
      std::string stem = std::string(1, before) + word;
      std::size_t at = lower.rfind(stem);
      while (at != std::string::npos) {
        std::string tail = lower.substr(at + stem.size());
        if (tail.size() > 3 && tail.substr(tail.size() - 3) == "sql" &&
            tail.substr(0, tail.size() - 3).find_first_not_of("._-") == std::string::npos) {
          return true;
        }
        at = at == 0 ? std::string::npos : lower.rfind(stem, at - 1);
      }
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t flags = in.Byte();
  const bool numeric = (flags & 1) != 0;
  check::Rules rules;
  rules.order =
      numeric ? check::Order::kNumeric : check::Order::kBytes;
  rules.require_rollback = (flags & 2) != 0;

  // Versions kept to printable ASCII, so matching is byte for byte.
  check::Baseline baseline;
  std::map<std::string, std::pair<char, bool>> then;  // checksum letter, rollback
  std::map<std::string, std::pair<char, bool>> now;
  std::vector<migrations::PlanEntry> plan;
  std::vector<migrations::OtherEntry> others;
  std::set<std::string> other_names;
  const std::size_t counts[3] = {in.Byte() % 8u, in.Byte() % 8u, in.Byte() % 5u};
  for (std::size_t i = 0; i < counts[0]; ++i) {
    std::string v = in.Version();
    const std::uint8_t b = in.Byte();
    if (then.count(v)) continue;
    const char sum = static_cast<char>('a' + b % 3);
    then[v] = {sum, (b & 4) != 0};
    baseline.Entries.push_back({v, std::string(64, sum), (b & 4) != 0});
  }
  for (std::size_t i = 0; i < counts[1]; ++i) {
    std::string v = in.Version();
    const std::uint8_t b = in.Byte();
    if (now.count(v)) continue;
    const char sum = static_cast<char>('a' + b % 3);
    now[v] = {sum, (b & 4) != 0};
    migrations::PlanEntry entry;
    entry.Version = v;
    entry.UpFile = "d/" + v + ".up.sql";
    entry.Checksum = std::string(64, sum);
    entry.RollbackAvailable = (b & 4) != 0;
    plan.push_back(entry);
  }
  static constexpr const char* kEnds[] = {".down.sql", "_up.sql", ".UP.SQL", ".up..sql",
                                          "-down.sql", ".sql",    "up.sql",  ".Down.sql"};
  for (std::size_t i = 0; i < counts[2]; ++i) {
    std::string name = in.Version() + kEnds[in.Byte() % 8];
    const bool is_directory = (in.Byte() & 1) != 0;
    if (name.size() >= 7 && name.compare(name.size() - 7, 7, ".up.sql") == 0) continue;
    if (!other_names.insert(name).second) continue;
    others.push_back({name, is_directory});
  }
  const bool with_baseline = !baseline.Entries.empty();
  if (plan.empty()) return 0;

  std::vector<check::Finding> findings;
  if (with_baseline) {
    errors::Error err = check::Compare(baseline, plan, "d", &findings, rules.order);
    FUZZ_CHECK(err.ok(), err.message());
  } else {
    check::CompareWithoutBaseline(plan, &findings, rules.order);
  }
  check::ApplyRules(plan, others, rules, &findings);

  // The model's verdict for each version.
  std::set<std::string> all;
  for (const auto& [v, _] : then) all.insert(v);
  for (const auto& [v, _] : now) all.insert(v);
  std::string last_script;
  std::string highest;
  for (const auto& [v, _] : then) {
    last_script = std::max(last_script, v + ".up.sql");
    const std::string n = ModelNumber(v);
    if (!n.empty() && (highest.empty() || CompareNumbers(n, highest) > 0)) highest = n;
  }
  auto shares_number = [&](const std::string& v, bool dir_only) {
    const std::string n = ModelNumber(v);
    if (!numeric || n.empty()) return false;
    for (const std::string& w : all) {
      if (w == v || ModelNumber(w).empty() || CompareNumbers(ModelNumber(w), n) != 0) continue;
      if (dir_only || now.count(w)) return true;
    }
    return false;
  };
  std::map<std::string, std::string> want;  // version -> primary kind, if any
  for (const std::string& v : all) {
    const bool in_then = then.count(v) != 0;
    const bool in_now = now.count(v) != 0;
    std::string kind;
    if (!with_baseline) {
      if (shares_number(v, false)) kind = "duplicate-version";
    } else if (!in_now) {
      kind = "removed";
    } else if (!in_then) {
      const std::string n = ModelNumber(v);
      if (!numeric) {
        kind = v + ".up.sql" < last_script ? "inserted" : "added";
      } else if (n.empty()) {
      } else if (shares_number(v, true)) {
        kind = "duplicate-version";
      } else {
        kind = !highest.empty() && CompareNumbers(n, highest) < 0 ? "inserted" : "added";
      }
    } else if (then[v].first != now[v].first) {
      kind = "changed";
    } else if (shares_number(v, false)) {
      kind = "duplicate-version";
    }
    if (!kind.empty()) want[v] = kind;
  }
  // A gone version and a new one with its checksum are one renamed
  // finding: each new version, in run order (with a number, in the numeric
  // order), takes the first gone version of its checksum not yet taken.
  if (with_baseline) {
    std::vector<std::string> ordered(all.begin(), all.end());
    std::sort(ordered.begin(), ordered.end(), [numeric](const std::string& a, const std::string& b) {
      return ModelBefore(numeric, a, b);
    });
    std::set<std::string> taken;
    for (const std::string& v : ordered) {
      if (then.count(v) || (numeric && ModelNumber(v).empty())) continue;
      for (const std::string& w : ordered) {
        if (now.count(w) || taken.count(w) || then[w].first != now[v].first) continue;
        taken.insert(w);
        want.erase(w);
        want[v] = "renamed";
        break;
      }
    }
  }

  std::map<std::string, std::string> got;
  std::multiset<std::string> got_rules;
  std::multiset<std::string> want_rules;
  bool fails = false;
  for (const check::Finding& f : findings) {
    const std::string kind(check::KindName(f.Kind));
    fails = fails || check::FailsCheck(f);
    if (Primary(f.Kind)) {
      FUZZ_CHECK(got.emplace(f.Version, kind).second, f.Version);
    } else if (f.Kind == check::FindingKind::kUnnumbered ||
               f.Kind == check::FindingKind::kRollbackMissing ||
               EntryKind(f.Kind)) {
      got_rules.insert(kind + " " + (EntryKind(f.Kind) ? f.Name : f.Version));
    }
  }
  FUZZ_CHECK(got == want, std::string(data, data + size));

  std::set<std::string> rollback_removed;
  for (const auto& [v, entry] : now) {
    if (then.count(v) && then[v].second && !entry.second) rollback_removed.insert(v);
  }
  for (const auto& [v, entry] : now) {
    if (numeric && ModelNumber(v).empty()) want_rules.insert("unnumbered " + v);
    if (rules.require_rollback && !entry.second && !rollback_removed.count(v)) {
      want_rules.insert("rollback-missing " + v);
    }
  }
  for (const migrations::OtherEntry& other : others) {
    const std::string& name = other.Name;
    if (name.size() >= 9 && name.compare(name.size() - 9, 9, ".down.sql") == 0) {
      if (!now.count(name.substr(0, name.size() - 9))) want_rules.insert("orphan-rollback " + name);
    } else if (!other.IsDirectory && ModelMisnamed(name)) {
      want_rules.insert("misnamed " + name);
    }
  }
  FUZZ_CHECK(got_rules == want_rules, std::string(data, data + size));

  // The check fails exactly when a failing kind is present.
  static const std::set<std::string> kFailing = {
      "changed",           "removed",    "inserted",        "rollback-removed",
      "duplicate-version", "unnumbered", "rollback-missing"};
  bool model_fails = false;
  for (const check::Finding& f : findings) {
    model_fails =
        model_fails || kFailing.count(std::string(check::KindName(f.Kind)));
    // A rename fails but where the runner records the number alone and
    // the number stayed.
    if (f.Kind == check::FindingKind::kRenamed) {
      const std::string from = ModelNumber(f.With.front());
      model_fails = model_fails || !(numeric && !from.empty() && from == ModelNumber(f.Version));
    }
  }
  FUZZ_CHECK(fails == model_fails, "drift");

  // The documented order: versions in run order, within one version by
  // rank; then the entries by name.
  for (std::size_t i = 1; i < findings.size(); ++i) {
    const check::Finding& a = findings[i - 1];
    const check::Finding& b = findings[i];
    const bool ea = EntryKind(a.Kind);
    const bool eb = EntryKind(b.Kind);
    FUZZ_CHECK(!(ea && !eb), b.Version);
    if (ea && eb) {
      FUZZ_CHECK(a.Name < b.Name, b.Name);
    } else if (!ea && !eb) {
      const bool back = ModelBefore(numeric, b.Version, a.Version);
      FUZZ_CHECK(!back, b.Version);
      if (a.Version == b.Version) FUZZ_CHECK(Rank(a.Kind) < Rank(b.Kind), b.Version);
    }
  }
  return 0;
}
