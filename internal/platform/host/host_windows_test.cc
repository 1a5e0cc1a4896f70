// The Windows host layer against the real system: the test makes its own
// files in a scratch directory and swaps the standard handles for pipes.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "internal/platform/host/host.h"
#include "internal/platform/host/utf16.h"

namespace host {
namespace {

TEST(Utf16Test, RoundTrips) {
  struct Case {
    std::string utf8;
    std::wstring utf16;
  };
  // Each row pairs the same text in both encodings and is checked in both directions; the last row
  // is built with an explicit length because a plain literal would end at its NUL.
  const Case cases[] = {
      {"", L""},
      {"migrations\\0001_init.up.sql", L"migrations\\0001_init.up.sql"},
      {"caf\xC3\xA9", L"caf\u00E9"},                            // two-byte form
      {"\xE6\x97\xA5\xE6\x9C\xAC", L"\u65E5\u672C"},            // three-byte form
      {"a\xF0\x9F\x98\x80z", L"a\xD83D\xDE00z"},                // a surrogate pair
      {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", L"\uFFFF\xDBFF\xDFFF"},  // the highest code points
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},       // no early end at NUL
  };
  // The UTF-8 side is streamed on failure so a failing row can be told apart from the others.
  for (const Case& c : cases) {
    EXPECT_EQ(ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(ToUtf8(c.utf16), c.utf8) << c.utf8;
  }
}

// A byte that can start no UTF-8 form (0xFF) becomes one U+FFFD and does not swallow the "b" after
// it.
TEST(Utf16Test, InvalidInputBecomesReplacementCharacter) {
  EXPECT_EQ(ToUtf16("a\xFF"
                    "b"),
            L"a\uFFFDb");
  // 0xC3 opens a two-byte form, but the input ends before its second byte.
  EXPECT_EQ(ToUtf16("\xC3"), L"\uFFFD");  // cut short
  // A lone surrogate, which a Windows file name may hold, keeps its
  // three-byte form, so the name reaches the system again unchanged.
  const std::wstring lone = std::wstring(L"x") + wchar_t{0xD800} + L"y";
  // Unlike 0xFF, the three bytes ED A0 80 are not replaced: ToUtf8 and ToUtf16 must produce and
  // accept exactly this form for an unpaired 0xD800 in both directions.
  EXPECT_EQ(ToUtf8(lone), "x\xED\xA0\x80y");
  EXPECT_EQ(ToUtf16("x\xED\xA0\x80y"), lone);
}

// A scratch directory with a name outside ASCII, removed with everything
// in it at the end.
class ScratchDirTest : public ::testing::Test {
 protected:
  // The temporary path from GetTempPathW already ends in a separator. The process id keeps two
  // test processes from sharing a directory, and CreateDirectoryW fails if the directory exists.
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    // n is the length without the terminator; 0 means the call failed.
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    ASSERT_GT(n, 0u);
    root_ =
        std::wstring(temp, n) + L"mp-h\u00F4te-\u65E5-" + std::to_wstring(::GetCurrentProcessId());
    ASSERT_TRUE(::CreateDirectoryW(root_.c_str(), nullptr)) << ::GetLastError();
    // The host functions take UTF-8, so tests use this form wherever a path goes to them.
    root_utf8_ = ToUtf8(root_);
  }

  // Entries are removed newest first, so a file goes before the directory made to hold it.
  // DeleteFileW fails on a directory, which then goes through RemoveDirectoryW; the root is
  // removed last because RemoveDirectoryW needs it empty.
  void TearDown() override {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      if (!::DeleteFileW(it->c_str())) ::RemoveDirectoryW(it->c_str());
    }
    ::RemoveDirectoryW(root_.c_str());
  }

  // path is relative to the scratch directory, in UTF-8.
  void MakeFile(const std::string& path, const std::string& contents) {
    const std::wstring full = root_ + L"\\" + ToUtf16(path);
    // CREATE_NEW fails rather than overwrite, so a name made twice shows up as a failed assertion.
    HANDLE file = ::CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << ::GetLastError();
    // Recorded only once the file exists, so TearDown deletes only what was made; a failed ASSERT
    // above returns from MakeFile, not from the test.
    made_.push_back(full);
    DWORD written = 0;
    EXPECT_TRUE(
        ::WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr));
    // A short write would leave contents the later read checks cannot match.
    EXPECT_EQ(written, contents.size());
    ::CloseHandle(file);
  }

  void MakeDir(const std::string& path) {
    const std::wstring full = root_ + L"\\" + ToUtf16(path);
    ASSERT_TRUE(::CreateDirectoryW(full.c_str(), nullptr)) << ::GetLastError();
    made_.push_back(full);
  }

  // A UTF-8 path under the scratch directory, joined with "\"; tests pass it as the path "as
  // given" that error messages must repeat.
  std::string At(const std::string& path) const { return root_utf8_ + "\\" + path; }

  // The scratch directory, listed and held.
  std::unique_ptr<Directory> Root() const {
    // The listing is discarded; only the Directory handle is kept, for OpenForRead and Exists.
    std::vector<DirEntry> entries;
    std::unique_ptr<Directory> directory;
    Error err = Native().fs.ListDirectory(root_utf8_, &entries, &directory);
    EXPECT_FALSE(err) << err.message();
    return directory;
  }

  std::wstring root_;
  std::string root_utf8_;
  // Full UTF-16 paths in creation order, walked backwards by TearDown.
  std::vector<std::wstring> made_;
};

// Reads until Read reports 0 bytes or an error. The 7-byte buffer forces several calls: the 25
// bytes of "create table t (id int);\n" arrive as 7, 7, 7 and 4, then 0.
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

// Sorted first, since the test assumes no listing order.
TEST_F(ScratchDirTest, ListsNamesInUtf8AndTellsDirectories) {
  MakeFile("0001_init.up.sql", "create table t (id int);\n");
  MakeFile("0002_caf\xC3\xA9.up.sql", "");
  // A directory whose name looks like a migration file, so is_directory must come from the system
  // and not from the name.
  MakeDir("0003_\xE6\x97\xA5.up.sql");
  MakeFile("0003_\xE6\x97\xA5.up.sql\\inner.sql", "");

  std::vector<DirEntry> entries;
  std::unique_ptr<Directory> directory;
  Error err = Native().fs.ListDirectory(root_utf8_, &entries, &directory);
  ASSERT_FALSE(err) << err.message();
  EXPECT_NE(directory, nullptr);
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  // Three entries: inner.sql sits one level down, and "." and ".." are not reported.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "0001_init.up.sql");
  EXPECT_FALSE(entries[0].is_directory);
  EXPECT_EQ(entries[1].name, "0002_caf\xC3\xA9.up.sql");
  EXPECT_FALSE(entries[1].is_directory);
  EXPECT_EQ(entries[2].name, "0003_\xE6\x97\xA5.up.sql");
  EXPECT_TRUE(entries[2].is_directory);

  // The same directory named with forward slashes and a trailing separator;
  // its entries are reached through it as named.
  std::string slashed = root_utf8_ + "/";
  // Every "\" in the root becomes "/", with a trailing "/" added, so the listing must accept the
  // other separator and an ending separator.
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  // entries still holds the first listing; a size of 3 rather than 6 shows it is replaced, not
  // appended to.
  err = Native().fs.ListDirectory(slashed, &entries, &directory);
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(entries.size(), 3u);
  ASSERT_NE(directory, nullptr);
  std::unique_ptr<ReadableFile> file;
  // The first argument is the name inside the directory; the second is the full path, which the
  // test builds from the slashed form.
  err = directory->OpenForRead("0001_init.up.sql", slashed + "0001_init.up.sql", &file);
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(ReadWhole(*file), "create table t (id int);\n");
  EXPECT_TRUE(directory->Exists("0003_\xE6\x97\xA5.up.sql", slashed + "0003_\xE6\x97\xA5.up.sql"));
}

TEST_F(ScratchDirTest, EmptyDirectoryIsAnEmptyListing) {
  MakeDir("empty");
  // The stale entry checks that a listing empties the output even when the directory has nothing
  // in it.
  std::vector<DirEntry> entries{DirEntry{"stale", false}};
  std::unique_ptr<Directory> directory;
  Error err = Native().fs.ListDirectory(At("empty"), &entries, &directory);
  EXPECT_FALSE(err) << err.message();
  EXPECT_TRUE(entries.empty());
  EXPECT_NE(directory, nullptr);
}

TEST_F(ScratchDirTest, ListingFailuresNameTheDirectoryAsGiven) {
  MakeFile("plain.sql", "x");
  // A missing directory, one under a missing parent, and a plain file: each must fail to list.
  for (const std::string& dir : {At("missing"), At("missing\\deeper"), At("plain.sql")}) {
    std::vector<DirEntry> entries{DirEntry{"stale", false}};
    std::unique_ptr<Directory> directory;
    Error err = Native().fs.ListDirectory(dir, &entries, &directory);
    ASSERT_TRUE(err) << dir;
    EXPECT_EQ(directory, nullptr);
    // rfind with position 0 tests only for the prefix, so the message must begin "open <dir>: "
    // with dir exactly as passed.
    EXPECT_EQ(err.message().rfind("open " + dir + ": ", 0), 0u) << err.message();
    EXPECT_GT(err.message().size(), ("open " + dir + ": ").size()) << "no description";
    EXPECT_NE(err.code(), 0);
    EXPECT_TRUE(entries.empty());
  }
}

TEST_F(ScratchDirTest, OpensAndReadsFiles) {
  // Both CRLF and a bare LF, plus a three-byte character: equality shows the bytes come back with
  // no newline translation.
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

TEST_F(ScratchDirTest, OpenFailuresNameThePathAsGiven) {
  MakeDir("sub");
  std::unique_ptr<Directory> root = Root();
  // A missing name and a directory are both refused by OpenForRead, with the same message form.
  for (const char* name : {"missing.sql", "sub"}) {
    const std::string path = At(name);
    std::unique_ptr<ReadableFile> file;
    Error err = root->OpenForRead(name, path, &file);
    ASSERT_TRUE(err) << path;
    EXPECT_EQ(err.message().rfind("open " + path + ": ", 0), 0u) << err.message();
    EXPECT_NE(err.code(), 0);
    EXPECT_EQ(file, nullptr);
  }
}

TEST_F(ScratchDirTest, ExistsForFilesAndDirectoriesOnly) {
  MakeFile("0001_init.down.sql", "");
  MakeDir("sub");
  std::unique_ptr<Directory> root = Root();
  const auto exists = [&](const std::string& name) { return root->Exists(name, At(name)); };
  EXPECT_TRUE(exists("0001_init.down.sql"));
  // File names do not differ by case here.
  EXPECT_TRUE(exists("0001_INIT.DOWN.SQL"));
  EXPECT_TRUE(exists("sub"));
  EXPECT_FALSE(exists("0002_next.down.sql"));
  // A name through a missing directory is simply false, not an error.
  EXPECT_FALSE(exists("missing\\0001_init.down.sql"));
}

TEST(ClockTest, AgreesWithTheStandardClock) {
  const auto before = std::chrono::system_clock::now();
  const Instant now = Native().clock.Now();
  const auto after = std::chrono::system_clock::now();
  // nanos must stay within one second: 0 to 999'999'999.
  EXPECT_GE(now.nanos, 0);
  EXPECT_LE(now.nanos, 999'999'999);
  const auto seconds = [](std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  };
  // A second of slack either way for clocks of different resolution.
  EXPECT_GE(now.seconds, seconds(before) - 1);
  // Bracketed by two reads of the standard clock, whole seconds only.
  EXPECT_LE(now.seconds, seconds(after) + 1);
}

// Replaces standard output with the write end of a pipe for one test.
class StdoutPipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved so TearDown can put the original standard output back.
    saved_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
    // A 64 KiB (1 << 16) pipe buffer lets every test write before anything reads, with no reader
    // thread.
    ASSERT_TRUE(::CreatePipe(&read_end_, &write_end_, nullptr, 1 << 16));
    ASSERT_TRUE(::SetStdHandle(STD_OUTPUT_HANDLE, write_end_));
  }

  // The handle is restored before the pipe closes, so nothing later writes to a closed handle.
  // read_end_ may already be closed and null after GoneReaderIsARefusedWrite.
  void TearDown() override {
    ::SetStdHandle(STD_OUTPUT_HANDLE, saved_);
    if (read_end_ != nullptr) ::CloseHandle(read_end_);
    ::CloseHandle(write_end_);
  }

  // PeekNamedPipe reports how many bytes are waiting without blocking; ReadFile is called only
  // when some are, since on an empty pipe it would wait.
  std::string Drain() {
    DWORD available = 0;
    EXPECT_TRUE(::PeekNamedPipe(read_end_, nullptr, 0, nullptr, &available, nullptr));
    std::string bytes(available, '\0');
    DWORD got = 0;
    if (available > 0) {
      EXPECT_TRUE(::ReadFile(read_end_, bytes.data(), available, &got, nullptr));
    }
    bytes.resize(got);
    return bytes;
  }

  HANDLE saved_ = nullptr;
  HANDLE read_end_ = nullptr;
  HANDLE write_end_ = nullptr;
};

TEST_F(StdoutPipeTest, WritesBytesUnchanged) {
  // Tab, multibyte text and bare LFs: Drain must return exactly these bytes, with no CR added.
  const std::string data = "0001_init\t\xE2\x9C\x93 caf\xC3\xA9\nlast\n";
  std::size_t written = 0;
  Error err = Native().out.WriteSome(data.data(), data.size(), &written);
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(written, data.size());
  EXPECT_EQ(Drain(), data);
}

TEST_F(StdoutPipeTest, GoneReaderIsARefusedWrite) {
  ::CloseHandle(read_end_);
  read_end_ = nullptr;
  // With no reader the write fails, and the message names standard output as "/dev/stdout", as on
  // other hosts.
  Error err = WriteAll(Native().out, "plan\n");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message().rfind("write /dev/stdout: ", 0), 0u) << err.message();
  // ERROR_NO_DATA on Windows, ERROR_PIPE_NOT_CONNECTED under wine.
  EXPECT_TRUE(err.code() == static_cast<int>(ERROR_NO_DATA) ||
              err.code() == static_cast<int>(ERROR_PIPE_NOT_CONNECTED))
      << err.code();
}

TEST_F(StdoutPipeTest, MissingHandleIsARefusedWrite) {
  // A null handle and INVALID_HANDLE_VALUE must both fail the same way, with ERROR_INVALID_HANDLE.
  for (HANDLE handle : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    ASSERT_TRUE(::SetStdHandle(STD_OUTPUT_HANDLE, handle));
    // Starts at 7 so the check below proves WriteSome sets written to 0 on failure.
    std::size_t written = 7;
    Error err = Native().out.WriteSome("x", 1, &written);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message().rfind("write /dev/stdout: ", 0), 0u) << err.message();
    EXPECT_GT(err.message().size(), std::string("write /dev/stdout: ").size());
    EXPECT_EQ(err.code(), static_cast<int>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(written, 0u);
  }
}

// A console screen buffer as standard output: what lands in its cells is
// what a person sees, whatever the console's code page.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
    // A fresh screen buffer, so Row reads back only this test's output, starting at its top-left
    // cell.
    buffer_ = NewScreenBuffer();
    // Under wine a process has a console only when it runs on a terminal,
    // which ctest does not give: there the case skips itself, and the
    // console_output test runs it on one.
    DWORD mode = 0;
    // GetConsoleMode fails on any handle that is not a console.
    if (buffer_ == INVALID_HANDLE_VALUE || !::GetConsoleMode(buffer_, &mode)) {
      GTEST_SKIP() << "no console here";
    }
    // A code page that is not UTF-8, as most consoles have: UTF-8 bytes
    // would show there as other characters, one or more per byte.
    saved_code_page_ = ::GetConsoleOutputCP();
    // saved_code_page_ is set only when this line is reached; TearDown restores it only when it is
    // non-zero, so a skipped case leaves the code page alone.
    ASSERT_TRUE(::SetConsoleOutputCP(437));
    ASSERT_TRUE(::SetStdHandle(STD_OUTPUT_HANDLE, buffer_));
  }

  void TearDown() override {
    ::SetStdHandle(STD_OUTPUT_HANDLE, saved_);
    if (saved_code_page_ != 0) ::SetConsoleOutputCP(saved_code_page_);
    if (buffer_ != INVALID_HANDLE_VALUE) ::CloseHandle(buffer_);
  }

  static HANDLE NewScreenBuffer() {
    return ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       CONSOLE_TEXTMODE_BUFFER, nullptr);
  }

  // Reads length cells from column 0 of row; got may come back shorter.
  std::wstring Row(short row, DWORD length) {
    std::wstring cells(length, L'\0');
    DWORD got = 0;
    EXPECT_TRUE(::ReadConsoleOutputCharacterW(buffer_, cells.data(), length, COORD{0, row}, &got));
    cells.resize(got);
    return cells;
  }

  UINT saved_code_page_ = 0;
  HANDLE saved_ = nullptr;
  HANDLE buffer_ = INVALID_HANDLE_VALUE;
};

TEST_F(ConsoleTest, ShowsCharactersNotBytes) {
  const std::string first = "0001_caf\xC3\xA9 \xCE\xB1\xCE\xB2 \xE2\x82\xAC\xE2\x9C\x93\n";
  const std::string second = "bad \xFF and \xED\xA0\x80 end\n";
  for (const std::string& line : {first, second}) {
    std::size_t written = 0;
    Error err = Native().out.WriteSome(line.data(), line.size(), &written);
    ASSERT_FALSE(err) << err.message();
    // A console write is checked to take the whole line in one call, unlike a pipe, where
    // WriteSome may take part of it.
    EXPECT_EQ(written, line.size()) << "a console takes the whole request";
  }
  // 16 cells: 15 characters, then the blank cell left after the newline moved output to row 1.
  EXPECT_EQ(Row(0, 16), L"0001_caf\u00E9 \u03B1\u03B2 \u20AC\u2713 ");
  // 0xFF shows as one U+FFFD. ED A0 80, which ToUtf16 keeps as a lone surrogate, shows here as
  // three, one per byte, then " end" and a blank cell: 18 in all.
  EXPECT_EQ(Row(1, 18), L"bad \uFFFD and \uFFFD\uFFFD\uFFFD end ");
}

TEST(ProcessTest, ExecutablePathNamesThisProgram) {
  const std::string path = ExecutablePath();
  std::string lower = path;
  // Only ASCII is lowered, since the check below compares only the ASCII file name.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  const std::string tail = "\\migration_plan_tests.exe";
  ASSERT_GE(lower.size(), tail.size()) << path;
  EXPECT_EQ(lower.substr(lower.size() - tail.size()), tail);
  const std::size_t slash = path.rfind('\\');
  std::vector<DirEntry> entries;
  std::unique_ptr<Directory> directory;
  // Listing the parent folder and asking Exists of the last element shows that the path names a
  // real file.
  ASSERT_FALSE(Native().fs.ListDirectory(path.substr(0, slash), &entries, &directory));
  EXPECT_TRUE(directory->Exists(path.substr(slash + 1), path));
}

TEST(ProcessTest, CommandLineStartsWithTheProgram) {
  // With no argc or argv given, the list still starts with the program, so it comes from the
  // process itself.
  const std::vector<std::string> args = CommandLine(0, nullptr);
  ASSERT_FALSE(args.empty());
  EXPECT_NE(args[0].find("migration_plan_tests"), std::string::npos) << args[0];
}

}  // namespace
}  // namespace host
