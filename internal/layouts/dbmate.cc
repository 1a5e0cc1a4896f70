// The dbmate layout: one file per migration, named DIGITS then anything
// then ".sql", both directions in it after a "-- migrate:up" and a
// "-- migrate:down" line, side by side in one directory, nothing below it.
// dbmate records the leading digits as text ("1" and "001" are two
// versions) and runs the files in the byte order of their names, so the
// order here is that of the names and is not numbered. It does not look
// for two files of one version: the second fails when dbmate records it,
// which is reported here as duplicate-version. A file without its up line,
// with statements before it, or without its down line, stops dbmate: it is
// malformed. Versions are file names without ".sql".
#include <algorithm>
#include <cstddef>
#include <map>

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

class DbmateLayout final : public Layout {
 public:
  std::string_view Name() const override { return "dbmate"; }
  std::string_view DefaultDir() const override { return "db/migrations"; }
  bool HasRollbacks() const override { return true; }
  check::RunKey Key(std::string_view version) const override {
    check::RunKey key;
    key.Script = std::string(version) + std::string(kSql);
    return key;
  }
  bool Numbered() const override { return false; }

  errors::Error Read(Tree& tree, std::string_view dir, Scan* scan) const override {
    *scan = Scan();
    const std::string planned = PlannedDir(dir, DefaultDir());
    std::vector<TreeEntry> listed;
    if (errors::Error err = tree.List(planned, &listed)) {
      return errors::Error::Wrap("read migrations directory " + planned, std::move(err));
    }
    std::sort(listed.begin(), listed.end(),
              [](const TreeEntry& a, const TreeEntry& b) { return a.Name < b.Name; });
    // The versions of one digit text, in name order.
    std::map<std::string_view, std::vector<std::size_t>> by_digits;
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
      plan.Version = name.substr(0, name.size() - kSql.size());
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
      by_digits[digits].push_back(scan->Entries.size());
      scan->Entries.push_back(std::move(plan));
    }
    if (scan->Entries.empty()) {
      *scan = Scan();
      return errors::Error::New("no dbmate migrations found in " + planned);
    }
    // Two files of one version: dbmate runs both, and recording the
    // second fails.
    for (const auto& [digits, members] : by_digits) {
      if (members.size() < 2) continue;
      for (std::size_t i : members) {
        check::Finding finding{check::FindingKind::kDuplicateVersion,
                               text::ReplaceInvalidUtf8(scan->Entries[i].Version), "", ""};
        finding.Number = std::string(digits);
        for (std::size_t k : members) {
          if (k != i) finding.With.push_back(text::ReplaceInvalidUtf8(scan->Entries[k].Version));
        }
        finding.Path = scan->Entries[i].UpFile;
        scan->Findings.push_back(std::move(finding));
      }
    }
    return errors::Error();
  }

  std::string PathOf(host::PathStyle style, std::string_view dir, std::string_view version,
                     bool) const override {
    return host::Join(style, PlannedDir(dir, DefaultDir()), std::string(version) + ".sql");
  }
};

}  // namespace

const Layout& Dbmate() {
  static const DbmateLayout layout;
  return layout;
}

}  // namespace layouts
