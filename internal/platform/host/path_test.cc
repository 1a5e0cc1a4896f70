/*
 * Checks the lexical path functions of path.h for both styles on any host, each test driven by a
 * table of inputs and expected strings. Clean is also checked to change nothing on its own output.
 * JoinPrefix plus a name must equal Join exactly for names that JoinsByAppending accepts, and must
 * differ for names it refuses. ExtendedLengthPath is checked against a fixed absolute current
 * directory, including the cases with no absolute form, which give an empty string.
 */
#include "internal/platform/host/path.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// One-letter aliases keep each table row on one line.
constexpr PathStyle P = PathStyle::kPosix;
constexpr PathStyle W = PathStyle::kWindows;

// Reused by the Base test, where want is the last element.
struct CleanCase {
  PathStyle style;
  const char* in;
  const char* want;
};

TEST(PathTest, Clean) {
  // Traces: posix "a/../.." drops "a" with the first "..", then keeps the second because nothing
  // remains and the path is not rooted. Windows "c:/x/../.." keeps the volume "c:", is rooted,
  // drops "x", and discards the last ".." at the root, giving "c:\".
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
    // The second check below is idempotence: every expected value is already clean.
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
  // "C:" + "a" gives "C:a" with no separator; adding one would make a drive-relative path
  // absolute.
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

// Appending a name to the prefix of its directory gives what Join gives,
// for every directory form Join handles and every name that qualifies; the
// names that do not qualify are exactly those Join would change.
TEST(PathTest, JoinPrefix) {
  const char* posix_dirs[] = {"db",   "db/",  ".",      "",   "./db//migrations/",
                              "/",    "//",   "a/..",   "..", "../../a",
                              " db ", "a\\b", "/a/b/.."};
  // Covers bare and rooted drives, shares with and without an ending separator, and "ab:c", whose
  // colon the cleaned result must not read as a drive.
  const char* windows_dirs[] = {"db",
                                "./db//migrations/",
                                ".",
                                "",
                                "C:",
                                "C:\\",
                                "c:/x/../..",
                                "C:..",
                                "C:a/./b",
                                "\\\\srv\\share",
                                "\\\\srv\\share\\",
                                "/a//b",
                                "ab:c",
                                "..\\.."};
  // Names starting or ending with dots or blanks, which cleaning keeps as they are.
  const char* names[] = {"0001_init.up.sql", "a", "..up.sql", ".up.sql", " x ", ".hidden"};
  for (const char* name : names) {
    for (const char* dir : posix_dirs) {
      // Precondition: the equality below is promised only for names that qualify.
      ASSERT_TRUE(JoinsByAppending(P, name)) << name;
      EXPECT_EQ(JoinPrefix(P, dir) + name, Join(P, dir, name)) << "posix " << dir << " + " << name;
    }
    for (const char* dir : windows_dirs) {
      ASSERT_TRUE(JoinsByAppending(W, name)) << name;
      EXPECT_EQ(JoinPrefix(W, dir) + name, Join(W, dir, name))
          << "windows " << dir << " + " << name;
    }
  }

  // Names refused, each with a directory where appending would go wrong.
  struct Refused {
    PathStyle style;
    const char* name;
    const char* dir;
  };
  // Traces: posix "a//b" appended to "db/" gives "db/a//b", but Join cleans it to "db/a/b".
  // Windows "c:x" after "." has the empty prefix, but Join yields ".\c:x". ".." after "C:\" gives
  // "C:\.." against Join's "C:\".
  const Refused refused[] = {
      {P, "", "db"},   {P, ".", "db"},   {P, "..", "db"},   {P, "a//b", "db"},
      {W, "c:x", "."}, {W, "a/b", "db"}, {W, "..", "C:\\"},
  };
  for (const Refused& r : refused) {
    EXPECT_FALSE(JoinsByAppending(r.style, r.name)) << r.name;
    EXPECT_NE(JoinPrefix(r.style, r.dir) + r.name, Join(r.style, r.dir, r.name)) << r.name;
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

TEST(PathTest, ExtendedLengthPath) {
  struct Case {
    const char* path;
    const char* current_dir;
    const char* want;
  };
  // Every case that does not say otherwise resolves against this drive-absolute directory.
  const char* cwd = "C:\\work\\repo";
  // Traces: "..\..\..\x" resolves "work" and "repo", drops both, ignores the third ".." at the
  // root, then adds "x". "c:db" keeps the "C:" spelling of cwd because the drive letters match
  // regardless of case. ".." at "\\?\C:\" leaves no elements, so the root separator is added back.
  // "\\server" has no share and "work" is not absolute, so both give "".
  const Case cases[] = {
      // Relative, against the current directory; "/" and "." and ".." resolved.
      {"db\\migrations", cwd, "\\\\?\\C:\\work\\repo\\db\\migrations"},
      {".", cwd, "\\\\?\\C:\\work\\repo"},
      {"./db//migrations/", cwd, "\\\\?\\C:\\work\\repo\\db\\migrations"},
      {"db/../other/./m", cwd, "\\\\?\\C:\\work\\repo\\other\\m"},
      {"..\\..\\..\\x", cwd, "\\\\?\\C:\\x"},  // never above the drive
      // Names the system would cut or take for devices stay as they are.
      {"db\\nul.up.sql", cwd, "\\\\?\\C:\\work\\repo\\db\\nul.up.sql"},
      {"con", cwd, "\\\\?\\C:\\work\\repo\\con"},
      {"db. \\x. ", cwd, "\\\\?\\C:\\work\\repo\\db. \\x. "},
      {"caf\xC3\xA9\\\xE6\x97\xA5", cwd, "\\\\?\\C:\\work\\repo\\caf\xC3\xA9\\\xE6\x97\xA5"},
      // Drive-absolute.
      {"D:\\db\\m", cwd, "\\\\?\\D:\\db\\m"},
      {"d:/", cwd, "\\\\?\\d:\\"},
      {"C:\\a\\..\\..", cwd, "\\\\?\\C:\\"},
      // Drive-relative: the drive's own current directory, or its root.
      {"C:db", cwd, "\\\\?\\C:\\work\\repo\\db"},
      {"c:db", cwd, "\\\\?\\C:\\work\\repo\\db"},
      {"C:", cwd, "\\\\?\\C:\\work\\repo"},
      {"D:db", cwd, "\\\\?\\D:\\db"},
      {"D:db", "D:\\elsewhere", "\\\\?\\D:\\elsewhere\\db"},
      // Rooted: the current directory's drive or share.
      {"\\db", cwd, "\\\\?\\C:\\db"},
      {"/", cwd, "\\\\?\\C:\\"},
      {"\\db", "\\\\srv\\sh\\work", "\\\\?\\UNC\\srv\\sh\\db"},
      // Network paths.
      {"\\\\server\\share\\db", cwd, "\\\\?\\UNC\\server\\share\\db"},
      {"//server/share/../x", cwd, "\\\\?\\UNC\\server\\share\\x"},
      {"\\\\server\\share", cwd, "\\\\?\\UNC\\server\\share"},
      {"db", "\\\\srv\\sh\\work", "\\\\?\\UNC\\srv\\sh\\work\\db"},
      // Device paths go to the system as they are.
      {"\\\\?\\C:\\x\\..\\y", cwd, "\\\\?\\C:\\x\\..\\y"},
      {"\\\\.\\pipe\\p", cwd, "\\\\.\\pipe\\p"},
      {"//?/c:/x", cwd, "//?/c:/x"},
      // A current directory in the extended-length form.
      {"db", "\\\\?\\C:\\deep", "\\\\?\\C:\\deep\\db"},
      {"db", "\\\\?\\UNC\\srv\\sh\\w", "\\\\?\\UNC\\srv\\sh\\w\\db"},
      {"..", "\\\\?\\C:\\", "\\\\?\\C:\\"},
      // No absolute form.
      {"\\\\server", cwd, ""},
      {"\\\\server\\", cwd, ""},
      {"db", "work", ""},
      {"db", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtendedLengthPath(c.path, c.current_dir), c.want)
        << c.path << " in " << c.current_dir;
  }
}

// Each element is 24 characters, so 13 copies make 312, and the file name brings the path to 328,
// beyond the 260 of MAX_PATH.
TEST(PathTest, ExtendedLengthPathPastMaxPath) {
  // A relative path of 300 characters under a deep checkout: every
  // element arrives, however long the whole.
  std::string relative;
  while (relative.size() < 300) relative += "migrations_of_a_service/";
  relative += "0001_init.up.sql";
  std::string want = "\\\\?\\C:\\src\\monorepo\\" + relative;
  // ExtendedLengthPath turns every "/" into "\", so the expected string is converted the same way.
  for (char& c : want) c = c == '/' ? '\\' : c;
  EXPECT_EQ(ExtendedLengthPath(relative, "C:\\src\\monorepo"), want);
}

}  // namespace
}  // namespace host
