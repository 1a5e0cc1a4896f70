// The default layout, golang-migrate's: VERSION.up.sql and its rollback
// VERSION.down.sql side by side in one directory, nothing below it.
// Versions are whole names without ".up.sql", in the byte order of the
// names, or with -order numeric by the number before the first "_".
#include <algorithm>

#include "internal/check/rules.h"
#include "internal/layouts/layout.h"
#include "internal/platform/host/path.h"

namespace layouts {

namespace {

constexpr std::string_view kUpSuffix = ".up.sql";
constexpr std::string_view kDownSuffix = ".down.sql";

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

class GolangMigrateLayout final : public Layout {
 public:
  explicit GolangMigrateLayout(check::Order order) : order_(order) {}

  std::string_view Name() const override { return "golang-migrate"; }
  std::string_view DefaultDir() const override { return "migrations"; }
  bool HasRollbacks() const override { return true; }
  check::RunKey Key(std::string_view version) const override {
    return check::MakeRunKey(order_, version);
  }
  bool Numbered() const override { return order_ == check::Order::kNumeric; }
  // schema_migrations holds the number alone: a script renamed with its
  // number kept is the same migration.
  bool RecordsNumberOnly() const override { return order_ == check::Order::kNumeric; }

  // The working tree is planned as migration-plan plans it, with its
  // messages and its economy of system calls.
  errors::Error ReadWorking(host::Host& host, std::string_view dir, Scan* scan) const override {
    *scan = Scan();
    std::vector<migrations::OtherEntry> others;
    if (errors::Error err = migrations::Plan(host, dir, &scan->Entries, &others)) return err;
    scan->Findings = check::EntryFindings(scan->Entries, others);
    return errors::Error();
  }

  // Any other tree (a git revision) by the same rules: forward scripts are
  // the entries that are not directories named VERSION.up.sql, each paired
  // with the VERSION.down.sql listed beside it.
  errors::Error Read(Tree& tree, std::string_view dir, Scan* scan) const override {
    *scan = Scan();
    const std::string planned = PlannedDir(dir, DefaultDir());
    std::vector<TreeEntry> listed;
    if (errors::Error err = ListDirectory(tree, planned, &listed)) return err;
    std::vector<std::string_view> names;
    for (const TreeEntry& entry : listed) names.push_back(entry.Name);
    std::vector<migrations::OtherEntry> others;
    for (const TreeEntry& entry : listed) {
      const bool directory = entry.Type == host::EntryType::kDirectory;
      if (directory || !EndsWith(entry.Name, kUpSuffix)) {
        others.push_back({entry.Name, directory});
        continue;
      }
      migrations::PlanEntry plan;
      plan.Version = entry.Name.substr(0, entry.Name.size() - kUpSuffix.size());
      plan.UpFile = host::Join(tree.Style(), planned, entry.Name);
      std::string bytes;
      if (errors::Error err = tree.Read(plan.UpFile, &bytes)) {
        return errors::Error::Wrap("read migration " + plan.UpFile, std::move(err));
      }
      plan.Checksum = tree.Sha256(bytes);
      const std::string down = plan.Version + std::string(kDownSuffix);
      if (std::binary_search(names.begin(), names.end(), std::string_view(down))) {
        plan.DownFile = host::Join(tree.Style(), planned, down);
        plan.RollbackAvailable = true;
      }
      scan->Entries.push_back(std::move(plan));
    }
    if (scan->Entries.empty()) {
      *scan = Scan();
      return errors::Error::New("no .up.sql migrations found in " + planned);
    }
    scan->Findings = check::EntryFindings(scan->Entries, others);
    return errors::Error();
  }

  std::string PathOf(host::PathStyle style, std::string_view dir, std::string_view version,
                     bool rollback) const override {
    return host::Join(style, PlannedDir(dir, DefaultDir()),
                      std::string(version) + std::string(rollback ? kDownSuffix : kUpSuffix));
  }

 private:
  check::Order order_;
};

}  // namespace

const Layout& GolangMigrate(check::Order order) {
  static const GolangMigrateLayout bytes(check::Order::kBytes);
  static const GolangMigrateLayout numeric(check::Order::kNumeric);
  return order == check::Order::kNumeric ? numeric : bytes;
}

}  // namespace layouts
