// The host contract, checked against the real host of this build (the
// POSIX one, or the Windows one under wine): what the catalogue and the
// command rely on from Native(). The scratch files are made with the
// standard library, so the host is never judged by itself.
#include "internal/platform/host/host.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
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

// An entry as a listing gave it, kept past the visit.
struct Listed {
  std::string name;
  EntryType type = EntryType::kOther;
  bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Listed& entry) {
  return out << entry.name << " (type " << static_cast<int>(entry.type) << ")";
}

// Lists dir through the real host, the entries in name order.
Error List(const std::string& dir, std::vector<Listed>* entries,
           std::unique_ptr<Directory>* directory) {
  Error err = Native().fs.VisitDirectory(
      dir,
      [entries](const ListedEntry& entry) {
        entries->push_back(Listed{std::string(entry.name), entry.type});
      },
      directory);
  std::sort(entries->begin(), entries->end(),
            [](const Listed& a, const Listed& b) { return a.name < b.name; });
  return err;
}

// Reads the entry name of directory to its end, through a buffer small
// enough that even a short file takes several reads.
Error ReadWhole(Directory& directory, const std::string& name, const std::string& path,
                EntryType listed_as, std::string* contents) {
  char buffer[7];
  return directory.ReadAll(
      name, path, listed_as, buffer, sizeof buffer,
      [contents](const char* data, std::size_t size) { contents->append(data, size); });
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

  // The scratch directory, listed and held; its entries in *entries.
  std::unique_ptr<Directory> Root(std::vector<Listed>* entries = nullptr) const {
    std::vector<Listed> listed;
    std::unique_ptr<Directory> directory;
    Error err = List(root_text_, &listed, &directory);
    EXPECT_FALSE(err) << err.message();
    EXPECT_NE(directory, nullptr);
    if (entries != nullptr) *entries = std::move(listed);
    return directory;
  }

  stdfs::path root_;
  std::string root_text_;
};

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

TEST_F(HostFileSystemTest, ListsNamesAsTheyAreAndTellsTheirTypes) {
  MakeFile("0001_init.up.sql", "create table t (id int);\n");
  MakeFile("0002_caf\xC3\xA9.up.sql", "");
  MakeDir("0003_\xE6\x97\xA5.up.sql");
  MakeFile("0003_\xE6\x97\xA5.up.sql/inner.sql", "");  // one level only
  MakeFile("0004_seed.UP.SQL", "");
  std::vector<Listed> want = {
      {"0001_init.up.sql", EntryType::kRegular},
      {"0002_caf\xC3\xA9.up.sql", EntryType::kRegular},
      {"0003_\xE6\x97\xA5.up.sql", EntryType::kDirectory},
      {"0004_seed.UP.SQL", EntryType::kRegular},
  };
#ifndef _WIN32
  // A link is described as itself, whatever it points to, and so is a FIFO.
  stdfs::create_directory_symlink("0003_\xE6\x97\xA5.up.sql", root_ / "0005_link.up.sql");
  stdfs::create_symlink("nowhere", root_ / "0006_dangling.down.sql");
  stdfs::create_symlink("0001_init.up.sql", root_ / "0007_file_link.up.sql");
  ASSERT_EQ(::mkfifo(TextOf(root_ / "0008_fifo.up.sql").c_str(), 0600), 0);
  want.push_back({"0005_link.up.sql", EntryType::kOther});
  want.push_back({"0006_dangling.down.sql", EntryType::kOther});
  want.push_back({"0007_file_link.up.sql", EntryType::kOther});
  want.push_back({"0008_fifo.up.sql", EntryType::kOther});
#endif

  // The directory as made, then with "/" separators and a trailing one;
  // its entries are reached through the directory handed back.
  std::string slashed = root_text_ + "/";
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  for (const std::string& dir : {root_text_, slashed}) {
    SCOPED_TRACE(dir);
    std::vector<Listed> entries;
    std::unique_ptr<Directory> directory;
    Error err = List(dir, &entries, &directory);
    ASSERT_FALSE(err) << err.message();
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(entries, want);
    std::string contents;
    err = ReadWhole(*directory, "0001_init.up.sql", Join(kNativeStyle, dir, "0001_init.up.sql"),
                    EntryType::kRegular, &contents);
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(contents, "create table t (id int);\n");
    EXPECT_TRUE(directory->Exists("0003_\xE6\x97\xA5.up.sql",
                                  Join(kNativeStyle, dir, "0003_\xE6\x97\xA5.up.sql")));
  }
}

TEST_F(HostFileSystemTest, EmptyDirectoryIsAnEmptyListing) {
  MakeDir("empty");
  std::vector<Listed> entries;
  std::unique_ptr<Directory> directory;
  Error err = List(At("empty"), &entries, &directory);
  EXPECT_FALSE(err) << err.message();
  EXPECT_TRUE(entries.empty());
  EXPECT_NE(directory, nullptr);
}

TEST_F(HostFileSystemTest, ListingFailuresNameTheDirectoryAsGiven) {
  MakeFile("plain.sql", "x");
  for (const std::string& dir :
       {At("missing"), Join(kNativeStyle, At("missing"), "deeper"), At("plain.sql")}) {
    std::vector<Listed> entries;
    std::unique_ptr<Directory> directory = Root();  // replaced by nothing
    Error err = List(dir, &entries, &directory);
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
  // However the listing described the entry.
  for (EntryType listed_as : {EntryType::kRegular, EntryType::kOther}) {
    std::string got;
    Error err = ReadWhole(*root, "0001_\xC3\xA9t\xC3\xA9.down.sql",
                          At("0001_\xC3\xA9t\xC3\xA9.down.sql"), listed_as, &got);
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(got, contents);
  }
}

TEST_F(HostFileSystemTest, FailuresToReadNameThePathAsGiven) {
  // A directory, or a link to one, cannot be read as a script: on Windows
  // the open fails, on POSIX the open succeeds and the first read fails.
  // Listed as a regular file, the entry was one when listed and is a
  // directory by the time it is read.
  MakeDir("sub");
  std::vector<std::string> directories = {"sub"};
#ifndef _WIN32
  stdfs::create_directory_symlink("sub", root_ / "0001_x.up.sql");
  directories.push_back("0001_x.up.sql");
#endif
  std::unique_ptr<Directory> root = Root();

  for (EntryType listed_as : {EntryType::kRegular, EntryType::kOther}) {
    SCOPED_TRACE(static_cast<int>(listed_as));
    std::string taken;
    Error err = ReadWhole(*root, "missing.sql", At("missing.sql"), listed_as, &taken);
    ASSERT_TRUE(err);
    EXPECT_TRUE(StartsWith(err.message(), "open " + At("missing.sql") + ": ")) << err.message();
    EXPECT_NE(err.code(), 0);
    EXPECT_EQ(taken, "");

    for (const std::string& name : directories) {
      const std::string path = At(name);
      err = ReadWhole(*root, name, path, listed_as, &taken);
      ASSERT_TRUE(err) << path;
#ifdef _WIN32
      EXPECT_TRUE(StartsWith(err.message(), "open " + path + ": ")) << err.message();
#else
      EXPECT_EQ(err.message(), "read " + path + ": is a directory");
#endif
      EXPECT_NE(err.code(), 0);
      EXPECT_EQ(taken, "");
    }
  }
}

#ifndef _WIN32
// A script listed as a regular file whose name holds something else by the
// time it is read: each must fail as it would have had the listing shown
// it, neither hanging the run (a FIFO without a writer, an endless device)
// nor passing for an empty or a made-up script (a FIFO opened without
// waiting reads as empty; one with a writer gives what the writer wrote).
TEST_F(HostFileSystemTest, WhatTookAListedFilesPlaceIsReadAsItIs) {
  const std::string kNotRegular = "not a regular file";
  MakeFile("target.sql", "the link's target\n");
  MakeDir("sub");
  ASSERT_EQ(::mkfifo(TextOf(root_ / "pipe").c_str(), 0600), 0);
  struct Case {
    std::string name;
    std::function<void(const stdfs::path& at)> replace;
    std::string want;  // the contents read, or the tail of the failure
    bool fails;
  };
  const std::vector<Case> cases = {
      {"0001_fifo.up.sql",
       [](const stdfs::path& at) { ASSERT_EQ(::mkfifo(TextOf(at).c_str(), 0600), 0); }, kNotRegular,
       true},
      {"0002_fifo_with_writer.up.sql",
       [](const stdfs::path& at) { ASSERT_EQ(::mkfifo(TextOf(at).c_str(), 0600), 0); }, kNotRegular,
       true},
      {"0003_link_to_fifo.up.sql",
       [this](const stdfs::path& at) { stdfs::create_symlink(root_ / "pipe", at); }, kNotRegular,
       true},
      {"0004_link_to_zero.up.sql",
       [](const stdfs::path& at) { stdfs::create_symlink("/dev/zero", at); }, kNotRegular, true},
      {"0005_link_to_null.up.sql",
       [](const stdfs::path& at) { stdfs::create_symlink("/dev/null", at); }, kNotRegular, true},
      {"0006_directory.up.sql", [](const stdfs::path& at) { stdfs::create_directory(at); },
       "is a directory", true},
      {"0007_link_to_file.up.sql",
       [](const stdfs::path& at) { stdfs::create_symlink("target.sql", at); },
       "the link's target\n", false},
      {"0008_file.up.sql",
       [](const stdfs::path& at) { std::ofstream(at, std::ios::binary) << "written since"; },
       "written since", false},
  };
  for (const Case& c : cases) MakeFile(c.name, "as listed\n");
  std::vector<Listed> entries;
  std::unique_ptr<Directory> root = Root(&entries);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto listed = std::find_if(entries.begin(), entries.end(),
                                     [&c](const Listed& e) { return e.name == c.name; });
    ASSERT_NE(listed, entries.end());
    ASSERT_EQ(listed->type, EntryType::kRegular);
    stdfs::remove(root_ / c.name);
    c.replace(root_ / c.name);

    // A writer that keeps the FIFO open with bytes waiting in it.
    int writer = -1;
    if (c.name == "0002_fifo_with_writer.up.sql") {
      writer = ::open(TextOf(root_ / c.name).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(writer, 0);
      ASSERT_EQ(::write(writer, "bytes", 5), 5);
    }
    std::string taken;
    Error err = ReadWhole(*root, c.name, At(c.name), listed->type, &taken);
    if (writer >= 0) ::close(writer);
    if (c.fails) {
      EXPECT_EQ(err.message(), "read " + At(c.name) + ": " + c.want);
      EXPECT_EQ(taken, "");
    } else {
      EXPECT_FALSE(err) << err.message();
      EXPECT_EQ(taken, c.want);
    }
  }
}
#endif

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
  std::vector<Listed> entries;
  std::unique_ptr<Directory> directory;
  ASSERT_FALSE(List(path.substr(0, split), &entries, &directory));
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

// The runner, on this very test binary (on every build) and on git when it
// is installed (wine usually has none).
TEST(HostProcessTest, RunsAProgramAndTakesItsOutputAndStatus) {
#ifdef MIGRATION_PLAN_TEST_UNDER_QEMU
  GTEST_SKIP() << "qemu-user starts no program of the emulated architecture";
#endif
  const std::string self = ExecutablePath();
  ASSERT_FALSE(self.empty());
  ProcessResult result;
  bool not_found = true;
  ASSERT_FALSE(Native().processes.Run(
      {self, "--gtest_list_tests", "--gtest_filter=HostProcessTest.Runs*"}, "", &result,
      &not_found));
  EXPECT_FALSE(not_found);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("RunsAProgramAndTakesItsOutputAndStatus"), std::string::npos)
      << result.out;

  Error missing = Native().processes.Run({"migration-plan-no-such-program"}, "", &result,
                                         &not_found);
  EXPECT_TRUE(missing);
  EXPECT_TRUE(not_found);
  EXPECT_TRUE(StartsWith(missing.message(), "run migration-plan-no-such-program: "))
      << missing.message();
}

TEST(HostProcessTest, FeedsInputAndReadsBothOutputsAtOnce) {
  ProcessResult result;
  bool not_found = false;
  Error err = Native().processes.Run({"git", "--version"}, "", &result, &not_found);
  if (not_found) GTEST_SKIP() << "git is not installed";
  ASSERT_FALSE(err) << err.message();
  EXPECT_TRUE(StartsWith(result.out, "git version ")) << result.out;

  // More input than a pipe holds, each argument as one argument (spaces,
  // quotes, backslashes), and an answer on standard error with a status.
  const std::string input(1 << 20, 'a');
  ASSERT_FALSE(Native().processes.Run({"git", "hash-object", "--stdin"}, input, &result,
                                      &not_found));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.size(), 41u) << result.out;
  ASSERT_FALSE(Native().processes.Run({"git", "no such \"command\\"}, "", &result, &not_found));
  EXPECT_NE(result.status, 0);
  EXPECT_TRUE(result.out.empty()) << result.out;
  EXPECT_NE(result.err.find("no such \"command\\"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace host
