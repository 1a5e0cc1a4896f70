// The command line of a Windows child process: CreateProcess takes one
// string, which the child's C runtime splits into its arguments again. A
// pure function, so the rules are tested on every build.
#ifndef MIGRATION_PLAN_INTERNAL_PLATFORM_HOST_COMMAND_LINE_H_
#define MIGRATION_PLAN_INTERNAL_PLATFORM_HOST_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

namespace host {

// argv joined by single spaces so that the Microsoft C runtime's rules of
// splitting (those of CommandLineToArgvW) give argv back, each argument as
// it was. An argument that is empty or holds a space, a tab, a line feed,
// a vertical tab or a double quote is put between double quotes, each
// double quote in it after a backslash and each run of backslashes before
// a double quote (or the closing one) doubled; other arguments go as they
// are. argv[0], the program, is split by other rules (no escapes at all):
// it is quoted only when it holds a blank, and cannot hold a double quote
// (no file name does).
std::string WindowsCommandLine(const std::vector<std::string>& argv);

// One argument as WindowsCommandLine writes it after the program.
std::string QuoteWindowsArgument(std::string_view arg);

}  // namespace host

#endif  // MIGRATION_PLAN_INTERNAL_PLATFORM_HOST_COMMAND_LINE_H_
