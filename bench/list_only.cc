// The floor for start-up measurements: a program that does nothing but list
// one directory through the same host layer as migration-plan (opendir and
// readdir on POSIX) and print how many forward scripts it saw. It links
// neither libcrypto nor the rest of the command, so the difference between
// its run time and the command's is what planning costs on top of starting a
// process and reading a directory.
//
// Usage: migration_plan_list_only DIR
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/host/host.h"

int main(int argc, char** argv) {
  std::vector<std::string> args = host::CommandLine(argc, argv);
  if (args.size() != 2) return 2;
  host::Host& native = host::Native();
  std::vector<host::DirEntry> entries;
  if (native.fs.ListDirectory(args[1], &entries)) return 1;
  constexpr std::string_view kUp = ".up.sql";
  std::size_t count = 0;
  for (const host::DirEntry& entry : entries) {
    std::string_view name = entry.name;
    if (!entry.is_directory && name.size() >= kUp.size() &&
        name.substr(name.size() - kUp.size()) == kUp) {
      ++count;
    }
  }
  (void)host::WriteAll(native.out, std::to_string(count) + "\n");
  return 0;
}
