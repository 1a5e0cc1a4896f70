#include "internal/platform/host/path.h"

#include <gtest/gtest.h>

namespace host {
namespace {

constexpr PathStyle P = PathStyle::kPosix;
constexpr PathStyle W = PathStyle::kWindows;

struct CleanCase {
  PathStyle style;
  const char* in;
  const char* want;
};

TEST(PathTest, Clean) {
  const CleanCase cases[] = {
      {P, "", "."},
      {P, ".", "."},
      {P, "a/b", "a/b"},
      {P, "./db//migrations/", "db/migrations"},
      {P, "a/./b/../c", "a/c"},
      {P, "a/../..", ".."},
      {P, "../../a", "../../a"},
      {P, "/../a", "/a"},
      {P, "//", "/"},
      {P, "/a/b/..", "/a"},
      {P, "a\\b", "a\\b"},  // only "/" separates here
      {P, "db/ x /", "db/ x "},
      {W, "", "."},
      {W, "./db//migrations/", "db\\migrations"},
      {W, "db/migrations\\0001.up.sql", "db\\migrations\\0001.up.sql"},
      {W, ".\\a\\..\\b", "b"},
      {W, "C:", "C:."},
      {W, "C:/", "C:\\"},
      {W, "c:/x/../..", "c:\\"},
      {W, "C:a/./b", "C:a\\b"},
      {W, "//server/share/x/../y", "\\\\server\\share\\y"},
      {W, "\\\\server\\share", "\\\\server\\share"},
      {W, "\\\\server\\share\\", "\\\\server\\share\\"},
      {W, "/a//b", "\\a\\b"},
      {W, "a/../c:x", ".\\c:x"},  // must not turn into a drive
      {W, "..\\..", "..\\.."},
  };
  for (const CleanCase& c : cases) {
    EXPECT_EQ(Clean(c.style, c.in), c.want) << (c.style == W ? "windows " : "posix ") << c.in;
    // Cleaning a clean path changes nothing.
    EXPECT_EQ(Clean(c.style, c.want), c.want) << c.want;
  }
}

struct JoinCase {
  PathStyle style;
  const char* dir;
  const char* name;
  const char* want;
};

TEST(PathTest, Join) {
  const JoinCase cases[] = {
      {P, "db", "0001_init.up.sql", "db/0001_init.up.sql"},
      {P, "db/", "a.up.sql", "db/a.up.sql"},
      {P, ".", "a.up.sql", "a.up.sql"},
      {P, "./db//migrations/", "a.up.sql", "db/migrations/a.up.sql"},
      {P, "/", "a", "/a"},
      {P, "", "a", "a"},
      {P, "db", ".up.sql", "db/.up.sql"},
      {P, " db ", "x", " db /x"},
      {W, "db", "0001_init.up.sql", "db\\0001_init.up.sql"},
      {W, "migrations", "0001_init.down.sql", "migrations\\0001_init.down.sql"},
      {W, "./db//migrations/", "0001_init.up.sql", "db\\migrations\\0001_init.up.sql"},
      {W, ".", "a.up.sql", "a.up.sql"},
      {W, "C:", "a", "C:a"},
      {W, "C:\\", "a", "C:\\a"},
      {W, "\\\\srv\\share", "a", "\\\\srv\\share\\a"},
  };
  for (const JoinCase& c : cases) {
    EXPECT_EQ(Join(c.style, c.dir, c.name), c.want) << c.dir << " + " << c.name;
  }
}

TEST(PathTest, Base) {
  const CleanCase cases[] = {
      {P, "db/0001_init.up.sql", "0001_init.up.sql"},
      {P, "a.up.sql", "a.up.sql"},
      {P, "db/", "db"},
      {P, "/", "/"},
      {P, "", "."},
      {P, "a\\b.up.sql", "a\\b.up.sql"},
      {W, "db\\migrations\\x.up.sql", "x.up.sql"},
      {W, "db/x.up.sql", "x.up.sql"},
      {W, "C:x.up.sql", "x.up.sql"},
      {W, "\\", "\\"},
  };
  for (const CleanCase& c : cases) EXPECT_EQ(Base(c.style, c.in), c.want) << c.in;
}

}  // namespace
}  // namespace host
