/*
 * Applies a migration directory's own rules and puts the report in order. EntryFindings turns
 * stray directory entries into misnamed or orphan-rollback findings. ApplyRules adds unnumbered
 * and rollback-missing findings for forward scripts, appends the layout's findings and sorts
 * everything through Placed records. It expects *findings to already hold the comparison's
 * findings, whose rollback-removed versions it reads. MarkKnown flags findings already present at
 * a base revision. ResolveLineEndings rereads changed scripts to tell whether only their line
 * endings differ.
 */
#include "internal/check/rules.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "internal/platform/host/sha256.h"
#include "internal/platform/text/utf8.h"

namespace check {

namespace {

constexpr std::string_view kDownSuffix = ".down.sql";
constexpr std::string_view kUpSuffix = ".up.sql";
// One buffer of this size is allocated lazily and reused for every changed script that
// ResolveLineEndings rereads.
constexpr std::size_t kReadBufferSize = 128 * 1024;

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool IsSeparator(char c) { return c == '.' || c == '_' || c == '-'; }

// ASCII only: bytes outside A to Z, including those of UTF-8 sequences, pass through unchanged, so
// no locale is involved.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where a finding goes in the report: the versions' findings in run order,
// then those of other entries by name.
struct Placed {
  bool entry = false;  // misnamed or orphan-rollback
  RunKey key;          // of the version; for an entry, its name in Script
  int rank = 0;        // within one version
  // The finding's position in *findings before sorting, so findings can be moved out in sorted
  // order without being copied.
  std::size_t index = 0;
};

// The order of kinds within one version. Comparison kinds are 0, so for version init a changed
// finding comes before unnumbered (1), which comes before rollback-missing (2).
int Rank(FindingKind kind) {
  switch (kind) {
    case FindingKind::kUnnumbered:
      return 1;
    case FindingKind::kRollbackRemoved:
    case FindingKind::kRollbackAdded:
    case FindingKind::kRollbackMissing:
      return 2;
    default:
      return 0;
  }
}

// The digests of a script's bytes as a checkout with the other line
// endings would hold them, fed piece by piece.
class LineEndingDigests {
 public:
  // Takes two fresh hashers from host, one for each line-ending variant.
  explicit LineEndingDigests(host::Host& host) : lf_(host.new_sha256()), crlf_(host.new_sha256()) {}

  // For "a\r\n", lf_ gets a, the CR is held back and then dropped at the LF, giving "a\n". crlf_
  // gets the bytes unchanged, because after_cr_ is set when the LF arrives. Both flags survive
  // between calls, so a CRLF split across two reads is still treated as one.
  void Update(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      const char c = data[i];
      // CRLF to LF: a CR waits for the byte after it.
      if (pending_cr_ && c != '\n') lf_->Update("\r", 1);
      pending_cr_ = c == '\r';
      // A CR is withheld from lf_ until the next byte shows whether it begins a CRLF.
      if (!pending_cr_) lf_->Update(&c, 1);
      // LF to CRLF where no CR comes before it.
      if (c == '\n' && !after_cr_) crlf_->Update("\r", 1);
      crlf_->Update(&c, 1);
      after_cr_ = c == '\r';
    }
  }

  // The two digests, as hex: with LF line ends, with CRLF line ends.
  std::pair<std::string, std::string> Finish() {
    // A CR at the very end of the script has no LF after it, so it was a lone CR and is written
    // through.
    if (pending_cr_) lf_->Update("\r", 1);
    return {host::HexDigest(lf_->Finish()), host::HexDigest(crlf_->Finish())};
  }

 private:
  std::unique_ptr<host::Sha256> lf_;
  std::unique_ptr<host::Sha256> crlf_;
  bool pending_cr_ = false;
  bool after_cr_ = false;
};

// The path of name, an entry of the planned directory: that of the first
// script with its name swapped (the name alone when there is none).
std::string EntryPath(const std::vector<migrations::PlanEntry>& plan, std::string_view name) {
  if (plan.empty()) return std::string(name);
  const migrations::PlanEntry& entry = plan.front();
  std::string path = entry.UpFile;
  // Relies on UpFile ending in exactly Version followed by .up.sql. For db/10_b.up.sql with
  // version 10_b, 14 - 4 - 7 leaves the 3 bytes "db/", and name is appended to them.
  path.resize(path.size() - entry.Version.size() - kUpSuffix.size());
  path.append(name);
  return path;
}

}  // namespace

bool LooksMisnamed(std::string_view name) {
  // A name that is already a rollback script is never misnamed.
  if (EndsWith(name, kDownSuffix)) return false;
  std::string lower(name);
  for (char& c : lower) c = Lower(c);
  std::string_view rest = lower;
  // The test is for "sql" without the dot, so x_DOWN_SQL qualifies because "_" is a separator.
  if (!EndsWith(rest, "sql")) return false;
  rest.remove_suffix(3);
  std::size_t separators = 0;
  // Counts the separators before sql. 30_x.up..sql strips two dots, while 0001.upsql strips none
  // and is rejected.
  while (!rest.empty() && IsSeparator(rest.back())) {
    rest.remove_suffix(1);
    ++separators;
  }
  if (separators == 0) return false;
  if (EndsWith(rest, "up")) {
    rest.remove_suffix(2);
  } else if (EndsWith(rest, "down")) {
    rest.remove_suffix(4);
  } else {
    return false;
  }
  // The up or down must itself follow a separator, which rejects 0001up.sql and x.setup.sql. A
  // real forward script would also pass, so callers must pass only entries outside the plan.
  return !rest.empty() && IsSeparator(rest.back());
}

std::vector<Finding> EntryFindings(const std::vector<migrations::PlanEntry>& plan,
                                   const std::vector<migrations::OtherEntry>& others) {
  // Sorted views of the planned versions for binary_search. They point into plan.
  std::vector<std::string_view> forward;
  forward.reserve(plan.size());
  for (const migrations::PlanEntry& entry : plan) forward.push_back(entry.Version);
  std::sort(forward.begin(), forward.end());
  std::vector<Finding> found;
  for (const migrations::OtherEntry& other : others) {
    FindingKind kind;
    // Any name ending in .down.sql, directory or not, is an orphan when its prefix is no planned
    // version. For example, 9_a.down.sql is skipped while 9_a is planned, and 8_gone.down.sql is
    // reported.
    if (EndsWith(other.Name, kDownSuffix)) {
      const std::string_view version =
          std::string_view(other.Name).substr(0, other.Name.size() - kDownSuffix.size());
      if (std::binary_search(forward.begin(), forward.end(), version)) continue;
      kind = FindingKind::kOrphanRollback;
    } else if (!other.IsDirectory && LooksMisnamed(other.Name)) {
      kind = FindingKind::kMisnamed;
    } else {
      continue;
    }
    // Version stays empty, so Name identifies an entry finding. Path is built from the raw,
    // unreplaced bytes.
    Finding finding{kind, "", "", ""};
    finding.Name = text::ReplaceInvalidUtf8(other.Name);
    finding.Path = EntryPath(plan, other.Name);
    found.push_back(std::move(finding));
  }
  return found;
}

void ApplyRules(const std::vector<migrations::PlanEntry>& plan,
                const std::vector<migrations::OtherEntry>& others, const Rules& rules,
                std::vector<Finding>* findings) {
  // Turns Rules into an Ordering and computes the entry findings, then hands off to the general
  // overload.
  ApplyRules(plan, OrderingOf(rules.order), rules.require_rollback, EntryFindings(plan, others),
             findings);
}

void ApplyRules(const std::vector<migrations::PlanEntry>& plan, const Ordering& ordering,
                bool require_rollback, std::vector<Finding> own, std::vector<Finding>* findings) {
  // The versions the comparison already reported as rollback-removed. Such a script gets no
  // rollback-missing as well. These views point into *findings, so they are used only before
  // anything is appended to it.
  std::vector<std::string_view> rollback_removed;
  for (const Finding& finding : *findings) {
    if (finding.Kind == FindingKind::kRollbackRemoved) rollback_removed.push_back(finding.Version);
  }
  std::sort(rollback_removed.begin(), rollback_removed.end());
  std::vector<Finding> added;
  for (const migrations::PlanEntry& entry : plan) {
    // With neither rule in force, no forward script can yield a finding, so the loop stops at
    // once.
    if (!ordering.Numbered() && !require_rollback) break;
    // Replaces invalid UTF-8 so that versions match those of the comparison's findings.
    std::string version = text::ReplaceInvalidUtf8(entry.Version);
    const RunKey key = ordering.Key(version);
    const bool unnumbered = key.Unnumbered;
    // Repeatable scripts never need a rollback.
    const bool missing = require_rollback && !entry.RollbackAvailable && !key.Repeatable;
    if (!unnumbered && !missing) continue;
    if (unnumbered) {
      added.push_back({FindingKind::kUnnumbered, version, "", ""});
      added.back().Path = entry.UpFile;
    }
    if (missing && !std::binary_search(rollback_removed.begin(), rollback_removed.end(),
                                       std::string_view(version))) {
      added.push_back({FindingKind::kRollbackMissing, std::move(version), "", ""});
      added.back().Path = entry.UpFile;
    }
  }
  for (Finding& finding : added) findings->push_back(std::move(finding));
  for (Finding& finding : own) findings->push_back(std::move(finding));

  std::vector<Placed> placed(findings->size());
  for (std::size_t i = 0; i < findings->size(); ++i) {
    const Finding& finding = (*findings)[i];
    Placed& p = placed[i];
    p.index = i;
    p.rank = Rank(finding.Kind);
    // Entry findings sort by Name, and all others by the run key of their version.
    p.entry = IsEntryKind(finding.Kind);
    if (p.entry) {
      p.key.Script = finding.Name;
    } else {
      p.key = ordering.Key(finding.Version);
    }
  }
  // Version findings come before entry findings. Among versions, run order decides, then rank.
  // Ties keep their earlier order because the sort is stable.
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    if (a.entry != b.entry) return b.entry;
    if (a.entry) return a.key.Script < b.key.Script;
    if (RunsBefore(a.key, b.key)) return true;
    if (RunsBefore(b.key, a.key)) return false;
    return a.rank < b.rank;
  });
  std::vector<Finding> sorted;
  sorted.reserve(placed.size());
  for (const Placed& p : placed) sorted.push_back(std::move((*findings)[p.index]));
  *findings = std::move(sorted);
}

void MarkKnown(const std::vector<Finding>& at_base, std::vector<Finding>* findings) {
  for (Finding& finding : *findings) {
    if (IsComparisonKind(finding.Kind)) continue;
    const bool entry = IsEntryKind(finding.Kind);
    for (const Finding& old : at_base) {
      if (old.Kind != finding.Kind) continue;
      if (entry ? old.Name != finding.Name : old.Version != finding.Version) continue;
      // For duplicate-version, every version now in With must also be in the base's With. If the
      // base listed 5_a and 5_b and now 5_c joins them, the finding is not known.
      const bool within = std::all_of(
          finding.With.begin(), finding.With.end(), [&old](const std::string& version) {
            return std::find(old.With.begin(), old.With.end(), version) != old.With.end();
          });
      if (!within) continue;
      finding.Known = true;
      break;
    }
  }
}

errors::Error ResolveLineEndings(host::Host& host, std::vector<Finding>* findings) {
  std::unique_ptr<char[]> buffer;
  for (Finding& finding : *findings) {
    if (finding.Kind != FindingKind::kChanged) continue;
    // The buffer is allocated only once some changed finding exists, so runs without one read
    // nothing.
    if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(kReadBufferSize);
    std::unique_ptr<host::ReadableFile> file;
    // An open failure skips the loop and is wrapped below. The first failure ends the whole pass,
    // and findings resolved before it keep their new kind.
    errors::Error err = host.fs.OpenFile(finding.Path, &file);
    LineEndingDigests digests(host);
    while (!err) {
      std::size_t got = 0;
      err = file->Read(buffer.get(), kReadBufferSize, &got);
      // A read of zero bytes is the end of the file.
      if (err || got == 0) break;
      digests.Update(buffer.get(), got);
    }
    if (err) return errors::Error::Wrap("read migration " + finding.Path, std::move(err));
    const auto [lf, crlf] = digests.Finish();
    // A match with either variant means only line endings differ. Checksum and BaselineChecksum
    // are left as they are.
    if (lf == finding.BaselineChecksum || crlf == finding.BaselineChecksum) {
      finding.Kind = FindingKind::kLineEndings;
    }
  }
  return errors::Error();
}

}  // namespace check
