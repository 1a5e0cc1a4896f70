// The flyway layout: scripts anywhere below the location (hidden
// directories skipped), named PREFIX VERSION "__" DESCRIPTION ".sql".
//   V1.1__add_users.sql  a versioned script; its version is the text before
//                        the first "__" with "_" read as ".", compared part
//                        by part as numbers with trailing zero parts
//                        dropped (1.1 < 1.10 < 2, 1 == 1.0 == 01)
//   U1.1__add_users.sql  the undo script of version 1.1: its rollback
//   B5__baseline.sql     a baseline script, run in place of the versioned
//                        scripts up to its version on an empty database
//   R__views.sql         a repeatable script, run again whenever it changes
// A version is the file's name without ".sql" ("V1_1__add_users"), so a
// script moved to another subdirectory keeps its version and a changed
// description is a new version. Any other ".sql" name Flyway skips, and it
// is reported misnamed; callback scripts (afterMigrate.sql, ...) are not
// migrations. A script's checksum is that of its text as Flyway's own
// checksum reads it (ChecksummedText), so that what Flyway takes for the
// same script is unchanged here too.
#include <algorithm>
#include <map>
#include <unordered_set>
#include <utility>

#include "internal/layouts/layout.h"
#include "internal/platform/host/path.h"
#include "internal/platform/text/quote.h"
#include "internal/platform/text/utf8.h"

namespace layouts {

namespace {

constexpr std::string_view kSuffix = ".sql";
constexpr std::string_view kSeparator = "__";

// The callback events a script may be named after (EVENT.sql or
// EVENT__DESCRIPTION.sql); the longest that starts a name is the one.
// clang-format off
constexpr std::string_view kCallbacks[] = {
    "beforeClean", "afterClean", "afterCleanError", "beforeMigrate", "beforeEachMigrate",
    "beforeEachMigrateStatement", "afterEachMigrateStatement", "afterEachMigrateStatementError",
    "afterEachMigrate", "afterEachMigrateError", "beforeRepeatables", "afterVersioned",
    "afterMigrateApplied", "afterMigrate", "afterMigrateError", "beforeUndo", "beforeEachUndo",
    "beforeEachUndoStatement", "afterEachUndoStatement", "afterEachUndoStatementError",
    "afterEachUndo", "afterEachUndoError", "afterUndo", "afterUndoError", "beforeValidate",
    "afterValidate", "afterValidateError", "beforeBaseline", "afterBaseline", "afterBaselineError",
    "beforeRepair", "afterRepair", "afterRepairError", "beforeInfo", "afterInfo", "afterInfoError",
    "afterMigrateOperationFinish", "afterInfoOperationFinish", "createSchema",
    "beforeCreateSchema", "beforeConnect", "afterConnect",
};
// clang-format on

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether name ends in ".sql" in any case, as Flyway compares suffixes.
bool HasSuffix(std::string_view name) {
  if (name.size() < kSuffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - kSuffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (Upper(tail[i]) != Upper(kSuffix[i])) return false;
  }
  return true;
}

// What a version's text reads as.
enum class Parsed {
  kNumber,      // *number holds it
  kInvalid,     // not a version at all: Flyway skips the file
  kUnorderable  // a version Flyway takes that the check cannot order
};

// The number of raw, a version as a file name holds it: "_" stands for
// ".", then an optional sign and parts of decimal digits joined by ".".
// Each part is stored without leading zeros and trailing zero parts are
// dropped, keeping one, so equal versions have equal numbers ("1.01",
// "1_1" and "001.1.0" are all "1.1"). Flyway also takes a negative first
// part and the words "current", "next" and "latest", which have no place
// among such numbers.
Parsed ParseVersion(std::string_view raw, std::string* number) {
  number->clear();
  std::string_view rest = raw;
  bool negative = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  std::size_t kept = 0;  // the length of *number up to its last part that is not zero
  std::string_view first;
  while (true) {
    std::size_t end = 0;
    while (end < rest.size() && IsDigit(rest[end])) ++end;
    if (end == 0) {
      std::string lower(raw);
      for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      if (lower == "current" || lower == "next" || lower == "latest") return Parsed::kUnorderable;
      return Parsed::kInvalid;
    }
    std::string_view part = rest.substr(0, end);
    while (part.size() > 1 && part.front() == '0') part.remove_prefix(1);
    if (number->empty()) {
      first = part;
    } else {
      number->push_back('.');
    }
    number->append(part);
    if (part != "0" || kept == 0) kept = number->size();
    rest.remove_prefix(end);
    if (rest.empty()) break;
    if (rest.front() != '.' && rest.front() != '_') return Parsed::kInvalid;
    rest.remove_prefix(1);
  }
  number->resize(kept);
  if (negative && first != "0") return Parsed::kUnorderable;
  return Parsed::kNumber;
}

enum class Kind { kVersioned, kUndo, kBaseline, kRepeatable };

// One ".sql" name as Flyway's parser reads it.
struct Name {
  bool migration = false;  // a V, U, B or R script Flyway runs
  bool callback = false;   // a callback script: no migration, no finding
  bool unorderable = false;
  Kind kind = Kind::kVersioned;
  std::string number;            // V, U and B
  std::string_view description;  // as the name holds it: Flyway reads "_" as " "
  std::string why;               // why Flyway skips it, when it is neither
};

// A name without its ".sql" that is no callback's.
Name ParseStem(std::string_view stem) {
  Name name;
  if (stem.empty()) {
    name.why = "not named as a Flyway migration";
    return name;
  }
  switch (stem.front()) {
    case 'V':
      name.kind = Kind::kVersioned;
      break;
    case 'U':
      name.kind = Kind::kUndo;
      break;
    case 'B':
      name.kind = Kind::kBaseline;
      break;
    case 'R':
      name.kind = Kind::kRepeatable;
      break;
    case 'v':
    case 'u':
    case 'b':
    case 'r':
      // "v2__x.sql", "r__views.sql", but not "update-sequences.sql".
      if (stem.size() > 1 &&
          (IsDigit(stem[1]) || stem.substr(1, kSeparator.size()) == kSeparator)) {
        name.why = "Flyway's prefixes V, U, B and R are upper case";
      } else {
        name.why = "not named as a Flyway migration";
      }
      return name;
    default:
      name.why = "not named as a Flyway migration";
      return name;
  }
  const std::string_view rest = stem.substr(1);
  const std::size_t separator = rest.find(kSeparator);
  const std::string_view version = rest.substr(0, separator);
  std::string_view description;
  if (separator != std::string_view::npos) description = rest.substr(separator + kSeparator.size());
  if (name.kind == Kind::kRepeatable) {
    if (!version.empty() || stem.size() == 1) {
      name.why = "a repeatable script is named R__DESCRIPTION.sql, with no version";
      return name;
    }
  } else if (version.empty()) {
    name.why = "no version before \"__\"";
    return name;
  } else {
    const Parsed parsed = ParseVersion(version, &name.number);
    if (parsed == Parsed::kInvalid) {
      name.why =
          separator == std::string_view::npos
              ? "no \"__\" between the version and the description"
              : "version " + text::Quote(version) + " is not numbers joined by \".\" or \"_\"";
      return name;
    }
    name.unorderable = parsed == Parsed::kUnorderable;
  }
  name.migration = true;
  name.description = description;
  return name;
}

// A file name ending in ".sql".
Name ParseName(std::string_view file_name) {
  const std::string_view stem = file_name.substr(0, file_name.size() - kSuffix.size());
  std::string_view event;
  for (std::string_view candidate : kCallbacks) {
    if (candidate.size() > event.size() && stem.substr(0, candidate.size()) == candidate) {
      event = candidate;
    }
  }
  if (event.empty()) return ParseStem(stem);
  Name name;
  const std::string_view rest = stem.substr(event.size());
  if (rest.empty() || rest.substr(0, kSeparator.size()) == kSeparator) {
    name.callback = true;
  } else {
    name.why = "not named as a Flyway callback";
  }
  return name;
}

// The text of a script as Flyway's checksum reads it: line by line, each
// line without its end (LF, CRLF or a lone CR), and without a byte order
// mark before the first; so a change of line ends, of blank lines or of
// the last line's end alone is no change to Flyway.
std::string ChecksummedText(std::string_view bytes) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    if (c != '\r' && c != '\n') text.push_back(c);
  }
  return text;
}

// The file name a version stands for: the version's last path component
// (a version is the file's path only when another file has its name).
std::string_view BaseOf(std::string_view version) {
  const std::size_t slash = version.rfind('/');
  return slash == std::string_view::npos ? version : version.substr(slash + 1);
}

// A file found below the location.
struct Found {
  std::string relative;  // below the location, joined by "/"
  std::string path;      // as the tree names it
  std::size_t name = 0;  // where the file's name starts in relative

  std::string_view Name() const { return std::string_view(relative).substr(name); }
};

class FlywayLayout final : public Layout {
 public:
  std::string_view Name() const override { return "flyway"; }
  std::string_view DefaultDir() const override { return "src/main/resources/db/migration"; }
  bool HasRollbacks() const override { return true; }

  // Versioned scripts by number; baseline scripts by their number with
  // ".0" added, a number no versioned script has, so that B5 comes right
  // after V5 without being its duplicate; repeatable scripts last.
  check::RunKey Key(std::string_view version) const override {
    check::RunKey key;
    key.Script = std::string(version);
    std::string_view stem = BaseOf(version);
    if (HasSuffix(stem)) stem.remove_suffix(kSuffix.size());
    const struct Name name = ParseStem(stem);
    if (!name.migration || name.unorderable || name.kind == Kind::kUndo) {
      key.Unnumbered = true;
    } else if (name.kind == Kind::kRepeatable) {
      key.Repeatable = true;
    } else {
      key.Number = name.number;
      if (name.kind == Kind::kBaseline) key.Number += ".0";
    }
    return key;
  }
  bool Numbered() const override { return true; }

  errors::Error Read(Tree& tree, std::string_view dir, Scan* scan) const override {
    *scan = Scan();
    const std::string planned = PlannedDir(dir, DefaultDir());
    std::vector<Found> files;
    if (errors::Error err = Walk(tree, planned, "", planned, &files)) return err;
    std::sort(files.begin(), files.end(),
              [](const Found& a, const Found& b) { return a.relative < b.relative; });

    std::vector<check::Finding> findings;
    auto entry_finding = [&](check::FindingKind kind, const Found& file, std::string detail) {
      check::Finding finding{kind, "", "", ""};
      finding.Name = text::ReplaceInvalidUtf8(file.relative);
      finding.Path = file.path;
      finding.Detail = std::move(detail);
      findings.push_back(std::move(finding));
    };

    std::unordered_set<std::string_view> stems;  // of the versions so far
    stems.reserve(files.size());
    std::map<std::string, std::string> repeatables;             // description -> relative path
    std::map<std::string, const Found*> undos;                  // number -> first undo script
    std::vector<std::pair<std::string, std::size_t>> numbered;  // V number -> entry index
    for (const Found& file : files) {
      const struct Name name = ParseName(file.Name());
      if (name.callback) continue;
      if (!name.migration) {
        entry_finding(check::FindingKind::kMisnamed, file, name.why);
        continue;
      }
      if (name.unorderable) {
        entry_finding(check::FindingKind::kMalformed, file,
                      "Flyway takes this version but the check cannot order it");
        continue;
      }
      if (name.kind == Kind::kUndo) {
        auto [at, inserted] = undos.emplace(name.number, &file);
        if (!inserted) {
          entry_finding(check::FindingKind::kMalformed, file,
                        "Flyway refuses a second undo script of version " + name.number + ", " +
                            at->second->relative);
        }
        continue;
      }
      if (name.kind == Kind::kRepeatable) {
        std::string description(name.description);
        std::replace(description.begin(), description.end(), '_', ' ');
        auto [at, inserted] = repeatables.emplace(std::move(description), file.relative);
        if (!inserted) {
          entry_finding(check::FindingKind::kMalformed, file,
                        "Flyway refuses a second repeatable script with description " +
                            text::Quote(at->first) + ", " + at->second);
          continue;
        }
      }
      migrations::PlanEntry entry;
      const std::string_view stem = file.Name().substr(0, file.Name().size() - kSuffix.size());
      // Two files of one name (in two subdirectories, or with ".sql" in
      // two cases) cannot both be the version: the later one is its path.
      entry.Version = stems.insert(stem).second ? std::string(stem) : file.relative;
      entry.UpFile = file.path;
      std::string bytes;
      if (errors::Error err = tree.Read(file.path, &bytes)) {
        *scan = Scan();
        return errors::Error::Wrap("read migration " + file.path, std::move(err));
      }
      entry.Checksum = tree.Sha256(ChecksummedText(bytes));
      if (name.kind == Kind::kVersioned) numbered.emplace_back(name.number, scan->Entries.size());
      scan->Entries.push_back(std::move(entry));
    }
    if (scan->Entries.empty()) {
      *scan = Scan();
      return errors::Error::New("no Flyway migrations found in " + planned);
    }

    std::sort(numbered.begin(), numbered.end());
    for (const auto& [number, undo] : undos) {
      auto it = std::lower_bound(numbered.begin(), numbered.end(),
                                 std::pair<std::string, std::size_t>(number, 0));
      if (it == numbered.end() || it->first != number) {
        entry_finding(check::FindingKind::kOrphanRollback, *undo, "");
        continue;
      }
      for (; it != numbered.end() && it->first == number; ++it) {
        migrations::PlanEntry& entry = scan->Entries[it->second];
        entry.DownFile = undo->path;
        entry.RollbackAvailable = true;
      }
    }
    scan->Findings = std::move(findings);
    return errors::Error();
  }

  std::string PathOf(host::PathStyle style, std::string_view dir, std::string_view version,
                     bool rollback) const override {
    std::string path = PlannedDir(dir, DefaultDir());
    std::string_view rest = version;
    while (true) {
      const std::size_t slash = rest.find('/');
      if (slash == std::string_view::npos) break;
      path = host::Join(style, path, rest.substr(0, slash));
      rest.remove_prefix(slash + 1);
    }
    std::string name(rest);
    if (!HasSuffix(name)) name.append(kSuffix);
    if (rollback && !name.empty()) name.front() = 'U';
    return host::Join(style, path, name);
  }

 private:
  // Adds the files below path (relative below the location) to *files,
  // skipping hidden directories as Flyway's scanners do.
  [[nodiscard]] static errors::Error Walk(Tree& tree, const std::string& path,
                                          const std::string& relative, const std::string& planned,
                                          std::vector<Found>* files) {
    std::vector<TreeEntry> listed;
    if (errors::Error err = tree.List(path, &listed)) {
      return errors::Error::Wrap("read migrations directory " + (relative.empty() ? planned : path),
                                 std::move(err));
    }
    for (TreeEntry& entry : listed) {
      std::string below = relative.empty() ? entry.Name : relative + "/" + entry.Name;
      std::string at = host::Join(tree.Style(), path, entry.Name);
      if (entry.Type == host::EntryType::kDirectory) {
        if (!entry.Name.empty() && entry.Name.front() == '.') continue;
        if (errors::Error err = Walk(tree, at, below, planned, files)) return err;
        continue;
      }
      if (!HasSuffix(entry.Name)) continue;
      const std::size_t name = below.size() - entry.Name.size();
      files->push_back({std::move(below), std::move(at), name});
    }
    return errors::Error();
  }
};

}  // namespace

const Layout& Flyway() {
  static const FlywayLayout layout;
  return layout;
}

}  // namespace layouts
