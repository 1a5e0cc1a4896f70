// The dbmate layout on random directories, judged by a model written here
// with std::regex: dbmate's own patterns for names and for its up and down
// lines, matched as it matches them.
//
// The input is read as a little program: a byte for the number of files,
// then for each a name made of pieces (digits, separators, extensions)
// and a text made of tokens (directives spelled right and wrong, blank
// space, statements, comments), with line breaks only as "\n" or "\r\n"
// (where a lone "\r" would make std::regex see a line the runner does
// not). Checked: each file is read at most once and nothing below the
// directory is; a file is an entry exactly when its name matches, its
// version is its leading digits, one entry per version and every file of
// a version that has several reported duplicate-version; a name that ends
// in ".sql" in any case and does not match is misnamed; a file is
// malformed exactly when the model says dbmate refuses it; a rollback only
// where a down line is.
#include <cstdint>
#include <map>
#include <regex>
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

constexpr const char* kDigits[] = {"", "0", "1", "001", "01", "10", "9", "20240101000000"};
constexpr const char* kMiddles[] = {"", "_a", "_b", ".up", "x", "-", " ", "_"};
constexpr const char* kEnds[] = {".sql", ".sql", ".SQL", ".sql.bak", ".txt", "", ".Sql"};
constexpr const char* kTokens[] = {"-- migrate:up",
                                   "-- migrate:down",
                                   "--migrate:up",
                                   "--\tmigrate:down",
                                   "  -- migrate:up",
                                   "--- migrate:up",
                                   "-- migrate:upx",
                                   "-- MIGRATE:UP",
                                   "-- migrate: up",
                                   "--",
                                   "migrate:up",
                                   "\n",
                                   "\n",
                                   "\n",
                                   "\r\n",
                                   " ",
                                   "\t",
                                   "select 1;",
                                   "/* c */",
                                   "-- note",
                                   " transaction:false",
                                   "\xEF\xBB\xBF",
                                   "x",
                                   "-- migrate:down  "};

const std::regex& NamePattern() {
  static const std::regex re("^([0-9]+).*\\.sql$");
  return re;
}

// dbmate's directives, with its white space (\s: tab, line feed, form
// feed, carriage return, space).
const std::regex& Directive(bool up) {
  static const std::regex up_re(
      "^--[ \\t\\n\\f\\r]*migrate:up([ \\t\\n\\f\\r]*$|[ \\t\\n\\f\\r]+[^ \\t\\n\\f\\r]+)",
      std::regex::ECMAScript | std::regex::multiline);
  static const std::regex down_re(
      "^--[ \\t\\n\\f\\r]*migrate:down([ \\t\\n\\f\\r]*$|[ \\t\\n\\f\\r]+[^ \\t\\n\\f\\r]+)",
      std::regex::ECMAScript | std::regex::multiline);
  return up ? up_re : down_re;
}

std::vector<std::size_t> Matches(const std::string& text, bool up) {
  std::vector<std::size_t> at;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), Directive(up));
       it != std::sregex_iterator(); ++it) {
    at.push_back(static_cast<std::size_t>(it->position(0)));
  }
  return at;
}

// Whether dbmate refuses text, and whether its down block holds more than
// blank lines and comments.
bool Refuses(const std::string& text) {
  const std::vector<std::size_t> ups = Matches(text, true);
  if (ups.empty()) return true;
  static const std::regex blank("^[ \\t\\n\\f\\r]*$");
  static const std::regex comment("^[ \\t\\n\\f\\r]*--");
  std::size_t from = 0;
  const std::string before = text.substr(0, ups[0]);
  while (from <= before.size()) {
    std::size_t end = before.find('\n', from);
    if (end == std::string::npos) end = before.size();
    const std::string line = before.substr(from, end - from);
    if (!std::regex_search(line, blank) && !std::regex_search(line, comment)) return true;
    from = end + 1;
  }
  for (std::size_t i = 0; i < ups.size(); ++i) {
    const std::size_t end = i + 1 < ups.size() ? ups[i + 1] : text.size();
    if (Matches(text.substr(ups[i], end - ups[i]), false).size() != 1) return true;
  }
  return ups.size() > 1;
}

std::string Lower(std::string s) {
  for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  std::map<std::string, std::string> files;
  const std::size_t count = 1 + in.Byte() % 5;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = std::string(in.Pick(kDigits)) + in.Pick(kMiddles) + in.Pick(kEnds);
    if (name.empty()) name = "x";
    std::string text;
    const std::size_t tokens = in.Byte() % 24;
    for (std::size_t k = 0; k < tokens; ++k) text += in.Pick(kTokens);
    files["m/" + name] = text;
  }
  if (in.Byte() % 4 == 0) files["m/sub/1_a.sql"] = "-- migrate:up\n-- migrate:down\n";

  fakes::MemoryTree tree(files, &fakes::NewFakeSha256);
  layouts::Scan scan;
  const layouts::Layout& layout = layouts::Dbmate();
  const errors::Error err = layout.Read(tree, "m", &scan);

  // The model: entries by version, in name order.
  std::map<std::string, std::vector<std::string>> versions;
  std::set<std::string> misnamed;
  std::set<std::string> refused;
  std::set<std::string> rollbacks;
  for (const auto& [path, text] : files) {
    const std::string name = path.substr(2);
    if (name.find('/') != std::string::npos) continue;
    std::smatch m;
    if (std::regex_search(name, m, NamePattern())) {
      versions[m[1].str()].push_back(name);
      if (Refuses(text)) refused.insert(name);
      if (!Matches(text, false).empty()) rollbacks.insert(name);
    } else if (name.size() >= 4 && Lower(name).substr(name.size() - 4) == ".sql") {
      misnamed.insert(name);
    }
  }

  std::set<std::string> read(tree.reads().begin(), tree.reads().end());
  FUZZ_CHECK(read.size() == tree.reads().size(), "a file read twice");
  FUZZ_CHECK(!read.count("m/sub/1_a.sql"), "a file below the directory read");
  if (versions.empty()) {
    FUZZ_CHECK(err && err.message() == "no dbmate migrations found in m", err.message());
    return 0;
  }
  FUZZ_CHECK(!err, err.message());
  FUZZ_CHECK(scan.Entries.size() == versions.size(), "one entry per version");
  for (const migrations::PlanEntry& entry : scan.Entries) {
    auto it = versions.find(entry.Version);
    FUZZ_CHECK(it != versions.end(), entry.Version);
    FUZZ_CHECK(entry.UpFile == "m/" + it->second.front(), entry.UpFile);
    FUZZ_CHECK(layout.Key(entry.Version).Script == entry.Version + "_", entry.Version);
    FUZZ_CHECK(!entry.RollbackAvailable || rollbacks.count(it->second.front()), entry.Version);
    FUZZ_CHECK(entry.RollbackAvailable == !entry.DownFile.empty(), entry.Version);
  }
  std::size_t duplicates = 0;
  for (const auto& [version, names] : versions) duplicates += names.size() > 1 ? names.size() : 0;
  std::size_t seen_duplicates = 0;
  std::set<std::string> seen_misnamed;
  std::set<std::string> seen_malformed;
  for (const check::Finding& finding : scan.Findings) {
    switch (finding.Kind) {
      case check::FindingKind::kDuplicateVersion:
        ++seen_duplicates;
        FUZZ_CHECK(versions.count(finding.Number) &&
                       versions[finding.Number].size() == finding.With.size() + 1,
                   finding.Version);
        FUZZ_CHECK(layout.Key(finding.Version).Script == finding.Number + "_", finding.Version);
        break;
      case check::FindingKind::kMisnamed:
        seen_misnamed.insert(finding.Name);
        break;
      case check::FindingKind::kMalformed:
        seen_malformed.insert(finding.Name);
        FUZZ_CHECK(!finding.Detail.empty() && finding.Detail.back() != '.', finding.Detail);
        break;
      default:
        FUZZ_CHECK(false, finding.Name);
    }
    FUZZ_CHECK(finding.Path.rfind("m/", 0) == 0, finding.Path);
  }
  FUZZ_CHECK(seen_duplicates == duplicates, "duplicate-version for each file of a shared version");
  FUZZ_CHECK(seen_misnamed == misnamed, "misnamed");
  FUZZ_CHECK(seen_malformed == refused, "malformed exactly where dbmate refuses");
  return 0;
}
