/*
 * Gives every command the same steps for its command line: naming the program, splitting off the
 * flag arguments, and turning a help request or failed scan into output and an exit status.
 */
#include "internal/platform/cli/command.h"

namespace cli {

std::string ProgramName(const std::vector<std::string>& args, const host::Host& host) {
  std::string program = args.empty() ? std::string() : args.front();
  // executable_path is optional on the host, so it is called only when set; without it the name
  // stays empty.
  if (program.empty() && host.executable_path != nullptr) program = host.executable_path();
  return program;
}

void Diagnose(host::Host& host, std::string_view line) { (void)host::WriteAll(host.err, line); }

std::vector<std::string> FlagArguments(const std::vector<std::string>& args) {
  return args.empty() ? std::vector<std::string>()
                      : std::vector<std::string>(args.begin() + 1, args.end());
}

std::optional<int> AnswerScan(ParseStatus status, const std::string& diagnostic,
                              std::string_view program,
                              std::string (*usage)(std::string_view program), host::Host& host) {
  switch (status) {
    case ParseStatus::kHelp:
      Diagnose(host, usage(program));
      return 0;
    case ParseStatus::kError:
      // The scan's diagnostic has no line feed of its own, so one is added before the usage text.
      Diagnose(host, diagnostic + "\n");
      Diagnose(host, usage(program));
      return 2;
    case ParseStatus::kOk:
      break;
  }
  return std::nullopt;
}

}  // namespace cli
