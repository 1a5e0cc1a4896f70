// The goose layout: one file per migration, NUMBER_NAME.sql with both
// directions between "-- +goose Up" and "-- +goose Down" annotations, or
// NUMBER_NAME.go holding registered Go functions, side by side in one
// directory, nothing below it. goose records NUMBER, a 64-bit integer, and
// runs the files in its order; the name after it is free to change. So a
// version here is that number without leading zeros: 001_a.sql and
// 1_b.sql are one version, which goose refuses (duplicate-version). A .sql
// file without a number, or whose annotations goose cannot parse, stops
// goose: both are malformed.
#include <algorithm>
#include <array>
#include <cstddef>

#include "internal/layouts/layout.h"
#include "internal/platform/host/path.h"
#include "internal/platform/text/utf8.h"

namespace layouts {

namespace {

constexpr std::string_view kSql = ".sql";
constexpr std::string_view kGo = ".go";

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string LineText(std::size_t line) { return "line " + std::to_string(line); }

// The number of a version: a signed decimal that fits 64 bits and is at
// least 1, put in *number without leading zeros; otherwise *why says what
// is wrong.
bool ParseDigits(std::string_view digits, std::string* number, std::string* why) {
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsDigit)) {
    *why = "the text before the first \"_\" is not a number";
    return false;
  }
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  constexpr std::string_view kMax = "9223372036854775807";
  if (digits.size() > kMax.size() || (digits.size() == kMax.size() && digits > kMax)) {
    *why = "the number does not fit 64 bits";
    return false;
  }
  if (negative || digits == "0") {
    *why = "the number is below 1";
    return false;
  }
  *number = std::string(digits);
  return true;
}

// The number goose reads from a file name: the extension must be .sql or
// .go, and the text before the first "_" a number.
bool ParseNumber(std::string_view name, std::string* number, std::string* why) {
  const std::size_t dot = name.rfind('.');
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  if (ext != kSql && ext != kGo) {
    *why = "the extension is neither .sql nor .go";
    return false;
  }
  const std::size_t underscore = name.find('_');
  if (underscore == std::string_view::npos) {
    *why = "the name has no \"_\" after its number";
    return false;
  }
  return ParseDigits(name.substr(0, underscore), number, why);
}

// How a file is named in a finding about its version: without ".sql".
std::string Stem(std::string_view name) {
  if (EndsWith(name, kSql)) name.remove_suffix(kSql.size());
  return text::ReplaceInvalidUtf8(name);
}

// What goose makes of a .sql file's text, in both directions: the first
// error either direction meets, and whether the Down section holds a
// statement. Lines are split at "\n" with one "\r" dropped from their end,
// as goose scans them.
struct SqlParse {
  std::string error;
  bool down_statements = false;
};

enum class Annotation { kUp, kDown, kBegin, kEnd, kOther };

// A line goose takes as an annotation (its trimmed text starts with "--"
// and it holds "+goose"), or an error.
bool ReadAnnotation(std::string_view line, std::size_t number, Annotation* annotation,
                    std::string* error) {
  if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    *error = LineText(number) + " is an indented annotation";
    return false;
  }
  std::string cmd;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '-' && i + 1 < line.size() && line[i + 1] == '-') {
      ++i;
      continue;
    }
    cmd.push_back(line[i]);
  }
  const std::size_t mark = cmd.find("+goose");
  cmd.erase(mark, 6);
  if (cmd.find("+goose") != std::string::npos) {
    *error = LineText(number) + " holds more than one +goose annotation";
    return false;
  }
  const std::string_view word = Trim(cmd);
  if (word.empty()) {
    *error = LineText(number) + " is an empty +goose annotation";
    return false;
  }
  static constexpr std::array<std::string_view, 3> kOthers = {"NO TRANSACTION", "ENVSUB ON",
                                                              "ENVSUB OFF"};
  if (EqualFold(word, "Up")) {
    *annotation = Annotation::kUp;
  } else if (EqualFold(word, "Down")) {
    *annotation = Annotation::kDown;
  } else if (EqualFold(word, "StatementBegin")) {
    *annotation = Annotation::kBegin;
  } else if (EqualFold(word, "StatementEnd")) {
    *annotation = Annotation::kEnd;
  } else if (std::any_of(kOthers.begin(), kOthers.end(),
                         [&](std::string_view other) { return EqualFold(word, other); })) {
    *annotation = Annotation::kOther;
  } else {
    *error = LineText(number) + " is an unknown +goose annotation";
    return false;
  }
  return true;
}

// Whether the last word of line before any word starting with "--" ends
// with ";": where goose ends a statement outside StatementBegin/End.
bool EndsStatement(std::string_view line) {
  std::string_view last;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    const std::size_t begin = i;
    while (i < line.size() && !IsSpace(line[i])) ++i;
    if (begin == i) break;
    const std::string_view word = line.substr(begin, i - begin);
    if (StartsWith(word, "--")) break;
    last = word;
  }
  return EndsWith(last, ";");
}

// Whether a line of text is an Up annotation.
bool HasUp(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    Annotation annotation = Annotation::kOther;
    std::string error;
    if (StartsWith(Trim(line), "--") && line.find("+goose") != std::string_view::npos &&
        ReadAnnotation(line, 0, &annotation, &error) && annotation == Annotation::kUp) {
      return true;
    }
  }
  return false;
}

enum class State { kStart, kUp, kBeginUp, kEndUp, kDown, kBeginDown, kEndDown };

bool InUp(State s) { return s == State::kUp || s == State::kBeginUp || s == State::kEndUp; }
bool InDown(State s) { return s == State::kDown || s == State::kBeginDown || s == State::kEndDown; }

// goose's parser, run for the up and the down direction at once: each
// direction keeps its own state and statement buffer, as goose parsing
// one direction would.
SqlParse ParseSql(std::string_view text) {
  SqlParse parse;
  struct Direction {
    State state = State::kStart;
    bool buffered = false;  // the buffer holds a line
    bool pending = false;   // the buffer holds text other than white space
  };
  std::array<Direction, 2> directions{};  // up, down
  std::size_t number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number;
    const std::string_view trimmed = Trim(line);
    const bool comment = StartsWith(trimmed, "--");
    Annotation annotation = Annotation::kOther;
    const bool annotated = comment && line.find("+goose") != std::string_view::npos;
    if (annotated && !ReadAnnotation(line, number, &annotation, &parse.error)) return parse;
    for (std::size_t d = 0; d < directions.size(); ++d) {
      Direction& dir = directions[d];
      const bool up = d == 0;
      if (dir.state == State::kStart && trimmed.empty()) continue;
      if (annotated) {
        bool next = true;
        switch (annotation) {
          case Annotation::kUp:
            if (dir.state != State::kStart) {
              parse.error = LineText(number) + " is a second Up annotation";
              return parse;
            }
            dir.state = State::kUp;
            break;
          case Annotation::kDown:
            if (dir.state != State::kUp && dir.state != State::kEndUp) {
              parse.error = LineText(number) + (dir.state == State::kStart
                                                    ? " is a Down annotation before the Up one"
                                                    : " is a Down annotation out of place");
              return parse;
            }
            if (dir.pending) {
              parse.error = "the Up section ends inside a statement: a semicolon is missing";
              return parse;
            }
            dir.state = State::kDown;
            break;
          case Annotation::kBegin:
            if (dir.state == State::kUp || dir.state == State::kEndUp) {
              dir.state = State::kBeginUp;
            } else if (dir.state == State::kDown || dir.state == State::kEndDown) {
              dir.state = State::kBeginDown;
            } else {
              parse.error = LineText(number) + " is a StatementBegin outside an Up or Down section";
              return parse;
            }
            break;
          case Annotation::kEnd:
            if (dir.state == State::kBeginUp) {
              dir.state = State::kEndUp;
            } else if (dir.state == State::kBeginDown) {
              dir.state = State::kEndDown;
            } else {
              parse.error = LineText(number) + " is a StatementEnd without a StatementBegin";
              return parse;
            }
            next = false;
            break;
          case Annotation::kOther:
            break;
        }
        if (next) continue;
      }
      if (!dir.buffered && (comment || line.empty())) continue;
      if (dir.state != State::kEndUp && dir.state != State::kEndDown) {
        dir.buffered = true;
        dir.pending = dir.pending || !trimmed.empty();
      }
      if ((InUp(dir.state) && !up) || (InDown(dir.state) && up)) {
        dir.buffered = dir.pending = false;
        continue;
      }
      if (dir.state == State::kStart) {
        parse.error = HasUp(text.substr(at > text.size() ? text.size() : at))
                          ? LineText(number) + " holds SQL before the -- +goose Up annotation"
                          : "it has no -- +goose Up annotation, and line " +
                                std::to_string(number) + " holds SQL";
        return parse;
      }
      bool stored = false;
      if (dir.state == State::kUp || dir.state == State::kDown) {
        stored = EndsStatement(line);
      } else if (dir.state == State::kEndUp || dir.state == State::kEndDown) {
        stored = true;
        dir.state = dir.state == State::kEndUp ? State::kUp : State::kDown;
      }
      if (stored) {
        if (!up && dir.pending) parse.down_statements = true;
        dir.buffered = dir.pending = false;
      }
    }
  }
  for (std::size_t d = 0; d < directions.size(); ++d) {
    const Direction& dir = directions[d];
    if (dir.state == State::kStart) {
      parse.error = "it has no -- +goose Up annotation";
      return parse;
    }
    if (dir.state == State::kBeginUp || dir.state == State::kBeginDown) {
      parse.error = "a StatementBegin has no StatementEnd";
      return parse;
    }
    if (dir.pending) {
      parse.error = std::string(d == 0 ? "the Up" : "the Down") +
                    " section ends inside a statement: a semicolon is missing";
      return parse;
    }
  }
  return parse;
}

bool IsIdentifier(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Whether a Go migration registers a down function: whether the first
// call of goose's registration functions in it (AddMigration,
// AddNamedMigration and their NoTx and Context forms) passes one other
// than nil.
bool RegistersDown(std::string_view text) {
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find("Add", from);
    if (at == std::string_view::npos) return false;
    from = at + 3;
    if (at > 0 && IsIdentifier(text[at - 1])) continue;
    std::size_t end = at;
    while (end < text.size() && IsIdentifier(text[end])) ++end;
    const std::string_view name = text.substr(at, end - at);
    static constexpr std::array<std::string_view, 4> kForms = {"", "Context", "NoTx",
                                                               "NoTxContext"};
    std::size_t down = 0;
    for (std::string_view form : kForms) {
      if (name == "AddMigration" + std::string(form)) down = 1;
      if (name == "AddNamedMigration" + std::string(form)) down = 2;
    }
    if (down == 0) continue;
    while (end < text.size() && IsSpace(text[end])) ++end;
    if (end == text.size() || text[end] != '(') continue;
    // The arguments, split at the commas outside brackets and literals.
    std::vector<std::string_view> arguments;
    int depth = 0;
    std::size_t begin = end + 1;
    for (std::size_t i = begin; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '"' || c == '\'' || c == '`') {
        for (++i; i < text.size() && text[i] != c; ++i) {
          if (c != '`' && text[i] == '\\') ++i;
        }
      } else if (c == '(' || c == '[' || c == '{') {
        ++depth;
      } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
        --depth;
      } else if ((c == ',' && depth == 0) || c == ')') {
        arguments.push_back(Trim(text.substr(begin, i - begin)));
        begin = i + 1;
        if (c == ')') break;
      }
    }
    return arguments.size() > down && arguments[down] != "nil";
  }
}

class GooseLayout final : public Layout {
 public:
  std::string_view Name() const override { return "goose"; }
  std::string_view DefaultDir() const override { return "migrations"; }
  bool HasRollbacks() const override { return true; }
  // A version is its number; a file's name (in a duplicate-version
  // finding) has the key of the number it starts with.
  check::RunKey Key(std::string_view version) const override {
    check::RunKey key;
    std::string why;
    if (ParseDigits(version.substr(0, version.find('_')), &key.Number, &why)) {
      key.Script = key.Number;
    } else {
      key.Unnumbered = true;
      key.Script = std::string(version);
    }
    return key;
  }
  bool Numbered() const override { return true; }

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
      const bool sql = EndsWith(name, kSql);
      const bool go = EndsWith(name, kGo) && !EndsWith(name, "_test.go");
      const std::string path = host::Join(tree.Style(), planned, name);
      std::string number;
      std::string why;
      if (!sql && !go) {
        std::string lower = name;
        for (char& c : lower) c = Lower(c);
        if (EndsWith(lower, kSql)) scan->Findings.push_back(Misnamed(name, path));
        continue;
      }
      if (!ParseNumber(name, &number, &why)) {
        // goose passes over a Go file without a number (a helper of the
        // package) and stops at such a .sql file.
        if (sql) scan->Findings.push_back(Malformed(name, path, "goose reads no version: " + why));
        continue;
      }
      migrations::PlanEntry plan;
      plan.Version = number;
      plan.UpFile = path;
      if (errors::Error err = tree.Read(plan.UpFile, &bytes)) {
        return errors::Error::Wrap("read migration " + plan.UpFile, std::move(err));
      }
      plan.Checksum = tree.Sha256(bytes);
      if (sql) {
        const SqlParse parse = ParseSql(bytes);
        if (!parse.error.empty()) scan->Findings.push_back(Malformed(name, path, parse.error));
        plan.RollbackAvailable = parse.down_statements;
      } else {
        plan.RollbackAvailable = RegistersDown(bytes);
      }
      if (plan.RollbackAvailable) plan.DownFile = plan.UpFile;
      names.push_back(name);
      scan->Entries.push_back(std::move(plan));
    }
    if (scan->Entries.empty()) {
      *scan = Scan();
      return errors::Error::New("no goose migrations found in " + planned);
    }
    // One entry per version, its first file's; two files of one version
    // stop goose, each a duplicate of the others.
    KeepFirstOfEachVersion(&scan->Entries, names, Stem, &scan->Findings);
    return errors::Error();
  }

  // goose records no name: a version that is gone is placed at the
  // directory.
  std::string PathOf(host::PathStyle, std::string_view dir, std::string_view, bool) const override {
    return PlannedDir(dir, DefaultDir());
  }

 private:
  static check::Finding Malformed(const std::string& name, const std::string& path,
                                  std::string detail) {
    check::Finding finding{check::FindingKind::kMalformed, "", "", ""};
    finding.Name = text::ReplaceInvalidUtf8(name);
    finding.Path = path;
    finding.Detail = std::move(detail);
    return finding;
  }
  static check::Finding Misnamed(const std::string& name, const std::string& path) {
    check::Finding finding{check::FindingKind::kMisnamed, "", "", ""};
    finding.Name = text::ReplaceInvalidUtf8(name);
    finding.Path = path;
    return finding;
  }
};

}  // namespace

const Layout& Goose() {
  static const GooseLayout layout;
  return layout;
}

}  // namespace layouts
