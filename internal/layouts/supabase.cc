// The Supabase layout: supabase/migrations/DIGITS_NAME.sql, one flat
// directory, no rollbacks. The runner records a migration by DIGITS alone,
// as text: 001 and 1 are two versions, and a renamed NAME is the same
// version. It takes the files in the order of their names and holds a
// new version that sorts before the last one applied (as text) to be
// inserted, so versions are ordered as bytes.
//
// A file whose name is not DIGITS_NAME.sql is skipped with a warning
// (reported misnamed when it ends in ".sql" in any case or starts with a
// digit), and so is a 14-digit "_init.sql" script from before 2021-12-09
// when it is the first entry of the directory; directories in it are
// skipped. Nothing refuses two files of one version, but the second one
// either fails on the history table's key or counts as out of order: the
// first by name is the version's script, as it is the one the runner
// matches with its history; every file of the version is reported
// duplicate-version, each other one under its whole file name.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "internal/layouts/layout.h"
#include "internal/platform/host/path.h"

namespace layouts {

namespace {

constexpr std::string_view kSuffix = ".sql";
// The first entry of a directory the runner skips as the initial schema
// older versions of it wrote: 14 digits before this, dated before this.
constexpr std::string_view kInitSuffix = "_init.sql";
constexpr std::string_view kInitBefore = "20211209000000";
constexpr std::size_t kTimestampDigits = 14;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EndsWithFolded(std::string_view s, std::string_view lower_suffix) {
  if (s.size() < lower_suffix.size()) return false;
  s = s.substr(s.size() - lower_suffix.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_suffix[i]) return false;
  }
  return true;
}

// The version of a name the runner takes, DIGITS "_" anything but a line
// break ".sql"; empty for any other name.
std::string_view VersionOf(std::string_view name) {
  std::size_t digits = 0;
  while (digits < name.size() && IsDigit(name[digits])) ++digits;
  if (digits == 0 || digits == name.size() || name[digits] != '_') return {};
  if (name.size() < digits + 1 + kSuffix.size() || !name.ends_with(kSuffix)) return {};
  const std::string_view middle =
      name.substr(digits + 1, name.size() - digits - 1 - kSuffix.size());
  if (middle.find('\n') != std::string_view::npos) return {};
  return name.substr(0, digits);
}

// Whether the runner skips name as an old initial schema: it holds 14
// digits followed by "_init.sql" anywhere, the first such digits dated
// before kInitBefore.
bool IsOldInit(std::string_view name) {
  for (std::size_t at = name.find(kInitSuffix); at != std::string_view::npos;
       at = name.find(kInitSuffix, at + 1)) {
    if (at < kTimestampDigits) continue;
    const std::string_view stamp = name.substr(at - kTimestampDigits, kTimestampDigits);
    if (!std::all_of(stamp.begin(), stamp.end(), IsDigit)) continue;
    return stamp < kInitBefore;
  }
  return false;
}

check::Finding EntryFinding(check::FindingKind kind, const std::string& name,
                            const std::string& path) {
  check::Finding finding;
  finding.Kind = kind;
  finding.Name = name;
  finding.Path = path;
  return finding;
}

class SupabaseLayout final : public Layout {
 public:
  std::string_view Name() const override { return "supabase"; }
  std::string_view DefaultDir() const override { return "supabase/migrations"; }
  bool HasRollbacks() const override { return false; }
  check::RunKey Key(std::string_view version) const override {
    check::RunKey key;
    key.Script = std::string(version);
    return key;
  }
  bool Numbered() const override { return false; }

  errors::Error Read(Tree& tree, std::string_view dir, Scan* scan) const override {
    *scan = Scan();
    const std::string planned = PlannedDir(dir, DefaultDir());
    std::vector<TreeEntry> listed;
    if (errors::Error err = ListDirectory(tree, planned, &listed)) return err;

    // The files the runner takes, by name: the files of one version are
    // next to each other, as they all start with its digits and "_".
    std::vector<std::size_t> taken;
    for (std::size_t i = 0; i < listed.size(); ++i) {
      const TreeEntry& entry = listed[i];
      if (entry.Type == host::EntryType::kDirectory) continue;
      const std::string& name = entry.Name;
      const bool skipped = i == 0 && IsOldInit(name);
      if (!VersionOf(name).empty() && !skipped) {
        taken.push_back(i);
      } else if (skipped || EndsWithFolded(name, kSuffix) || (!name.empty() && IsDigit(name[0]))) {
        scan->Findings.push_back(EntryFinding(check::FindingKind::kMisnamed, name,
                                              host::Join(tree.Style(), planned, name)));
      }
    }
    if (taken.empty()) {
      *scan = Scan();
      return errors::Error::New("no Supabase migrations found in " + planned);
    }

    // The first file of a version is its entry; with others of that
    // version, each of them is a duplicate.
    scan->Entries.reserve(taken.size());
    for (std::size_t begin = 0, end = 0; begin < taken.size(); begin = end) {
      const std::string& name = listed[taken[begin]].Name;
      const std::string_view version = VersionOf(name);
      end = begin + 1;
      while (end < taken.size() && VersionOf(listed[taken[end]].Name) == version) ++end;
      migrations::PlanEntry plan;
      plan.UpFile = host::Join(tree.Style(), planned, name);
      std::string bytes;
      if (errors::Error err = tree.Read(plan.UpFile, &bytes)) {
        *scan = Scan();
        return errors::Error::Wrap("read migration " + plan.UpFile, std::move(err));
      }
      plan.Checksum = tree.Sha256(bytes);
      plan.Version = std::string(version);
      for (std::size_t k = begin; end - begin > 1 && k < end; ++k) {
        check::Finding finding;
        finding.Kind = check::FindingKind::kDuplicateVersion;
        finding.Version = k == begin ? plan.Version : listed[taken[k]].Name;
        finding.Number = plan.Version;
        for (std::size_t j = begin; j < end; ++j) {
          if (j != k) finding.With.push_back(j == begin ? plan.Version : listed[taken[j]].Name);
        }
        finding.Path =
            k == begin ? plan.UpFile : host::Join(tree.Style(), planned, listed[taken[k]].Name);
        scan->Findings.push_back(std::move(finding));
      }
      scan->Entries.push_back(std::move(plan));
    }
    return errors::Error();
  }

  // A version only the baseline holds keeps no name: its script is
  // VERSION_*.sql.
  std::string PathOf(host::PathStyle style, std::string_view dir, std::string_view version,
                     bool) const override {
    std::string name(version);
    if (name.find('_') == std::string::npos) name += "_*" + std::string(kSuffix);
    return host::Join(style, PlannedDir(dir, DefaultDir()), name);
  }
};

}  // namespace

const Layout& Supabase() {
  static const SupabaseLayout layout;
  return layout;
}

}  // namespace layouts
