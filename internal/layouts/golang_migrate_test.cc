/*
 * Checks how the golang-migrate layout reads a migrations directory, and checks the registry that
 * looks layouts up by name. The first test gives GolangMigrate().Read an in-memory tree. It checks
 * how up and down files pair, the findings, and the error messages. The second test checks that
 * FindLayout returns the same object each layout reports by its own name.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "internal/layouts/layout.h"
#include "internal/platform/fakes/memory_tree.h"

namespace layouts {
namespace {

// A git revision or any other tree reads as the working tree does.
TEST(GolangMigrateLayoutTest, ReadsAnyTreeAsTheWorkingTree) {
  fakes::MemoryTree tree({
      {"db/0002_b.up.sql", "b"},
      {"db/0001_a.up.sql", "a"},
      {"db/0001_a.down.sql", ""},
      {"db/0003_c.down.sql", ""},
      {"db/0004_x_up.sql", ""},
      {"db/sub/0005_y.up.sql", ""},
  });
  Scan scan;
  // The directory name is padded with spaces, and Read still finds db; a falsy error means
  // success. Only the two .up.sql files directly in db become entries, 0001_a before 0002_b.
  ASSERT_FALSE(GolangMigrate().Read(tree, " db ", &scan));
  ASSERT_EQ(scan.Entries.size(), 2u);
  EXPECT_EQ(scan.Entries[0].Version, "0001_a");
  EXPECT_EQ(scan.Entries[0].UpFile, "db/0001_a.up.sql");
  EXPECT_EQ(scan.Entries[0].DownFile, "db/0001_a.down.sql");
  EXPECT_TRUE(scan.Entries[0].RollbackAvailable);
  EXPECT_EQ(scan.Entries[0].Checksum,
            "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb");
  EXPECT_EQ(scan.Entries[1].Version, "0002_b");
  EXPECT_FALSE(scan.Entries[1].RollbackAvailable);
  // 0003_c.down.sql has no up file, and 0004_x_up.sql lacks the dot before up. The file under
  // db/sub yields neither an entry nor a finding.
  ASSERT_EQ(scan.Findings.size(), 2u);
  EXPECT_EQ(scan.Findings[0].Kind, check::FindingKind::kOrphanRollback);
  EXPECT_EQ(scan.Findings[0].Name, "0003_c.down.sql");
  EXPECT_EQ(scan.Findings[1].Kind, check::FindingKind::kMisnamed);
  EXPECT_EQ(scan.Findings[1].Path, "db/0004_x_up.sql");

  fakes::MemoryTree empty(std::map<std::string, std::string>{{"db/README.md", ""}});
  EXPECT_EQ(GolangMigrate().Read(empty, "db", &scan).message(),
            "no .up.sql migrations found in db");
  EXPECT_EQ(GolangMigrate().Read(empty, "gone", &scan).message(),
            "read migrations directory gone: open gone: no such file or directory");
}

TEST(LayoutRegistryTest, EveryLayoutByItsName) {
  for (const Layout* layout : AllLayouts()) {
    EXPECT_EQ(FindLayout(layout->Name()), layout);
  }
  EXPECT_EQ(FindLayout("golang-migrate"), &GolangMigrate());
  // Lookup needs the exact name, so a capitalised spelling finds nothing.
  EXPECT_EQ(FindLayout("Flyway"), nullptr);
  EXPECT_EQ(LayoutNames().substr(0, 23), "golang-migrate, flyway,");
}

}  // namespace
}  // namespace layouts
