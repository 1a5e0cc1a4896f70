#include "cmd/migration-plan/options.h"

#include <algorithm>
#include <array>

#include "internal/platform/text/quote.h"

namespace cli {

namespace {

enum class Kind { kText, kBoolean };

struct Flag {
  std::string_view name;
  Kind kind;
  std::string_view usage;
  std::string_view default_text;  // the default's text form
  std::string Options::*text;     // for kText
  bool Options::*boolean;         // for kBoolean
};

// In order of definition. The defaults here must agree with Options.
const std::array<Flag, 3> kFlags = {{
    {"dir", Kind::kText, "directory containing .up.sql and .down.sql migration files", "migrations",
     &Options::dir, nullptr},
    {"format", Kind::kText, "output format: text or json", "text", &Options::format, nullptr},
    {"require-rollback", Kind::kBoolean,
     "exit non-zero when any migration is missing a matching .down.sql rollback file", "false",
     nullptr, &Options::requireRollback},
}};

const Flag* FindFlag(std::string_view name) {
  for (const Flag& flag : kFlags) {
    if (flag.name == name) return &flag;
  }
  return nullptr;
}

// The accepted spellings of a boolean value; anything else is refused.
bool ParseBoolean(std::string_view word, bool* value) {
  static constexpr std::array<std::string_view, 6> kTrue = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::array<std::string_view, 6> kFalse = {"0",     "f",     "F",
                                                             "FALSE", "false", "False"};
  if (std::find(kTrue.begin(), kTrue.end(), word) != kTrue.end()) {
    *value = true;
    return true;
  }
  if (std::find(kFalse.begin(), kFalse.end(), word) != kFalse.end()) {
    *value = false;
    return true;
  }
  return false;
}

ParseResult Failure(std::string diagnostic) {
  ParseResult result;
  result.status = ParseStatus::kError;
  result.diagnostic = std::move(diagnostic);
  return result;
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult result;
  Options& options = result.options;
  std::size_t next = 0;
  while (next < args.size()) {
    const std::string& arg = args[next];
    if (arg.size() < 2 || arg[0] != '-') break;  // the first positional argument
    if (arg == "--") break;                      // consumed; everything after is positional
    ++next;

    std::string_view rest(arg);
    rest.remove_prefix(arg[1] == '-' ? 2 : 1);
    if (rest.empty() || rest[0] == '-' || rest[0] == '=') {
      return Failure("bad flag syntax: " + arg);
    }
    std::string_view name = rest;
    std::string_view value;
    bool has_value = false;
    if (std::size_t eq = rest.find('='); eq != std::string_view::npos) {
      name = rest.substr(0, eq);
      value = rest.substr(eq + 1);
      has_value = true;
    }

    const Flag* flag = FindFlag(name);
    if (flag == nullptr) {
      if (name == "help" || name == "h") {
        result.status = ParseStatus::kHelp;
        return result;
      }
      return Failure("flag provided but not defined: -" + std::string(name));
    }

    if (flag->kind == Kind::kBoolean) {
      bool on = true;
      if (has_value && !ParseBoolean(value, &on)) {
        return Failure("invalid boolean value " + text::Quote(value) + " for -" +
                       std::string(name) + ": parse error");
      }
      options.*(flag->boolean) = on;
      continue;
    }

    if (!has_value) {
      if (next >= args.size()) return Failure("flag needs an argument: -" + std::string(name));
      value = args[next++];
    }
    options.*(flag->text) = std::string(value);
  }
  return result;
}

std::string UsageText(std::string_view program) {
  std::array<const Flag*, kFlags.size()> sorted;
  for (std::size_t i = 0; i < kFlags.size(); ++i) sorted[i] = &kFlags[i];
  std::sort(sorted.begin(), sorted.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });

  std::string usage = "Usage of ";
  usage.append(program).append(":\n");
  for (const Flag* flag : sorted) {
    usage.append("  -").append(flag->name);
    if (flag->kind == Kind::kText) usage.append(" string");
    usage.append("\n    \t").append(flag->usage);
    // A default is shown only when it differs from the kind's zero value.
    if (flag->kind == Kind::kText && !flag->default_text.empty()) {
      usage.append(" (default ").append(text::Quote(flag->default_text)).append(")");
    } else if (flag->kind == Kind::kBoolean && flag->default_text != "false") {
      usage.append(" (default ").append(flag->default_text).append(")");
    }
    usage.append("\n");
  }
  return usage;
}

}  // namespace cli
