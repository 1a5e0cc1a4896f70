// The prisma layout: one directory per migration, NAME/migration.sql, its
// whole name the migration's identity and no rollback. Every directory is
// a migration to the runner, whatever its name; one without migration.sql
// stops the run. Files beside the directories are passed over.
#include <algorithm>
#include <utility>

#include "internal/layouts/layout.h"
#include "internal/platform/host/path.h"

namespace layouts {

namespace {

constexpr std::string_view kScriptFile = "migration.sql";

// Whether name, a file beside the migration directories, looks like a
// migration the runner passes over: a script named for a version (it
// starts with a digit and ends in ".sql", in any case), or migration.sql
// out of its directory. Other files, data or notes kept there, are left
// alone.
bool LooksLikeAMigration(std::string_view name) {
  if (name == kScriptFile) return true;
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

check::Finding EntryFinding(check::FindingKind kind, std::string name, std::string path,
                            std::string detail) {
  check::Finding finding;
  finding.Kind = kind;
  finding.Name = std::move(name);
  finding.Path = std::move(path);
  finding.Detail = std::move(detail);
  return finding;
}

class PrismaLayout final : public Layout {
 public:
  std::string_view Name() const override { return "prisma"; }
  std::string_view DefaultDir() const override { return "prisma/migrations"; }
  bool HasRollbacks() const override { return false; }

  // The directory's name, in the byte order of names. The runner sorts
  // them by locale collation, which agrees for the names it makes
  // (fourteen digits of time, "_", a name); docs/layouts.md says where
  // they part.
  check::RunKey Key(std::string_view version) const override {
    check::RunKey key;
    key.Script = std::string(version);
    return key;
  }
  bool Numbered() const override { return false; }

  // One read a migration: migration.sql, whose absence is a finding, as
  // the runner stops on any directory whose script it cannot read.
  errors::Error Read(Tree& tree, std::string_view dir, Scan* scan) const override {
    *scan = Scan();
    const host::PathStyle style = tree.Style();
    const std::string planned = PlannedDir(dir, DefaultDir());
    std::vector<TreeEntry> listed;
    if (errors::Error err = ListDirectory(tree, planned, &listed)) return err;
    std::string bytes;
    for (const TreeEntry& entry : listed) {
      const std::string path = host::Join(style, planned, entry.Name);
      if (entry.Type == host::EntryType::kRegular) {
        if (LooksLikeAMigration(entry.Name)) {
          scan->Findings.push_back(EntryFinding(
              check::FindingKind::kMisnamed, entry.Name, path,
              "Prisma runs only migration.sql in a directory of its own and passes over files"));
        }
        continue;
      }
      // Links and the like are no directories to the runner.
      if (entry.Type != host::EntryType::kDirectory) continue;
      migrations::PlanEntry plan;
      plan.UpFile = host::Join(style, path, kScriptFile);
      bytes.clear();
      if (tree.Read(plan.UpFile, &bytes)) {
        scan->Findings.push_back(EntryFinding(
            check::FindingKind::kMalformed, entry.Name, path,
            "Prisma stops with P3015 at a migration directory without a readable migration.sql"));
        continue;
      }
      plan.Version = entry.Name;
      plan.Checksum = tree.Sha256(bytes);
      scan->Entries.push_back(std::move(plan));
    }
    if (scan->Entries.empty()) {
      *scan = Scan();
      return errors::Error::New("no Prisma migrations found in " + planned);
    }
    return errors::Error();
  }

  std::string PathOf(host::PathStyle style, std::string_view dir, std::string_view version,
                     bool) const override {
    return host::Join(style, host::Join(style, PlannedDir(dir, DefaultDir()), version),
                      kScriptFile);
  }
};

}  // namespace

const Layout& Prisma() {
  static const PrismaLayout layout;
  return layout;
}

}  // namespace layouts
