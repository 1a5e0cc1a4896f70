// What every command of the package does with its command line before its
// own work: it names the program for its usage text, scans the flags after
// that name, and answers help and malformed command lines alike.
#ifndef MIGRATION_PLAN_INTERNAL_PLATFORM_CLI_COMMAND_H_
#define MIGRATION_PLAN_INTERNAL_PLATFORM_CLI_COMMAND_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/cli/flags.h"
#include "internal/platform/host/host.h"

namespace cli {

// The name a usage text shows: the command line's first argument, or the
// running executable's path (asked of the host) when there is none or it
// is empty.
std::string ProgramName(const std::vector<std::string>& args, const host::Host& host);

// Writes line to standard error. Diagnostics are best effort: with standard
// error gone there is nobody to tell, and the exit status still says what
// happened.
void Diagnose(host::Host& host, std::string_view line);

// The arguments after the program's name.
std::vector<std::string> FlagArguments(const std::vector<std::string>& args);

// For a scan that ended in help or a mistake, writes the usage text made by
// usage(program) to standard error (after the scan's diagnostic line for a
// mistake; best effort, as diagnostics are) and returns the exit status: 0
// for help, 2 for a mistake. Returns nothing for a scan the command goes
// on with.
std::optional<int> AnswerScan(ParseStatus status, const std::string& diagnostic,
                              std::string_view program,
                              std::string (*usage)(std::string_view program), host::Host& host);

}  // namespace cli

#endif  // MIGRATION_PLAN_INTERNAL_PLATFORM_CLI_COMMAND_H_
