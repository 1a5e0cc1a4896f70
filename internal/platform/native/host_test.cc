// The host contract, checked against the real host of this build (the
// POSIX one, or the Windows one under wine): what the catalogue and the
// command rely on from Native(). The scratch files are made with the
// standard library, so the host is never judged by itself.
#include "internal/platform/host/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "internal/platform/native/stdout_swap.h"

namespace host {
namespace {

namespace stdfs = std::filesystem;

stdfs::path PathOf(const std::string& utf8) {
  return stdfs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string TextOf(const stdfs::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// A scratch directory with a name outside ASCII, removed with everything in
// it at the end.
class HostFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    root_ = stdfs::temp_directory_path() /
            PathOf("mp-h\xC3\xB4te-\xE6\x97\xA5-" + std::to_string(random()));
    ASSERT_TRUE(stdfs::create_directory(root_));
    root_text_ = TextOf(root_);
  }

  void TearDown() override {
    std::error_code ignored;
    stdfs::remove_all(root_, ignored);
  }

  // name is relative to the scratch directory, in UTF-8, "/" between
  // elements.
  void MakeFile(const std::string& name, const std::string& contents) {
    std::ofstream file(root_ / PathOf(name), std::ios::binary);
    file << contents;
    ASSERT_TRUE(file.good()) << name;
  }
  void MakeDir(const std::string& name) {
    ASSERT_TRUE(stdfs::create_directory(root_ / PathOf(name)));
  }

  // The host's name for name in the scratch directory.
  std::string At(const std::string& name) const { return Join(kNativeStyle, root_text_, name); }

  // The scratch directory, listed and held.
  std::unique_ptr<Directory> Root() const {
    std::vector<DirEntry> entries;
    std::unique_ptr<Directory> directory;
    Error err = Native().fs.ListDirectory(root_text_, &entries, &directory);
    EXPECT_FALSE(err) << err.message();
    EXPECT_NE(directory, nullptr);
    return directory;
  }

  stdfs::path root_;
  std::string root_text_;
};

std::vector<DirEntry> Sorted(std::vector<DirEntry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

std::string ReadWhole(ReadableFile& file) {
  std::string contents;
  char buffer[7];  // several reads even for a short file
  for (;;) {
    std::size_t got = 0;
    Error err = file.Read(buffer, sizeof buffer, &got);
    EXPECT_FALSE(err) << err.message();
    if (err || got == 0) return contents;
    contents.append(buffer, got);
  }
}

TEST_F(HostFileSystemTest, ListsNamesAsTheyAreAndTellsDirectories) {
  MakeFile("0001_init.up.sql", "create table t (id int);\n");
  MakeFile("0002_caf\xC3\xA9.up.sql", "");
  MakeDir("0003_\xE6\x97\xA5.up.sql");
  MakeFile("0003_\xE6\x97\xA5.up.sql/inner.sql", "");  // one level only
  MakeFile("0004_seed.UP.SQL", "");
  std::vector<DirEntry> want = {
      {"0001_init.up.sql", false},
      {"0002_caf\xC3\xA9.up.sql", false},
      {"0003_\xE6\x97\xA5.up.sql", true},
      {"0004_seed.UP.SQL", false},
  };
#ifndef _WIN32
  // A link is described as itself, whatever it points to.
  stdfs::create_directory_symlink("0003_\xE6\x97\xA5.up.sql", root_ / "0005_link.up.sql");
  stdfs::create_symlink("nowhere", root_ / "0006_dangling.down.sql");
  want.push_back({"0005_link.up.sql", false});
  want.push_back({"0006_dangling.down.sql", false});
#endif

  // The directory as made, then with "/" separators and a trailing one;
  // its entries are reached through the directory handed back.
  std::string slashed = root_text_ + "/";
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  for (const std::string& dir : {root_text_, slashed}) {
    SCOPED_TRACE(dir);
    std::vector<DirEntry> entries;
    std::unique_ptr<Directory> directory;
    Error err = Native().fs.ListDirectory(dir, &entries, &directory);
    ASSERT_FALSE(err) << err.message();
    ASSERT_NE(directory, nullptr);
    entries = Sorted(std::move(entries));
    ASSERT_EQ(entries.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(entries[i].name, want[i].name);
      EXPECT_EQ(entries[i].is_directory, want[i].is_directory) << want[i].name;
    }
    std::unique_ptr<ReadableFile> file;
    err = directory->OpenForRead("0001_init.up.sql", Join(kNativeStyle, dir, "0001_init.up.sql"),
                                 &file);
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(ReadWhole(*file), "create table t (id int);\n");
    EXPECT_TRUE(directory->Exists("0003_\xE6\x97\xA5.up.sql",
                                  Join(kNativeStyle, dir, "0003_\xE6\x97\xA5.up.sql")));
  }
}

TEST_F(HostFileSystemTest, EmptyDirectoryIsAnEmptyListing) {
  MakeDir("empty");
  std::vector<DirEntry> entries{DirEntry{"stale", false}};
  std::unique_ptr<Directory> directory;
  Error err = Native().fs.ListDirectory(At("empty"), &entries, &directory);
  EXPECT_FALSE(err) << err.message();
  EXPECT_TRUE(entries.empty());
  EXPECT_NE(directory, nullptr);
}

TEST_F(HostFileSystemTest, ListingFailuresNameTheDirectoryAsGiven) {
  MakeFile("plain.sql", "x");
  for (const std::string& dir :
       {At("missing"), Join(kNativeStyle, At("missing"), "deeper"), At("plain.sql")}) {
    std::vector<DirEntry> entries{DirEntry{"stale", false}};
    std::unique_ptr<Directory> directory;
    Error err = Native().fs.ListDirectory(dir, &entries, &directory);
    ASSERT_TRUE(err) << dir;
    EXPECT_EQ(directory, nullptr);
    EXPECT_TRUE(StartsWith(err.message(), "open " + dir + ": ")) << err.message();
    EXPECT_GT(err.message().size(), ("open " + dir + ": ").size()) << "no description";
    EXPECT_NE(err.code(), 0);
    EXPECT_TRUE(entries.empty());
  }
}

TEST_F(HostFileSystemTest, OpensAndReadsBytesUnchanged) {
  const std::string contents = "line one\r\nline two\n\xE2\x82\xAC\n";
  MakeFile("0001_\xC3\xA9t\xC3\xA9.down.sql", contents);
  std::unique_ptr<Directory> root = Root();
  std::unique_ptr<ReadableFile> file;
  Error err = root->OpenForRead("0001_\xC3\xA9t\xC3\xA9.down.sql",
                                At("0001_\xC3\xA9t\xC3\xA9.down.sql"), &file);
  ASSERT_FALSE(err) << err.message();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadWhole(*file), contents);
}

TEST_F(HostFileSystemTest, FailuresToReadNameThePathAsGiven) {
  // A directory, or a link to one, cannot be read as a script: on Windows
  // the open fails, on POSIX the open succeeds and the first read fails.
  MakeDir("sub");
  std::vector<std::string> directories = {"sub"};
#ifndef _WIN32
  stdfs::create_directory_symlink("sub", root_ / "0001_x.up.sql");
  directories.push_back("0001_x.up.sql");
#endif
  std::unique_ptr<Directory> root = Root();

  std::unique_ptr<ReadableFile> file;
  Error err = root->OpenForRead("missing.sql", At("missing.sql"), &file);
  ASSERT_TRUE(err);
  EXPECT_TRUE(StartsWith(err.message(), "open " + At("missing.sql") + ": ")) << err.message();
  EXPECT_NE(err.code(), 0);
  EXPECT_EQ(file, nullptr);

  for (const std::string& name : directories) {
    const std::string path = At(name);
    std::unique_ptr<ReadableFile> opened;
    err = root->OpenForRead(name, path, &opened);
#ifdef _WIN32
    ASSERT_TRUE(err) << path;
    EXPECT_TRUE(StartsWith(err.message(), "open " + path + ": ")) << err.message();
    EXPECT_NE(err.code(), 0);
    EXPECT_EQ(opened, nullptr);
#else
    ASSERT_FALSE(err) << err.message();
    char buffer[16];
    std::size_t got = 3;
    err = opened->Read(buffer, sizeof buffer, &got);
    EXPECT_EQ(err.message(), "read " + path + ": is a directory");
    EXPECT_NE(err.code(), 0);
    EXPECT_EQ(got, 0u);
#endif
  }
}

TEST_F(HostFileSystemTest, OpensANamedFileByItsPath) {
  const std::string contents = "{\r\n  \"a\": \"\xE2\x82\xAC\"\n}\n";
  MakeFile("plan \xC3\xA9.json", contents);
  MakeDir("sub");
  std::unique_ptr<ReadableFile> file;
  Error err = Native().fs.OpenFile(At("plan \xC3\xA9.json"), &file);
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(ReadWhole(*file), contents);

  file.reset();
  err = Native().fs.OpenFile(At("missing.json"), &file);
  ASSERT_TRUE(err);
  EXPECT_TRUE(StartsWith(err.message(), "open " + At("missing.json") + ": ")) << err.message();
  EXPECT_EQ(file, nullptr);

  err = Native().fs.OpenFile(At("sub"), &file);
#ifdef _WIN32
  ASSERT_TRUE(err);
  EXPECT_TRUE(StartsWith(err.message(), "open " + At("sub") + ": ")) << err.message();
#else
  ASSERT_FALSE(err) << err.message();
  char buffer[16];
  std::size_t got = 0;
  err = file->Read(buffer, sizeof buffer, &got);
  EXPECT_EQ(err.message(), "read " + At("sub") + ": is a directory");
#endif
}

TEST_F(HostFileSystemTest, ExistsFollowsLinksAndCountsDirectories) {
  MakeFile("0001_init.down.sql", "");
  MakeDir("sub");
#ifndef _WIN32
  stdfs::create_symlink("0001_init.down.sql", root_ / "0002_link.down.sql");
  stdfs::create_symlink("nowhere", root_ / "0003_dangling.down.sql");
#endif
  std::unique_ptr<Directory> root = Root();
  const auto exists = [&](const std::string& name) { return root->Exists(name, At(name)); };
  EXPECT_TRUE(exists("0001_init.down.sql"));
  EXPECT_TRUE(exists("sub"));
  EXPECT_FALSE(exists("0002_next.down.sql"));
  EXPECT_FALSE(exists(Join(kNativeStyle, "missing", "0001_init.down.sql")));
#ifdef _WIN32
  // File names do not differ by case here.
  EXPECT_TRUE(exists("0001_INIT.DOWN.SQL"));
#else
  EXPECT_TRUE(exists("0002_link.down.sql"));
  EXPECT_FALSE(exists("0003_dangling.down.sql"));
#endif
}

TEST(HostClockTest, AgreesWithTheStandardClock) {
  const auto before = std::chrono::system_clock::now();
  const Instant now = Native().clock.Now();
  const auto after = std::chrono::system_clock::now();
  EXPECT_GE(now.nanos, 0);
  EXPECT_LE(now.nanos, 999'999'999);
  const auto seconds = [](std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  };
  // A second of slack either way for clocks of different resolution.
  EXPECT_GE(now.seconds, seconds(before) - 1);
  EXPECT_LE(now.seconds, seconds(after) + 1);
}

TEST(HostStreamTest, WritesBytesUnchanged) {
  StdoutSwap swap;
  ASSERT_TRUE(swap.ok());
  const std::string data = "0001_init\t\xE2\x9C\x93 caf\xC3\xA9\r\nlast\n";
  std::size_t written = 0;
  Error err = Native().out.WriteSome(data.data(), data.size(), &written);
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(written, data.size());
  EXPECT_EQ(swap.Drain(), data);
}

TEST(HostStreamTest, GoneReaderIsARefusedWrite) {
  Host& native = Native();  // set up before the reader goes
  StdoutSwap swap;
  ASSERT_TRUE(swap.ok());
  swap.CloseReader();
  Error err = WriteAll(native.out, "plan\n");
  ASSERT_TRUE(err);
  EXPECT_TRUE(StartsWith(err.message(), "write /dev/stdout: ")) << err.message();
  EXPECT_TRUE(StdoutSwap::IsGoneReaderCode(err.code())) << err.code();
}

TEST(HostStreamTest, MissingStandardOutputIsARefusedWrite) {
  for (int kind = 0; kind < StdoutSwap::MissingKinds(); ++kind) {
    SCOPED_TRACE(kind);
    StdoutSwap swap;
    ASSERT_TRUE(swap.ok());
    swap.ToMissing(kind);
    std::size_t written = 7;
    Error err = Native().out.WriteSome("x", 1, &written);
    ASSERT_TRUE(err);
    EXPECT_TRUE(StartsWith(err.message(), "write /dev/stdout: ")) << err.message();
    EXPECT_GT(err.message().size(), std::string("write /dev/stdout: ").size());
    EXPECT_EQ(err.code(), StdoutSwap::MissingCode());
    EXPECT_EQ(written, 0u);
  }
}

TEST(HostStreamTest, FullDeviceIsARefusedWrite) {
  StdoutSwap swap;
  ASSERT_TRUE(swap.ok());
  if (!swap.ToFullDevice()) GTEST_SKIP() << "this host has no full device";
  Error err = WriteAll(Native().out, "plan\n");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "write /dev/stdout: no space left on device");
  EXPECT_EQ(err.code(), StdoutSwap::FullDeviceCode());
}

TEST(HostProcessTest, ExecutablePathNamesThisProgram) {
  const std::string path = ExecutablePath();
  std::string base = Base(kNativeStyle, path);
  std::transform(base.begin(), base.end(), base.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
#ifdef _WIN32
  EXPECT_EQ(base, "migration_plan_tests.exe") << path;
#else
  EXPECT_EQ(base, "migration_plan_tests") << path;
#endif
  // It exists, as an entry of the directory that holds it.
  const std::size_t split = path.size() - Base(kNativeStyle, path).size();
  std::vector<DirEntry> entries;
  std::unique_ptr<Directory> directory;
  ASSERT_FALSE(Native().fs.ListDirectory(path.substr(0, split), &entries, &directory));
  EXPECT_TRUE(directory->Exists(path.substr(split), path));
}

TEST(HostProcessTest, CommandLineStartsWithTheProgram) {
  char program[] = "migration_plan_tests";
  char arg[] = "-dir=caf\xC3\xA9";
  char* argv[] = {program, arg, nullptr};
  const std::vector<std::string> args = CommandLine(2, argv);
  ASSERT_FALSE(args.empty());
  EXPECT_NE(args[0].find("migration_plan_tests"), std::string::npos) << args[0];
#ifndef _WIN32
  // main's arguments as they are; Windows reads the process's own wide
  // command line instead.
  EXPECT_EQ(args, (std::vector<std::string>{program, arg}));
#endif
}

TEST(HostProcessTest, NativeCarriesItsRulesAndDigest) {
  Host& native = Native();
  EXPECT_EQ(&native, &Native());
  EXPECT_EQ(native.style, kNativeStyle);
  ASSERT_NE(native.executable_path, nullptr);
  EXPECT_NE(native.executable_path().find("migration_plan_tests"), std::string::npos)
      << native.executable_path();
  ASSERT_NE(native.new_sha256, nullptr);
  std::unique_ptr<Sha256> sha = native.new_sha256();
  sha->Update("abc", 3);
  EXPECT_EQ(HexDigest(sha->Finish()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace host
