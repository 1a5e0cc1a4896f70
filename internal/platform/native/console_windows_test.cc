// The Windows host writing to a console, which the host contract test
// (host_test.cc) cannot reach: a console shows characters, not bytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "internal/platform/host/host.h"

namespace host {
namespace {

// A console screen buffer as standard output: what lands in its cells is
// what a person sees, whatever the console's code page.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
    buffer_ = NewScreenBuffer();
    // Under wine a process has a console only when it runs on a terminal,
    // which ctest does not give: there the case skips itself, and the
    // console_output test runs it on one.
    DWORD mode = 0;
    if (buffer_ == INVALID_HANDLE_VALUE || !::GetConsoleMode(buffer_, &mode)) {
      GTEST_SKIP() << "no console here";
    }
    // A code page that is not UTF-8, as most consoles have: UTF-8 bytes
    // would show there as other characters, one or more per byte.
    saved_code_page_ = ::GetConsoleOutputCP();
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
    EXPECT_EQ(written, line.size()) << "a console takes the whole request";
  }
  EXPECT_EQ(Row(0, 16), L"0001_caf\u00E9 \u03B1\u03B2 \u20AC\u2713 ");
  EXPECT_EQ(Row(1, 18), L"bad \uFFFD and \uFFFD\uFFFD\uFFFD end ");
}

}  // namespace
}  // namespace host
