// A runner's layout: how one migration runner keeps its scripts in a
// directory, turned into the check's entries. Each layout is one file
// (golang_migrate.cc, flyway.cc, ...) behind this interface, listed once
// in layout.cc; docs/layouts.md states each runner's rules and where they
// come from. The comparison, the rules and the renderings know no layout.
#ifndef MIGRATION_PLAN_INTERNAL_LAYOUTS_LAYOUT_H_
#define MIGRATION_PLAN_INTERNAL_LAYOUTS_LAYOUT_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/check/finding.h"
#include "internal/check/order.h"
#include "internal/layouts/tree.h"
#include "internal/platform/errors/error.h"
#include "internal/platform/host/host.h"
#include "internal/platform/migrations/plan.h"

namespace layouts {

// What a layout reads of one directory.
struct Scan {
  // One entry per migration the runner would take, in no set order (the
  // core orders them by the layout's keys): Version is what the runner
  // tells migrations apart by and what a baseline records, UpFile the
  // path of the file that holds the forward script, DownFile that of the
  // file that holds its rollback (empty when there is none; it may be
  // UpFile itself where both directions share a file), Checksum the
  // SHA-256 of the file that holds the forward script.
  std::vector<migrations::PlanEntry> Entries;
  // The layout's own findings about the directory: files the runner
  // refuses or skips (malformed, misnamed, orphan-rollback, ...), each
  // with its Path; the core adds those every layout has.
  std::vector<check::Finding> Findings;
};

class Layout : public check::Ordering {
 public:
  // The -layout name: "golang-migrate", "flyway", ...
  virtual std::string_view Name() const = 0;
  // The directory the runner uses when told none, relative to the
  // project's root.
  virtual std::string_view DefaultDir() const = 0;
  // Whether the runner has rollback scripts at all; -require-rollback is
  // refused for a layout without them.
  virtual bool HasRollbacks() const = 0;
  // Whether the runner refuses a shipped script changed in its line
  // endings alone, as it sums the script's exact bytes: such a change is
  // then changed, not line-endings.
  virtual bool CountsLineEndings() const { return false; }

  // Reads the migration directory dir (as the user typed it: trimmed of
  // white space, empty meaning DefaultDir) of tree into *scan. Fails when
  // the directory cannot be listed or a script cannot be read, and when
  // nothing in it is a migration of this layout:
  //   "read migrations directory DIR: CAUSE"
  //   "read migration PATH: CAUSE"
  //   "no LAYOUT migrations found in DIR" (the layout's own words)
  [[nodiscard]] virtual errors::Error Read(Tree& tree, std::string_view dir, Scan* scan) const = 0;

  // The same for the working tree of host; by default through WorkingTree.
  [[nodiscard]] virtual errors::Error ReadWorking(host::Host& host, std::string_view dir,
                                                  Scan* scan) const;

  // The path the forward script (rollback false) or the rollback script of
  // version had in dir, for a version only the baseline holds.
  virtual std::string PathOf(host::PathStyle style, std::string_view dir,
                             std::string_view version, bool rollback) const = 0;
};

// The layout named name, or null.
const Layout* FindLayout(std::string_view name);

// Every layout, the default (golang-migrate) first.
const std::vector<const Layout*>& AllLayouts();

// The names of every layout, in AllLayouts order, joined by ", ".
std::string LayoutNames();

// dir as a layout plans it: trimmed of white space, and default_dir when
// nothing is left.
std::string PlannedDir(std::string_view dir, std::string_view default_dir);

// Lists planned, the migration directory, into *entries sorted by name as
// bytes. A failure reads "read migrations directory PLANNED: CAUSE".
[[nodiscard]] errors::Error ListDirectory(Tree& tree, const std::string& planned,
                                          std::vector<TreeEntry>* entries);

// Keeps the first entry (by file name) of each Version in *entries, whose
// file names are names (one each, in the same order), and reports every
// file of a version that has several as duplicate-version, named by
// stem(file name), its Number the version, With the others: for runners
// that tell migrations apart by a version read from the name, where two
// files of one version collide.
void KeepFirstOfEachVersion(std::vector<migrations::PlanEntry>* entries,
                            const std::vector<std::string_view>& names,
                            const std::function<std::string(std::string_view)>& stem,
                            std::vector<check::Finding>* findings);

// The layouts' files, each a Layout with static storage. The default
// layout comes in both of its orders (-order); FindLayout gives the byte
// order.
const Layout& GolangMigrate(check::Order order = check::Order::kBytes);
const Layout& Flyway();
const Layout& Goose();
const Layout& Dbmate();
const Layout& Sqlx();
const Layout& Supabase();
const Layout& Diesel();
const Layout& Prisma();
const Layout& Drizzle();
const Layout& Atlas();


}  // namespace layouts

#endif  // MIGRATION_PLAN_INTERNAL_LAYOUTS_LAYOUT_H_
