// The command's options and the scanner that reads them from the command
// line: -dir, -format and -require-rollback, each written with one or two
// dashes, text values inline after "=" or in the next argument.
#ifndef MIGRATION_PLAN_CMD_OPTIONS_H_
#define MIGRATION_PLAN_CMD_OPTIONS_H_

#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct Options {
  std::string dir = "migrations";
  std::string format = "text";
  bool requireRollback = false;
};

enum class ParseStatus {
  kOk,     // options holds the values
  kHelp,   // -h or -help: show the usage text, exit 0
  kError,  // malformed: show diagnostic, then the usage text, exit 2
};

struct ParseResult {
  ParseStatus status = ParseStatus::kOk;
  Options options;
  std::string diagnostic;  // one line, without its line feed; only for kError
};

// Scans args (the command line without the program name) from left to
// right. Scanning stops at the first argument that is not an option (one
// shorter than two bytes or without a leading dash), after a "--", or at
// the first help request or error; later arguments are not looked at.
ParseResult ParseOptions(const std::vector<std::string>& args);

// The usage text, "Usage of PROGRAM:" and two lines per option, every line
// ending in a line feed.
std::string UsageText(std::string_view program);

}  // namespace cli

#endif  // MIGRATION_PLAN_CMD_OPTIONS_H_
