// The diesel layout: one directory per migration, VERSION_NAME/up.sql with
// an optional VERSION_NAME/down.sql beside it. The runner records only the
// version, the text of the directory's name before its first "_" with
// every "-" taken out, and runs the versions in their byte order. Every
// entry of the directory that is not a file and whose name does not start
// with "." is a migration to it, and one without up.sql stops every run;
// empty directories are passed over.
#include <algorithm>
#include <utility>

#include "internal/layouts/layout.h"
#include "internal/platform/host/path.h"

namespace layouts {

namespace {

constexpr std::string_view kUpFile = "up.sql";
constexpr std::string_view kDownFile = "down.sql";

// The version the runner records for the directory named name.
std::string DieselVersion(std::string_view name) {
  const std::size_t end = std::min(name.find('_'), name.size());
  std::string version;
  version.reserve(end);
  for (const char c : name.substr(0, end)) {
    if (c != '-') version.push_back(c);
  }
  return version;
}

// Whether name, a file beside the migration directories, looks like a
// migration the runner passes over: a script named for a version (it
// starts with a digit and ends in ".sql", in any case), or up.sql or
// down.sql out of their directory. Other files, data or notes kept there,
// are left alone.
bool LooksLikeAMigration(std::string_view name) {
  if (name == kUpFile || name == kDownFile) return true;
  constexpr std::string_view kSuffix = ".sql";
  if (name.size() <= kSuffix.size() || name.front() < '0' || name.front() > '9') return false;
  const std::string_view tail = name.substr(name.size() - kSuffix.size());
  for (std::size_t i = 0; i < kSuffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kSuffix[i]) return false;
  }
  return true;
}

const TreeEntry* Find(const std::vector<TreeEntry>& entries, std::string_view name) {
  for (const TreeEntry& entry : entries) {
    if (entry.Name == name) return &entry;
  }
  return nullptr;
}

check::Finding EntryFinding(check::FindingKind kind, std::string name, std::string path,
                            std::string detail) {
  check::Finding finding;
  finding.Kind = kind;
  finding.Name = std::move(name);
  finding.Path = std::move(path);
  finding.Detail = std::move(detail);
  return finding;
}

class DieselLayout final : public Layout {
 public:
  std::string_view Name() const override { return "diesel"; }
  std::string_view DefaultDir() const override { return "migrations"; }
  bool HasRollbacks() const override { return true; }

  // A version is the directory's whole name, so that the path of a script
  // only the baseline holds can be told; it is matched and ordered by the
  // version the runner records, so that a directory renamed with its
  // version kept is the same migration, as it is to the runner.
  check::RunKey Key(std::string_view version) const override {
    check::RunKey key;
    key.Script = DieselVersion(version);
    return key;
  }
  bool Numbered() const override { return false; }

  errors::Error Read(Tree& tree, std::string_view dir, Scan* scan) const override {
    *scan = Scan();
    const host::PathStyle style = tree.Style();
    const std::string planned = PlannedDir(dir, DefaultDir());
    std::vector<TreeEntry> listed;
    if (errors::Error err = ListDirectory(tree, planned, &listed)) return err;
    std::vector<TreeEntry> inner;
    std::string bytes;
    for (const TreeEntry& entry : listed) {
      if (entry.Name.empty() || entry.Name.front() == '.') continue;
      const std::string path = host::Join(style, planned, entry.Name);
      if (entry.Type == host::EntryType::kRegular) {
        if (LooksLikeAMigration(entry.Name)) {
          scan->Findings.push_back(EntryFinding(
              check::FindingKind::kMisnamed, entry.Name, path,
              "Diesel runs only up.sql in a directory of its own and passes over files"));
        }
        continue;
      }
      inner.clear();
      if (errors::Error err = tree.List(path, &inner)) {
        if (entry.Type == host::EntryType::kDirectory) {
          return errors::Error::Wrap("read migrations directory " + path, std::move(err));
        }
        // A link or any other entry that is no file: the runner takes it
        // for a migration directory and stops when it cannot list it.
        scan->Findings.push_back(EntryFinding(check::FindingKind::kMalformed, entry.Name, path,
                                              "Diesel stops every run at an entry that is "
                                              "neither a file nor a migration directory"));
        continue;
      }
      if (inner.empty()) continue;
      const TreeEntry* up = Find(inner, kUpFile);
      if (up == nullptr) {
        scan->Findings.push_back(
            EntryFinding(check::FindingKind::kMalformed, entry.Name, path,
                         "Diesel stops every run at a migration directory that holds no up.sql"));
        continue;
      }
      migrations::PlanEntry plan;
      plan.Version = entry.Name;
      plan.UpFile = host::Join(style, path, kUpFile);
      if (up->Type == host::EntryType::kDirectory) {
        scan->Findings.push_back(EntryFinding(check::FindingKind::kMalformed,
                                              host::Join(style, entry.Name, kUpFile), plan.UpFile,
                                              "Diesel cannot run an up.sql that is a directory"));
        continue;
      }
      bytes.clear();
      if (errors::Error err = tree.Read(plan.UpFile, &bytes)) {
        return errors::Error::Wrap("read migration " + plan.UpFile, std::move(err));
      }
      plan.Checksum = tree.Sha256(bytes);
      if (bytes.empty()) {
        scan->Findings.push_back(EntryFinding(check::FindingKind::kMalformed,
                                              host::Join(style, entry.Name, kUpFile), plan.UpFile,
                                              "Diesel refuses to run an empty migration"));
      }
      const TreeEntry* down = Find(inner, kDownFile);
      if (down != nullptr && down->Type != host::EntryType::kDirectory) {
        plan.DownFile = host::Join(style, path, kDownFile);
        plan.RollbackAvailable = true;
      }
      scan->Entries.push_back(std::move(plan));
    }
    if (scan->Entries.empty()) {
      *scan = Scan();
      return errors::Error::New("no Diesel migrations found in " + planned);
    }
    KeepOnePerVersion(scan);
    return errors::Error();
  }

  std::string PathOf(host::PathStyle style, std::string_view dir, std::string_view version,
                     bool rollback) const override {
    return host::Join(style, host::Join(style, PlannedDir(dir, DefaultDir()), version),
                      rollback ? kDownFile : kUpFile);
  }

 private:
  // Directories of one version are one migration to the runner, which
  // keeps whichever it lists last and never runs the others: each of them
  // is duplicate-version, and the first by name stays to be compared with
  // the baseline.
  static void KeepOnePerVersion(Scan* scan) {
    struct Versioned {
      std::string version;
      std::size_t index;
    };
    std::vector<Versioned> versions;
    versions.reserve(scan->Entries.size());
    for (std::size_t i = 0; i < scan->Entries.size(); ++i) {
      versions.push_back({DieselVersion(scan->Entries[i].Version), i});
    }
    // Entries are in the order of their names, and stay so within a version.
    std::stable_sort(versions.begin(), versions.end(),
                     [](const Versioned& a, const Versioned& b) { return a.version < b.version; });
    std::vector<bool> dropped(scan->Entries.size(), false);
    std::size_t begin = 0;
    while (begin < versions.size()) {
      std::size_t end = begin + 1;
      while (end < versions.size() && versions[end].version == versions[begin].version) ++end;
      if (end - begin > 1) {
        for (std::size_t k = begin; k < end; ++k) {
          const migrations::PlanEntry& entry = scan->Entries[versions[k].index];
          check::Finding finding;
          finding.Kind = check::FindingKind::kDuplicateVersion;
          finding.Version = entry.Version;
          finding.Number = versions[k].version;
          for (std::size_t other = begin; other < end; ++other) {
            if (other != k) finding.With.push_back(scan->Entries[versions[other].index].Version);
          }
          finding.Detail = "Diesel records only the version and runs one of these directories";
          finding.Path = entry.UpFile;
          scan->Findings.push_back(std::move(finding));
          if (k != begin) dropped[versions[k].index] = true;
        }
      }
      begin = end;
    }
    // In place: a second vector of every entry would double the peak.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < scan->Entries.size(); ++i) {
      if (dropped[i]) continue;
      if (kept != i) scan->Entries[kept] = std::move(scan->Entries[i]);
      ++kept;
    }
    scan->Entries.resize(kept);
  }
};

}  // namespace

const Layout& Diesel() {
  static const DieselLayout layout;
  return layout;
}

}  // namespace layouts
