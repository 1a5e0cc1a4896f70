// migration_plan::ParseOptions on any argument vector: the input split on NUL bytes.
//
// Every command line ends in exactly one outcome: values that come from
// the command line (or are the defaults; the gate only by the bare flag or
// a true word), a help request, or an error whose diagnostic is one of the
// four kinds and names what it refuses. The scan stops at its outcome, so
// what follows is never looked at, and an argument that ends the options
// put in front leaves the defaults. The usage text does not depend on
// anything but the program name.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/migration-plan/options.h"
#include "fuzz/fuzz_support.h"
#include "internal/platform/text/quote.h"

namespace {

using cli::ParseStatus;
using migration_plan::ParseResult;

constexpr std::string_view kBadSyntax = "bad flag syntax: ";
constexpr std::string_view kUndefined = "flag provided but not defined: -";
constexpr std::string_view kNeedsArgument = "flag needs an argument: -";
constexpr std::string_view kBadBoolean = "invalid boolean value ";

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

std::vector<std::string> Split(std::string_view data) {
  std::vector<std::string> args;
  if (data.empty()) return args;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nul = data.find('\0', start);
    args.emplace_back(data.substr(start, nul == std::string_view::npos ? nul : nul - start));
    if (nul == std::string_view::npos) return args;
    start = nul + 1;
  }
}

// The flag name an argument spells ("-x=1" and "--x" both name "x"), or
// nothing for an argument that is not an option.
bool FlagName(std::string_view arg, std::string_view* name, std::string_view* value) {
  if (arg.size() < 2 || arg[0] != '-') return false;
  arg.remove_prefix(arg[1] == '-' ? 2 : 1);
  const std::size_t eq = arg.find('=');
  *name = arg.substr(0, eq);
  *value = eq == std::string_view::npos ? std::string_view() : arg.substr(eq + 1);
  return true;
}

bool SameResult(const ParseResult& a, const ParseResult& b) {
  return a.status == b.status && a.diagnostic == b.diagnostic && a.options.dir == b.options.dir &&
         a.options.format == b.options.format &&
         a.options.require_rollback == b.options.require_rollback;
}

std::string Joined(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s.append(a).push_back('\0');
  return s;
}

// A text value comes from the command line or is the default.
bool ValueFromArgs(const std::string& value, std::string_view default_value,
                   const std::vector<std::string>& args) {
  if (value == default_value) return true;
  for (const std::string& arg : args) {
    if (arg == value) return true;
    const std::size_t eq = arg.find('=');
    if (eq != std::string::npos && std::string_view(arg).substr(eq + 1) == value) return true;
  }
  return false;
}

void CheckError(const std::string& diagnostic, const std::vector<std::string>& args) {
  const std::string all = Joined(args);
  std::string_view d = diagnostic;
  if (StartsWith(d, kBadSyntax)) {
    const std::string_view arg = d.substr(kBadSyntax.size());
    FUZZ_CHECK(std::find(args.begin(), args.end(), arg) != args.end(), diagnostic);
    std::string_view name, value;
    FUZZ_CHECK(FlagName(arg, &name, &value), diagnostic);
    FUZZ_CHECK(name.empty() || name[0] == '-', diagnostic);
    return;
  }
  if (StartsWith(d, kUndefined)) {
    const std::string_view refused = d.substr(kUndefined.size());
    FUZZ_CHECK(refused != "dir" && refused != "format" && refused != "require-rollback" &&
                   refused != "h" && refused != "help" && !refused.empty(),
               diagnostic);
    bool named = false;
    for (const std::string& arg : args) {
      std::string_view name, value;
      if (FlagName(arg, &name, &value) && name == refused) named = true;
    }
    FUZZ_CHECK(named, diagnostic + '\0' + all);
    return;
  }
  if (StartsWith(d, kNeedsArgument)) {
    const std::string_view flag = d.substr(kNeedsArgument.size());
    FUZZ_CHECK(flag == "dir" || flag == "format", diagnostic);
    // Only the last argument can lack its value.
    FUZZ_CHECK(!args.empty() && (args.back() == "-" + std::string(flag) ||
                                 args.back() == "--" + std::string(flag)),
               diagnostic + '\0' + all);
    return;
  }
  if (StartsWith(d, kBadBoolean)) {
    bool matched = false;
    for (const std::string& arg : args) {
      std::string_view name, value;
      if (!FlagName(arg, &name, &value) || name != "require-rollback" ||
          arg.find('=') == std::string::npos) {
        continue;
      }
      if (diagnostic ==
          std::string(kBadBoolean) + text::Quote(value) + " for -require-rollback: parse error") {
        matched = true;
        for (std::string_view word :
             {"1", "t", "T", "TRUE", "true", "True", "0", "f", "F", "FALSE", "false", "False"}) {
          FUZZ_CHECK(value != word, diagnostic);
        }
      }
    }
    FUZZ_CHECK(matched, diagnostic + '\0' + all);
    return;
  }
  fuzz::Fail(__FILE__, __LINE__, "the diagnostic is of no known kind", diagnostic);
}

// What an empty command line gives: the defaults.
const ParseResult& Defaults() {
  static const ParseResult defaults = [] {
    const ParseResult r = migration_plan::ParseOptions({});
    FUZZ_CHECK(r.status == ParseStatus::kOk && r.options.dir == "migrations" &&
                   r.options.format == "text" && !r.options.require_rollback,
               r.diagnostic);
    return r;
  }();
  return defaults;
}

const std::string& UsageTail() {
  static const std::string tail = [] {
    const std::string usage = migration_plan::UsageText("");
    const std::string_view head = "Usage of :\n";
    FUZZ_CHECK(StartsWith(usage, head), usage);
    return usage.substr(head.size());
  }();
  return tail;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> args = Split(fuzz::AsText(data, size));
  const ParseResult r = migration_plan::ParseOptions(args);
  FUZZ_CHECK(SameResult(r, migration_plan::ParseOptions(args)), Joined(args));

  switch (r.status) {
    case ParseStatus::kOk: {
      FUZZ_CHECK(r.diagnostic.empty(), r.diagnostic);
      FUZZ_CHECK(ValueFromArgs(r.options.dir, "migrations", args), r.options.dir);
      FUZZ_CHECK(ValueFromArgs(r.options.format, "text", args), r.options.format);
      if (r.options.require_rollback) {
        // The gate is on only by the bare flag or an accepted true word.
        bool turned_on = false;
        for (const std::string& arg : args) {
          std::string_view name, value;
          if (!FlagName(arg, &name, &value) || name != "require-rollback") continue;
          if (arg.find('=') == std::string::npos) turned_on = true;
          for (std::string_view word : {"1", "t", "T", "TRUE", "true", "True"}) {
            if (value == word) turned_on = true;
          }
        }
        FUZZ_CHECK(turned_on, Joined(args));
      }
      // A help request after the last argument is either scanned, and
      // answered, or the scan had stopped before it and nothing changes.
      std::vector<std::string> more = args;
      more.emplace_back("-h");
      const ParseResult m = migration_plan::ParseOptions(more);
      FUZZ_CHECK(m.status == ParseStatus::kHelp || SameResult(m, r), Joined(more));
      break;
    }
    case ParseStatus::kHelp: {
      FUZZ_CHECK(r.diagnostic.empty(), r.diagnostic);
      bool asked = false;
      for (const std::string& arg : args) {
        std::string_view name, value;
        if (FlagName(arg, &name, &value) && (name == "h" || name == "help")) asked = true;
      }
      FUZZ_CHECK(asked, Joined(args));
      std::vector<std::string> more = args;
      more.emplace_back("-undefined");
      FUZZ_CHECK(SameResult(r, migration_plan::ParseOptions(more)), Joined(more));
      break;
    }
    case ParseStatus::kError: {
      CheckError(r.diagnostic, args);
      std::vector<std::string> more = args;
      more.emplace_back("value");
      const ParseResult m = migration_plan::ParseOptions(more);
      if (StartsWith(r.diagnostic, kNeedsArgument)) {
        // The missing value arrives and is taken.
        FUZZ_CHECK(m.status == ParseStatus::kOk &&
                       (m.options.dir == "value" || m.options.format == "value"),
                   Joined(more));
      } else {
        FUZZ_CHECK(SameResult(r, m), Joined(more));
      }
      break;
    }
    default:
      fuzz::Fail(__FILE__, __LINE__, "status outside the three outcomes", Joined(args));
  }

  // An argument that ends the options ahead of everything else leaves the
  // defaults, whatever follows it.
  for (const char* stop : {"--", "-", "", "positional"}) {
    std::vector<std::string> ahead{stop};
    ahead.insert(ahead.end(), args.begin(), args.end());
    const ParseResult a = migration_plan::ParseOptions(ahead);
    FUZZ_CHECK(SameResult(a, Defaults()), Joined(ahead));
  }

  const std::string program = args.empty() ? std::string() : args.front();
  const std::string usage = migration_plan::UsageText(program);
  FUZZ_CHECK(usage == "Usage of " + program + ":\n" + UsageTail(), usage);
  return 0;
}
