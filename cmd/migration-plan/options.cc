#include "cmd/migration-plan/options.h"

#include <array>

namespace cli {

namespace {

constexpr std::array<Flag<Options>, 3> kFlags = {{
    TextFlag("dir", &Options::dir, "migrations",
             "directory containing .up.sql and .down.sql migration files"),
    TextFlag("format", &Options::format, "text", "output format: text or json"),
    BooleanFlag("require-rollback", &Options::require_rollback, false,
                "exit non-zero when any migration is missing a matching .down.sql rollback file"),
}};

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) { return ScanFlags(kFlags, args); }

std::string UsageText(std::string_view program) { return FlagUsage(kFlags, program); }

}  // namespace cli
