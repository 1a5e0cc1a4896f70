// The goose layout on random directories, judged by a model of goose's
// names written here (std::from_chars for its 64-bit number) and by what
// any file goose takes must hold.
//
// The input is read as a little program: a byte for the number of files,
// then for each a name made of pieces (numbers of any width and sign,
// separators, extensions) and a text made of tokens (annotations spelled
// right and wrong, blank space, statements with and without their
// semicolon, comments). Checked: each file is read at most once and
// nothing below the directory is; a .sql or .go file (not _test.go) is an
// entry exactly when its name has a number from 1 to the largest 64-bit
// one before its first "_", its version that number without leading
// zeros; one entry per version, every file of a version that has several
// reported duplicate-version; a .sql file without a number is malformed,
// a name ending in ".sql" in another case misnamed; a .sql file goose
// takes has exactly one Up annotation, at most one Down after it, and no
// indented annotation; a rollback only where a Down annotation is.
#include <charconv>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "internal/layouts/layout.h"
#include "internal/platform/fakes/fake_host.h"
#include "internal/platform/fakes/memory_tree.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  template <std::size_t N>
  const char* Pick(const char* const (&pieces)[N]) {
    return pieces[Byte() % N];
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

constexpr const char* kNumbers[] = {"",
                                    "0",
                                    "1",
                                    "001",
                                    "+1",
                                    "-1",
                                    "10",
                                    "9",
                                    "v1",
                                    "9223372036854775807",
                                    "9223372036854775808",
                                    "00000000000000000000002"};
constexpr const char* kMiddles[] = {"_a", "_b", "_", "", ".x", "_a_test"};
constexpr const char* kEnds[] = {".sql", ".sql", ".go", ".SQL", ".txt", ""};
constexpr const char* kTokens[] = {"-- +goose Up",
                                   "-- +goose Down",
                                   "--+goose up",
                                   "  -- +goose Down",
                                   "-- +goose StatementBegin",
                                   "-- +goose StatementEnd",
                                   "-- +goose NO TRANSACTION",
                                   "-- +goose Up -- x",
                                   "+goose",
                                   "--",
                                   "\n",
                                   "\n",
                                   "\n",
                                   "\r\n",
                                   " ",
                                   "\t",
                                   "select 1;",
                                   "select 1",
                                   "-- note",
                                   ";",
                                   "x",
                                   "\xEF\xBB\xBF",
                                   "goose.AddMigration(up, nil)",
                                   "goose.AddMigration(up, down)"};

// goose's number of a name, or empty.
std::string Number(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  const std::string ext = name.substr(dot);
  if (ext != ".sql" && ext != ".go") return "";
  const std::size_t underscore = name.find('_');
  if (underscore == std::string::npos) return "";
  std::string digits = name.substr(0, underscore);
  if (!digits.empty() && digits[0] == '+') digits.erase(0, 1);
  long long value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value < 1) {
    return "";
  }
  return std::to_string(value);
}

std::string Trim(std::string s) {
  const char* kSpace = " \t\n\v\f\r";
  s.erase(0, s.find_first_not_of(kSpace));
  s.erase(s.find_last_not_of(kSpace) + 1);
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return s;
}

// The annotations of text as goose finds them: "up", "down", "indented",
// or another word, one per line that is one.
std::vector<std::string> Annotations(const std::string& text) {
  std::vector<std::string> found;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    from = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Trim(line).rfind("--", 0) != 0 || line.find("+goose") == std::string::npos) continue;
    if (line[0] == ' ' || line[0] == '\t') {
      found.push_back("indented");
      continue;
    }
    std::string word;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line.compare(i, 2, "--") == 0) {
        ++i;
      } else {
        word += line[i];
      }
    }
    word.erase(word.find("+goose"), 6);
    found.push_back(Lower(Trim(word)));
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  std::map<std::string, std::string> files;
  const std::size_t count = 1 + in.Byte() % 5;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = std::string(in.Pick(kNumbers)) + in.Pick(kMiddles) + in.Pick(kEnds);
    if (name.empty()) name = "x";
    std::string text;
    const std::size_t tokens = in.Byte() % 24;
    for (std::size_t k = 0; k < tokens; ++k) text += in.Pick(kTokens);
    files["m/" + name] = text;
  }
  if (in.Byte() % 4 == 0) files["m/sub/1_a.sql"] = "-- +goose Up\n";

  fakes::MemoryTree tree(files, &fakes::NewFakeSha256);
  layouts::Scan scan;
  const layouts::Layout& layout = layouts::Goose();
  const errors::Error err = layout.Read(tree, "m", &scan);

  std::map<std::string, std::vector<std::string>> versions;  // files in name order
  std::set<std::string> unnumbered_sql;
  std::set<std::string> misnamed;
  for (const auto& [path, text] : files) {
    const std::string name = path.substr(2);
    if (name.find('/') != std::string::npos) continue;
    const bool sql = name.size() >= 4 && name.compare(name.size() - 4, 4, ".sql") == 0;
    const bool test = name.size() >= 8 && name.compare(name.size() - 8, 8, "_test.go") == 0;
    const std::string number = Number(name);
    if (!number.empty() && !test) {
      versions[number].push_back(name);
    } else if (sql) {
      unnumbered_sql.insert(name);
    } else if (name.size() >= 4 && Lower(name).compare(name.size() - 4, 4, ".sql") == 0) {
      misnamed.insert(name);
    }
  }

  std::set<std::string> read(tree.reads().begin(), tree.reads().end());
  FUZZ_CHECK(read.size() == tree.reads().size(), "a file read twice");
  FUZZ_CHECK(!read.count("m/sub/1_a.sql"), "a file below the directory read");
  if (versions.empty()) {
    FUZZ_CHECK(err && err.message() == "no goose migrations found in m", err.message());
    return 0;
  }
  FUZZ_CHECK(!err, err.message());
  FUZZ_CHECK(scan.Entries.size() == versions.size(), "one entry per version");
  std::set<std::string> malformed;
  std::set<std::string> seen_misnamed;
  std::size_t seen_duplicates = 0;
  for (const check::Finding& finding : scan.Findings) {
    if (finding.Kind == check::FindingKind::kMalformed) {
      malformed.insert(finding.Name);
      FUZZ_CHECK(!finding.Detail.empty() && finding.Detail.back() != '.', finding.Detail);
    } else if (finding.Kind == check::FindingKind::kMisnamed) {
      seen_misnamed.insert(finding.Name);
    } else if (finding.Kind == check::FindingKind::kDuplicateVersion) {
      ++seen_duplicates;
      FUZZ_CHECK(versions.count(finding.Number) &&
                     versions[finding.Number].size() == finding.With.size() + 1,
                 finding.Version);
      FUZZ_CHECK(layout.Key(finding.Version).Number == finding.Number, finding.Version);
    } else {
      FUZZ_CHECK(false, finding.Name);
    }
    FUZZ_CHECK(finding.Path.rfind("m/", 0) == 0, finding.Path);
  }
  std::size_t duplicates = 0;
  for (const auto& [number, names] : versions) duplicates += names.size() > 1 ? names.size() : 0;
  FUZZ_CHECK(seen_duplicates == duplicates, "duplicate-version for each file of a shared version");
  FUZZ_CHECK(seen_misnamed == misnamed, "misnamed");
  for (const std::string& name : unnumbered_sql) FUZZ_CHECK(malformed.count(name), name);

  for (const migrations::PlanEntry& entry : scan.Entries) {
    auto it = versions.find(entry.Version);
    FUZZ_CHECK(it != versions.end(), entry.Version);
    const std::string& name = it->second.front();
    FUZZ_CHECK(entry.UpFile == "m/" + name, entry.UpFile);
    const check::RunKey key = layout.Key(entry.Version);
    FUZZ_CHECK(!key.Unnumbered && key.Number == entry.Version && key.Script == entry.Version,
               entry.Version);
    FUZZ_CHECK(entry.RollbackAvailable == !entry.DownFile.empty(), entry.Version);
    const bool sql = name.compare(name.size() - 4, 4, ".sql") == 0;
    if (!sql) continue;
    const std::vector<std::string> annotations = Annotations(files["m/" + name]);
    std::size_t ups = 0;
    std::size_t downs = 0;
    bool down_first = false;
    bool indented = false;
    for (const std::string& a : annotations) {
      if (a == "up") ++ups;
      if (a == "down") down_first = down_first || ups == 0, ++downs;
      if (a == "indented") indented = true;
    }
    if (entry.RollbackAvailable) FUZZ_CHECK(downs > 0, name);
    if (!malformed.count(name)) {
      FUZZ_CHECK(ups == 1 && downs <= 1 && !down_first && !indented, name);
    }
  }
  return 0;
}
