/*
 * Holds the registry of layouts and the helpers that each layout's Read shares: choosing the
 * planned directory, listing it in name order, and pruning entries that repeat a version.
 * AllLayouts builds its list once, and FindLayout and LayoutNames walk it in that order.
 */
#include "internal/layouts/layout.h"

#include <algorithm>

#include "internal/platform/text/trim.h"

namespace layouts {

errors::Error Layout::ReadWorking(host::Host& host, std::string_view dir, Scan* scan) const {
  // The WorkingTree is a local, so it exists only while Read runs.
  WorkingTree tree(host);
  return Read(tree, dir, scan);
}

const std::vector<const Layout*>& AllLayouts() {
  // This function-local static is built on the first call. Its order fixes both the order of
  // LayoutNames and which layout FindLayout finds first.
  static const std::vector<const Layout*> all = {
      &GolangMigrate(),
      &Flyway(),
      &Goose(),
      &Dbmate(),
      &Sqlx(),
      &Supabase(),
      &Diesel(),
      &Prisma(),
      &Drizzle(),
      &Atlas(),
  };
  return all;
}

const Layout* FindLayout(std::string_view name) {
  for (const Layout* layout : AllLayouts()) {
    // The match is exact and case-sensitive. An unknown name gives nullptr, which callers must
    // check.
    if (layout->Name() == name) return layout;
  }
  return nullptr;
}

std::string LayoutNames() {
  std::string names;
  for (const Layout* layout : AllLayouts()) {
    // The separator goes before every name but the first, so the result is "golang-migrate,
    // flyway, ..." with no trailing comma.
    if (!names.empty()) names += ", ";
    names += layout->Name();
  }
  return names;
}

errors::Error ListDirectory(Tree& tree, const std::string& planned,
                           std::vector<TreeEntry>* entries) {
  if (errors::Error err = tree.List(planned, entries)) {
    return errors::Error::Wrap("read migrations directory " + planned, std::move(err));
  }
  // Byte order, not numeric order: "10_a" sorts before "9_b".
  std::sort(entries->begin(), entries->end(),
            [](const TreeEntry& a, const TreeEntry& b) { return a.Name < b.Name; });
  return errors::Error();
}

void KeepFirstOfEachVersion(std::vector<migrations::PlanEntry>* entries,
                            const std::vector<std::string_view>& names,
                            const std::function<std::string(std::string_view)>& stem,
                            std::vector<check::Finding>* findings) {
  std::vector<std::size_t> order(entries->size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // stable_sort keeps entries of equal Version in their order in *entries, so the first of each
  // group is the first by file name.
  std::stable_sort(order.begin(), order.end(), [entries](std::size_t a, std::size_t b) {
    return (*entries)[a].Version < (*entries)[b].Version;
  });
  std::vector<bool> drop(entries->size(), false);
  bool dropped = false;
  // Each pass takes one run [begin, end) of equal versions. For versions "1", "1", "2", the first
  // run is 0..1, and each of its two entries gets a finding naming the other.
  for (std::size_t begin = 0; begin < order.size();) {
    const std::string& version = (*entries)[order[begin]].Version;
    std::size_t end = begin + 1;
    while (end < order.size() && (*entries)[order[end]].Version == version) ++end;
    for (std::size_t i = begin; end - begin > 1 && i < end; ++i) {
      check::Finding finding{check::FindingKind::kDuplicateVersion, stem(names[order[i]]), "", ""};
      finding.Number = version;
      for (std::size_t k = begin; k < end; ++k) {
        if (k != i) finding.With.push_back(stem(names[order[k]]));
      }
      finding.Path = (*entries)[order[i]].UpFile;
      findings->push_back(std::move(finding));
      // Only the first of a run is kept. dropped lets the compaction below be skipped when there
      // is no duplicate.
      if (i > begin) drop[order[i]] = dropped = true;
    }
    begin = end;
  }
  if (!dropped) return;
  // The compaction is in place and keeps the survivors in order. With drop {false, true, false},
  // entry 2 moves to slot 1 and the size becomes 2.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries->size(); ++i) {
    if (drop[i]) continue;
    if (kept != i) (*entries)[kept] = std::move((*entries)[i]);
    ++kept;
  }
  entries->resize(kept);
}

std::string PlannedDir(std::string_view dir, std::string_view default_dir) {
  std::string_view trimmed = text::TrimWhiteSpace(dir);
  // " db " gives "db", while "" or all spaces gives default_dir.
  return std::string(trimmed.empty() ? default_dir : trimmed);
}

}  // namespace layouts
