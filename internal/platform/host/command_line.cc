#include "internal/platform/host/command_line.h"

namespace host {

namespace {

bool NeedsQuotes(std::string_view arg) {
  if (arg.empty()) return true;
  for (const char c : arg) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '"') return true;
  }
  return false;
}

}  // namespace

std::string QuoteWindowsArgument(std::string_view arg) {
  if (!NeedsQuotes(arg)) return std::string(arg);
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // The backslashes before a quote escape each other, and one more
      // escapes the quote.
      out.append(backslashes * 2 + 1, '\\');
      out.push_back('"');
    } else {
      out.append(backslashes, '\\');
      out.push_back(c);
    }
    backslashes = 0;
  }
  // Before the closing quote, doubled so that it stays the closing one.
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

std::string WindowsCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) {
      line.push_back(' ');
      line.append(QuoteWindowsArgument(argv[i]));
      continue;
    }
    const bool blank = argv[i].empty() || argv[i].find_first_of(" \t") != std::string::npos;
    if (blank) line.push_back('"');
    line.append(argv[i]);
    if (blank) line.push_back('"');
  }
  return line;
}

}  // namespace host
