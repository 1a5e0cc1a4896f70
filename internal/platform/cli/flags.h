// The option scanner shared by the commands. A command states its flags as
// a table over its own options record, one row a flag:
//
//   struct Options {
//     std::string dir;
//     bool verbose{};
//   };
//   constexpr std::array<cli::Flag<Options>, 2> kFlags = {{
//       cli::TextFlag("dir", &Options::dir, "migrations", "directory to read"),
//       cli::BooleanFlag("verbose", &Options::verbose, false, "say more"),
//   }};
//
// The table is the only place a default is written: ScanFlags starts every
// record from it, and FlagUsage derives the usage text from it. The record's
// own initialisers are left neutral ({}).
//
// Every command scanned here follows the same rules:
//  - a flag is written "-name" or "--name"; a text flag takes its value
//    inline ("-name=value") or from the next argument, whatever that holds;
//    a boolean flag is set by "-name" and takes a value inline only
//    ("-name=false"), one of 1 t T TRUE true True 0 f F FALSE false False;
//  - the scan stops at the first argument that is not an option (shorter
//    than two bytes or without a leading dash) and after a "--"; that
//    argument and the later ones are handed back as they are in
//    positional (without the "--"), unscanned, for the command to take or
//    leave; nothing after a help request or an error is looked at;
//  - "-h" and "-help" (any dashes, any inline value) ask for the usage text
//    unless the table defines those names;
//  - a later flag overrides an earlier one.
// and the same diagnostics, one line without its line feed:
//   "bad flag syntax: ARG"                   ("---x", "-=x", "--=x")
//   "flag provided but not defined: -NAME"
//   "flag needs an argument: -NAME"          (a text flag last, no value)
//   "invalid boolean value \"V\" for -NAME: parse error"  (V quoted as
//                                            text::Quote does)
// The usage text is "Usage of PROGRAM:" and then, flags sorted by name,
// "  -NAME" (" string" after a text flag's name), a line feed,
// "    \tDESCRIPTION", the default when it is not the kind's zero value
// (" (default \"migrations\")" quoted, " (default true)"), a line feed.
#ifndef MIGRATION_PLAN_INTERNAL_PLATFORM_CLI_FLAGS_H_
#define MIGRATION_PLAN_INTERNAL_PLATFORM_CLI_FLAGS_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum class FlagKind { kText, kBoolean };

// One row of a command's flag table. Write rows with TextFlag and
// BooleanFlag, which fill in the kind and the member of that kind.
template <typename Options>
struct Flag {
  std::string_view name;  // without its dashes
  FlagKind kind;
  std::string_view text_default;  // kText: the value until the command line sets one
  bool boolean_default;           // kBoolean: likewise
  std::string_view description;
  std::string Options::*text;  // kText: where the value goes
  bool Options::*boolean;      // kBoolean: likewise
};

template <typename Options>
constexpr Flag<Options> TextFlag(std::string_view name, std::string Options::*member,
                                 std::string_view default_value, std::string_view description) {
  return Flag<Options>{name, FlagKind::kText, default_value, false, description, member, nullptr};
}

template <typename Options>
constexpr Flag<Options> BooleanFlag(std::string_view name, bool Options::*member,
                                    bool default_value, std::string_view description) {
  return Flag<Options>{name, FlagKind::kBoolean, {}, default_value, description, nullptr, member};
}

enum class ParseStatus {
  kOk,     // options holds the values
  kHelp,   // a help request: show the usage text, exit 0
  kError,  // malformed: show diagnostic, then the usage text, exit 2
};

template <typename Options>
struct FlagScan {
  ParseStatus status = ParseStatus::kOk;
  // The defaults, then what the command line set; on kError the defaults
  // alone.
  Options options{};
  std::string diagnostic;  // only for kError
  // The names of the flags the command line set, in the order it set
  // them, a flag as often as it was given: a command whose default is not
  // a value (a directory taken from elsewhere when none is given) tells
  // "not given" from "given empty" by it.
  std::vector<std::string_view> given;
  // The arguments after the options (kOk only).
  std::vector<std::string> positional;

  bool Given(std::string_view name) const {
    return std::find(given.begin(), given.end(), name) != given.end();
  }
};

// The pieces of the scanner that do not depend on the options record.
namespace flags_internal {

// One option argument taken apart: "--name=value" gives name and value.
struct Word {
  std::string_view name;
  std::string_view value;
  bool has_value = false;
};

enum class WordKind {
  kStop,       // not an option, or "--": the scan ends here
  kFlag,       // *word holds the flag
  kBadSyntax,  // a third dash, or no name
};

WordKind ReadWord(const std::string& arg, Word* word);
bool IsHelpName(std::string_view name);
// Stores the value of an accepted spelling of a boolean; false for any
// other word.
bool ParseBoolean(std::string_view word, bool* value);

std::string BadSyntax(std::string_view arg);
std::string NotDefined(std::string_view name);
std::string NeedsArgument(std::string_view name);
std::string BadBoolean(std::string_view value, std::string_view name);

// Appends the two usage lines of one flag.
void AppendUsage(std::string_view name, FlagKind kind, std::string_view text_default,
                 bool boolean_default, std::string_view description, std::string* usage);

}  // namespace flags_internal

// The defaults of flags.
template <typename Options, std::size_t N>
Options FlagDefaults(const std::array<Flag<Options>, N>& flags) {
  Options options{};
  for (const Flag<Options>& flag : flags) {
    if (flag.kind == FlagKind::kText) {
      options.*(flag.text) = std::string(flag.text_default);
    } else {
      options.*(flag.boolean) = flag.boolean_default;
    }
  }
  return options;
}

// Scans args (the command line without the program name) from left to
// right against flags, by the rules above.
template <typename Options, std::size_t N>
FlagScan<Options> ScanFlags(const std::array<Flag<Options>, N>& flags,
                            const std::vector<std::string>& args) {
  namespace in = flags_internal;
  FlagScan<Options> scan;
  scan.options = FlagDefaults(flags);
  auto fail = [&flags](std::string diagnostic) {
    FlagScan<Options> failed;
    failed.status = ParseStatus::kError;
    failed.options = FlagDefaults(flags);
    failed.diagnostic = std::move(diagnostic);
    return failed;
  };

  std::size_t next = 0;
  while (next < args.size()) {
    in::Word word;
    switch (in::ReadWord(args[next], &word)) {
      case in::WordKind::kStop:
        if (args[next] == "--") ++next;
        scan.positional.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
        return scan;
      case in::WordKind::kBadSyntax:
        return fail(in::BadSyntax(args[next]));
      case in::WordKind::kFlag:
        break;
    }
    ++next;

    auto flag = std::find_if(flags.begin(), flags.end(),
                             [&word](const Flag<Options>& f) { return f.name == word.name; });
    if (flag == flags.end()) {
      if (in::IsHelpName(word.name)) {
        scan.status = ParseStatus::kHelp;
        return scan;
      }
      return fail(in::NotDefined(word.name));
    }

    if (flag->kind == FlagKind::kBoolean) {
      bool on = true;
      if (word.has_value && !in::ParseBoolean(word.value, &on)) {
        return fail(in::BadBoolean(word.value, word.name));
      }
      scan.options.*(flag->boolean) = on;
      scan.given.push_back(flag->name);
      continue;
    }

    if (!word.has_value) {
      if (next >= args.size()) return fail(in::NeedsArgument(word.name));
      word.value = args[next++];
    }
    scan.options.*(flag->text) = std::string(word.value);
    scan.given.push_back(flag->name);
  }
  return scan;
}

// The usage text of flags for the program named program, as described
// above; every line ends in a line feed.
template <typename Options, std::size_t N>
std::string FlagUsage(const std::array<Flag<Options>, N>& flags, std::string_view program) {
  std::array<const Flag<Options>*, N> sorted;
  for (std::size_t i = 0; i < N; ++i) sorted[i] = &flags[i];
  std::sort(sorted.begin(), sorted.end(),
            [](const Flag<Options>* a, const Flag<Options>* b) { return a->name < b->name; });

  std::string usage = "Usage of ";
  usage.append(program).append(":\n");
  for (const Flag<Options>* flag : sorted) {
    flags_internal::AppendUsage(flag->name, flag->kind, flag->text_default, flag->boolean_default,
                                flag->description, &usage);
  }
  return usage;
}

}  // namespace cli

#endif  // MIGRATION_PLAN_INTERNAL_PLATFORM_CLI_FLAGS_H_
