// The dbmate layout: one file per migration, named DIGITS then anything
// then ".sql", both directions in it after a "-- migrate:up" and a
// "-- migrate:down" line, side by side in one directory, nothing below it.
// dbmate records DIGITS as text ("1" and "001" are two versions; the rest
// of the name is free to change), so that is a version here, and runs the
// files in the byte order of their names, which is not numbered: the key
// of a version is its digits and "_", the name of the usual
// DIGITS_NAME.sql up to its name. dbmate does not look for two files of
// one version: it runs the first, and recording the second fails, which
// is reported as duplicate-version. A file without its up line, with
// statements before it, or without its down line, stops dbmate: it is
// malformed.
#include <algorithm>
#include <cstddef>

#include "internal/layouts/layout.h"
#include "internal/platform/host/path.h"
#include "internal/platform/text/utf8.h"

namespace layouts {

namespace {

constexpr std::string_view kSql = ".sql";

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The white space of dbmate's patterns (\s).
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The version of a file dbmate takes (a name of leading digits, any text
// without a line break, and ".sql"), or empty.
std::string_view VersionDigits(std::string_view name) {
  if (!EndsWith(name, kSql) || name.find('\n') != std::string_view::npos) return {};
  std::size_t end = 0;
  while (end < name.size() && IsDigit(name[end])) ++end;
  if (end == 0 || end > name.size() - kSql.size()) return {};
  return name.substr(0, end);
}

// Whether the line that starts at text[at] is a directive "--", white
// space, "migrate:" and word, then white space or the end.
bool IsDirective(std::string_view text, std::size_t at, std::string_view word) {
  if (text.substr(at, 2) != "--") return false;
  at += 2;
  while (at < text.size() && IsSpace(text[at])) ++at;
  if (text.substr(at, 8) != "migrate:" || text.substr(at + 8, word.size()) != word) return false;
  at += 8 + word.size();
  return at == text.size() || IsSpace(text[at]);
}

std::string LineText(std::size_t line) { return "line " + std::to_string(line); }

// What dbmate makes of a file's text: the error that stops it, and whether
// the down block holds anything but blank lines and "--" comments.
struct Parse {
  std::string error;
  bool down_statements = false;
};

Parse ParseText(std::string_view text) {
  Parse parse;
  // Each line's start, its number, and which directive it is.
  struct Directive {
    std::size_t at;
    std::size_t line;
    bool up;
  };
  std::vector<Directive> directives;
  std::size_t first_statement = 0;  // the line of the first statement before any up line
  std::size_t line = 0;
  bool seen_up = false;
  for (std::size_t at = 0; at <= text.size();) {
    ++line;
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    if (IsDirective(text, at, "up")) {
      directives.push_back({at, line, true});
      seen_up = true;
    } else if (seen_up && IsDirective(text, at, "down")) {
      directives.push_back({at, line, false});
    } else if (!seen_up && first_statement == 0) {
      std::string_view rest = text.substr(at, end - at);
      while (!rest.empty() && IsSpace(rest.front())) rest.remove_prefix(1);
      if (!rest.empty() && rest.substr(0, 2) != "--") first_statement = line;
    }
    at = end + 1;
  }
  if (!seen_up) {
    parse.error = "it has no -- migrate:up line";
    return parse;
  }
  if (first_statement != 0) {
    parse.error = LineText(first_statement) + " is a statement before the -- migrate:up line";
    return parse;
  }
  std::size_t ups = 0;
  for (std::size_t i = 0; i < directives.size(); ++i) {
    if (!directives[i].up) continue;
    ++ups;
    std::size_t downs = 0;
    std::size_t j = i + 1;
    for (; j < directives.size() && !directives[j].up; ++j) ++downs;
    if (downs > 1) {
      parse.error = LineText(directives[i + 2].line) + " is a second -- migrate:down line";
      return parse;
    }
    if (downs == 0) {
      parse.error = "the -- migrate:up line at " + LineText(directives[i].line) +
                    " has no -- migrate:down line after it";
      return parse;
    }
    if (ups > 1) {
      parse.error = LineText(directives[i].line) +
                    " is a second -- migrate:up line, and dbmate records a version once";
      return parse;
    }
    // The down block: after the down line, up to the next up line.
    const std::size_t begin = text.find('\n', directives[i + 1].at);
    const std::size_t end = j < directives.size() ? directives[j].at : text.size();
    for (std::size_t at = begin == std::string_view::npos ? end : begin + 1; at < end;) {
      std::size_t stop = std::min(text.find('\n', at), end);
      std::string_view rest = text.substr(at, stop - at);
      while (!rest.empty() && IsSpace(rest.front())) rest.remove_prefix(1);
      if (!rest.empty() && rest.substr(0, 2) != "--") parse.down_statements = true;
      at = stop + 1;
    }
  }
  return parse;
}

// How a file is named in a finding about its version: without ".sql".
std::string Stem(std::string_view name) {
  return text::ReplaceInvalidUtf8(name.substr(0, name.size() - kSql.size()));
}

class DbmateLayout final : public Layout {
 public:
  std::string_view Name() const override { return "dbmate"; }
  std::string_view DefaultDir() const override { return "db/migrations"; }
  bool HasRollbacks() const override { return true; }
  // A version is its digits; a file's name (in a duplicate-version
  // finding) has the key of the digits it starts with.
  check::RunKey Key(std::string_view version) const override {
    std::size_t end = 0;
    while (end < version.size() && IsDigit(version[end])) ++end;
    check::RunKey key;
    key.Script = end == 0 ? std::string(version) : std::string(version.substr(0, end)) + "_";
    return key;
  }
  bool Numbered() const override { return false; }

  errors::Error Read(Tree& tree, std::string_view dir, Scan* scan) const override {
    *scan = Scan();
    const std::string planned = PlannedDir(dir, DefaultDir());
    std::vector<TreeEntry> listed;
    if (errors::Error err = ListDirectory(tree, planned, &listed)) return err;
    std::vector<std::string_view> names;  // of the entries
    std::string bytes;
    for (const TreeEntry& entry : listed) {
      if (entry.Type == host::EntryType::kDirectory) continue;
      const std::string& name = entry.Name;
      const std::string path = host::Join(tree.Style(), planned, name);
      const std::string_view digits = VersionDigits(name);
      if (digits.empty()) {
        // dbmate passes over it; a name that ends like a script is
        // reported.
        std::string lower = name;
        for (char& c : lower) c = Lower(c);
        if (EndsWith(lower, kSql)) {
          check::Finding finding{check::FindingKind::kMisnamed, "", "", ""};
          finding.Name = text::ReplaceInvalidUtf8(name);
          finding.Path = path;
          scan->Findings.push_back(std::move(finding));
        }
        continue;
      }
      migrations::PlanEntry plan;
      plan.Version = std::string(digits);
      plan.UpFile = path;
      if (errors::Error err = tree.Read(plan.UpFile, &bytes)) {
        return errors::Error::Wrap("read migration " + plan.UpFile, std::move(err));
      }
      plan.Checksum = tree.Sha256(bytes);
      const Parse parse = ParseText(bytes);
      if (!parse.error.empty()) {
        check::Finding finding{check::FindingKind::kMalformed, "", "", ""};
        finding.Name = text::ReplaceInvalidUtf8(name);
        finding.Path = path;
        finding.Detail = parse.error;
        scan->Findings.push_back(std::move(finding));
      }
      plan.RollbackAvailable = parse.down_statements;
      if (plan.RollbackAvailable) plan.DownFile = plan.UpFile;
      names.push_back(name);
      scan->Entries.push_back(std::move(plan));
    }
    if (scan->Entries.empty()) {
      *scan = Scan();
      return errors::Error::New("no dbmate migrations found in " + planned);
    }
    // One entry per version, that of the file dbmate runs first; recording
    // the version of each further file fails.
    KeepFirstOfEachVersion(&scan->Entries, names, Stem, &scan->Findings);
    return errors::Error();
  }

  // dbmate records no name: a version that is gone is placed at the
  // directory.
  std::string PathOf(host::PathStyle, std::string_view dir, std::string_view, bool) const override {
    return PlannedDir(dir, DefaultDir());
  }
};

}  // namespace

const Layout& Dbmate() {
  static const DbmateLayout layout;
  return layout;
}

}  // namespace layouts
