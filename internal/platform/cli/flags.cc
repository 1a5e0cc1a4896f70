/*
 * Supplies the scanner pieces that need no options record. ScanFlags in the header takes each
 * argument apart with ReadWord, checks help names and boolean spellings here, and builds its
 * diagnostics here. FlagUsage appends each sorted flag's lines with AppendUsage.
 */
#include "internal/platform/cli/flags.h"

#include "internal/platform/text/quote.h"

namespace cli {
namespace flags_internal {

WordKind ReadWord(const std::string& arg, Word* word) {
  // A lone "-" is shorter than two bytes, so it ends the scan as a positional argument.
  if (arg.size() < 2 || arg[0] != '-') return WordKind::kStop;  // the first positional argument
  if (arg == "--") return WordKind::kStop;  // consumed; everything after is positional

  std::string_view rest(arg);
  rest.remove_prefix(arg[1] == '-' ? 2 : 1);
  // After one or two dashes are dropped, "---x" leaves "-x" and "-=x" leaves "=x", and both are
  // bad syntax.
  if (rest.empty() || rest[0] == '-' || rest[0] == '=') return WordKind::kBadSyntax;
  *word = Word{rest, {}, false};
  // Splits at the first '=', so "-a=b=c" gives name "a" and value "b=c", and "-a=" gives an empty
  // value that still counts as given.
  if (std::size_t eq = rest.find('='); eq != std::string_view::npos) {
    *word = Word{rest.substr(0, eq), rest.substr(eq + 1), true};
  }
  return WordKind::kFlag;
}

bool IsHelpName(std::string_view name) { return name == "help" || name == "h"; }

bool ParseBoolean(std::string_view word, bool* value) {
  // Matching is exact, so "tRUE" or "yes" is rejected.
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

std::string BadSyntax(std::string_view arg) { return "bad flag syntax: " + std::string(arg); }

std::string NotDefined(std::string_view name) {
  // Names are shown with one dash, whatever spelling the command line used.
  return "flag provided but not defined: -" + std::string(name);
}

std::string NeedsArgument(std::string_view name) {
  return "flag needs an argument: -" + std::string(name);
}

std::string BadBoolean(std::string_view value, std::string_view name) {
  return "invalid boolean value " + text::Quote(value) + " for -" + std::string(name) +
         ": parse error";
}

void AppendUsage(std::string_view name, FlagKind kind, std::string_view text_default,
                 bool boolean_default, std::string_view description, std::string* usage) {
  usage->append("  -").append(name);
  if (kind == FlagKind::kText) usage->append(" string");
  usage->append("\n    \t").append(description);
  // A default is shown only when it differs from the kind's zero value.
  if (kind == FlagKind::kText && !text_default.empty()) {
    usage->append(" (default ").append(text::Quote(text_default)).append(")");
  } else if (kind == FlagKind::kBoolean && boolean_default) {
    usage->append(" (default true)");
  }
  usage->append("\n");
}

}  // namespace flags_internal
}  // namespace cli
