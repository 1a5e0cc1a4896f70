#include "internal/layouts/layout.h"

#include "internal/platform/text/trim.h"

namespace layouts {

errors::Error Layout::ReadWorking(host::Host& host, std::string_view dir, Scan* scan) const {
  WorkingTree tree(host);
  return Read(tree, dir, scan);
}

const std::vector<const Layout*>& AllLayouts() {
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
    if (layout->Name() == name) return layout;
  }
  return nullptr;
}

std::string LayoutNames() {
  std::string names;
  for (const Layout* layout : AllLayouts()) {
    if (!names.empty()) names += ", ";
    names += layout->Name();
  }
  return names;
}

std::string PlannedDir(std::string_view dir, std::string_view default_dir) {
  std::string_view trimmed = text::TrimWhiteSpace(dir);
  return std::string(trimmed.empty() ? default_dir : trimmed);
}

}  // namespace layouts
