/*
 * Checks WindowsCommandLine against SplitArguments, a reference splitter written here. Each case
 * is passed after the program "git" and must split back into exactly that one argument. A second
 * test pins exact strings for plain arguments, a program path holding a space, trailing
 * backslashes and embedded quotes.
 */
#include "internal/platform/host/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

// Splits line after the program as the Microsoft C runtime does (the rules
// since 2008): the reference the quoting is checked against.
std::vector<std::string> SplitArguments(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) return args;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        // Before a quote, backslashes are halved and an odd count makes the quote literal: three
        // backslashes then a quote give one backslash and a quote.
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg.push_back('"');
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          // Inside quotes, two quotes in a row give one literal quote, and quoting stays on.
          arg.push_back('"');
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
        continue;
      }
      arg.append(backslashes, '\\');
      if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg.push_back(line[i++]);
    }
    args.push_back(std::move(arg));
  }
}

TEST(WindowsCommandLine, ArgumentsComeBackAsTheyWere) {
  const std::vector<std::string> cases = {
      "plain",     "",           "two words",        "tab\there",     "quote\"inside",
      "trail\\",   "trail\\\\",  "a\\\\b",           "\\\"",          "end with space ",
      "C:\\dir\\", "--end-of-options", "x\\\"y\\\\\"", "line\nfeed", "\"",
  };
  for (const std::string& arg : cases) {
    const std::string line = WindowsCommandLine({"git", arg});
    // "git" holds no blank, so the program goes unquoted and everything after its space is the one
    // argument.
    ASSERT_EQ(line.substr(0, 4), "git ") << line;
    EXPECT_EQ(SplitArguments(line.substr(4)), std::vector<std::string>{arg}) << line;
  }
}

TEST(WindowsCommandLine, PlainArgumentsAndTheProgram) {
  EXPECT_EQ(WindowsCommandLine({"git", "cat-file", "--batch"}), "git cat-file --batch");
  EXPECT_EQ(WindowsCommandLine({"C:\\Program Files\\Git\\cmd\\git.exe", "a b"}),
            "\"C:\\Program Files\\Git\\cmd\\git.exe\" \"a b\"");
  EXPECT_EQ(QuoteWindowsArgument("a\\b\\"), "a\\b\\");
  // The trailing backslash is doubled so that the closing quote is not escaped.
  EXPECT_EQ(QuoteWindowsArgument("a b\\"), "\"a b\\\\\"");
  EXPECT_EQ(QuoteWindowsArgument("say \"hi\""), "\"say \\\"hi\\\"\"");
}

}  // namespace
}  // namespace host
