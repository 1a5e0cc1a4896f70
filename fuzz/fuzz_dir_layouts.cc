// The diesel and prisma layouts on random trees of migration directories,
// judged by a model of the runners' rules written here.
//
// The input is read as a little program that makes a tree under "m": files
// beside the directories, files in them (up.sql, down.sql, migration.sql,
// look-alikes and others), empty directories and directories where a
// script should be, with names over a small alphabet ("0", "1", "-", "_",
// "a", "A", ".") so that shared Diesel versions, hidden entries and names
// without "_" come up often. Checked, for each layout: the entries and the
// findings are exactly the model's (which directory is a migration, which
// is malformed, which file misnamed, which directories share a version and
// which of them stays); every entry's paths and checksum; the error when
// nothing is a migration; and that the directory compared with a baseline
// of itself, in any order, gives no finding.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "internal/check/compare.h"
#include "internal/layouts/layout.h"
#include "internal/platform/fakes/fake_host.h"
#include "internal/platform/fakes/memory_tree.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

  std::string Name() {
    static constexpr char kAlphabet[] = {'0', '1', '-', '_', 'a', 'A', '.', '2'};
    std::string s;
    const std::size_t length = 1 + Byte() % 5;
    for (std::size_t i = 0; i < length; ++i) s.push_back(kAlphabet[Byte() % sizeof kAlphabet]);
    return s;
  }

  std::string FileName() {
    static const char* const kNames[] = {"up.sql",   "down.sql", "migration.sql", "Up.sql",
                                         ".gitkeep", "x.sql",    "metadata.toml", "1_a.SQL"};
    const std::uint8_t pick = Byte() % 10;
    if (pick < 8) return kNames[pick];
    return Name();
  }

  std::string Contents() {
    static const char* const kContents[] = {"", "a", "b\r\n", "-- c"};
    return kContents[Byte() % 4];
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

struct Node {
  bool directory = false;
  std::string bytes;                     // a file's
  std::map<std::string, Node> children;  // a directory's
};

// Adds the path of names to root, a file at its end unless directory; false
// when a name on the way is a file, or the end is there already.
bool Add(Node* root, const std::vector<std::string>& names, bool directory, std::string bytes) {
  Node* at = root;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    auto it = at->children.find(names[i]);
    if (it != at->children.end()) {
      if (last || !it->second.directory) return false;
      at = &it->second;
      continue;
    }
    Node node;
    node.directory = !last || directory;
    if (last && !directory) node.bytes = std::move(bytes);
    at = &at->children.emplace(names[i], std::move(node)).first->second;
  }
  return true;
}

void Flatten(const Node& node, const std::string& path, std::map<std::string, std::string>* files) {
  if (!node.directory) {
    (*files)[path] = node.bytes;
    return;
  }
  if (node.children.empty()) (*files)[path + "/"] = "";
  for (const auto& [name, child] : node.children) Flatten(child, path + "/" + name, files);
}

bool SqlSuffix(std::string_view name) {
  if (name.size() <= 4) return false;
  std::string tail(name.substr(name.size() - 4));
  for (char& c : tail) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return tail == ".sql";
}

bool StartsWithDigit(std::string_view name) {
  return !name.empty() && name[0] >= '0' && name[0] <= '9';
}

std::string ModelDieselVersion(const std::string& name) {
  std::string version;
  for (const char c : name) {
    if (c == '_') break;
    if (c != '-') version.push_back(c);
  }
  return version;
}

// What a layout gives, as lines to compare with the model's.
struct Outcome {
  std::multiset<std::string> entries;   // "VERSION UP DOWN CHECKSUM"
  std::multiset<std::string> findings;  // "KIND SUBJECT PATH [with...]"
};

std::string EntryLine(const migrations::PlanEntry& entry) {
  return entry.Version + " " + entry.UpFile + " " + entry.DownFile + " " + entry.Checksum +
         (entry.RollbackAvailable ? " r" : "");
}

Outcome OutcomeOf(const layouts::Scan& scan) {
  Outcome outcome;
  for (const migrations::PlanEntry& entry : scan.Entries) outcome.entries.insert(EntryLine(entry));
  for (const check::Finding& finding : scan.Findings) {
    std::string line(check::KindName(finding.Kind));
    line += " " + (check::IsEntryKind(finding.Kind) ? finding.Name : finding.Version) + " " +
            finding.Path + " " + finding.Number;
    for (const std::string& other : finding.With) line += " " + other;
    outcome.findings.insert(line);
  }
  return outcome;
}

std::string Finding(std::string_view kind, const std::string& subject, const std::string& path) {
  return std::string(kind) + " " + subject + " " + path + " ";
}

Outcome DieselModel(const Node& root, fakes::MemoryTree& tree) {
  Outcome outcome;
  std::map<std::string, std::vector<migrations::PlanEntry>> by_version;
  for (const auto& [name, node] : root.children) {
    if (name[0] == '.') continue;
    const std::string path = "m/" + name;
    if (!node.directory) {
      if (name == "up.sql" || name == "down.sql" || (StartsWithDigit(name) && SqlSuffix(name))) {
        outcome.findings.insert(Finding("misnamed", name, path));
      }
      continue;
    }
    if (node.children.empty()) continue;
    auto up = node.children.find("up.sql");
    if (up == node.children.end()) {
      outcome.findings.insert(Finding("malformed", name, path));
      continue;
    }
    if (up->second.directory) {
      outcome.findings.insert(Finding("malformed", name + "/up.sql", path + "/up.sql"));
      continue;
    }
    if (up->second.bytes.empty()) {
      outcome.findings.insert(Finding("malformed", name + "/up.sql", path + "/up.sql"));
    }
    migrations::PlanEntry entry;
    entry.Version = name;
    entry.UpFile = path + "/up.sql";
    entry.Checksum = tree.Sha256(up->second.bytes);
    auto down = node.children.find("down.sql");
    if (down != node.children.end() && !down->second.directory) {
      entry.DownFile = path + "/down.sql";
      entry.RollbackAvailable = true;
    }
    by_version[ModelDieselVersion(name)].push_back(entry);
  }
  for (const auto& [version, group] : by_version) {
    outcome.entries.insert(EntryLine(group.front()));  // names come in order
    if (group.size() == 1) continue;
    for (const migrations::PlanEntry& entry : group) {
      std::string line = "duplicate-version " + entry.Version + " " + entry.UpFile + " " + version;
      for (const migrations::PlanEntry& other : group) {
        if (&other != &entry) line += " " + other.Version;
      }
      outcome.findings.insert(line);
    }
  }
  return outcome;
}

Outcome PrismaModel(const Node& root, fakes::MemoryTree& tree) {
  Outcome outcome;
  for (const auto& [name, node] : root.children) {
    const std::string path = "m/" + name;
    if (!node.directory) {
      if (name == "migration.sql" || (StartsWithDigit(name) && SqlSuffix(name))) {
        outcome.findings.insert(Finding("misnamed", name, path));
      }
      continue;
    }
    auto script = node.children.find("migration.sql");
    if (script == node.children.end() || script->second.directory) {
      outcome.findings.insert(Finding("malformed", name, path));
      continue;
    }
    migrations::PlanEntry entry;
    entry.Version = name;
    entry.UpFile = path + "/migration.sql";
    entry.Checksum = tree.Sha256(script->second.bytes);
    outcome.entries.insert(EntryLine(entry));
  }
  return outcome;
}

void Judge(const layouts::Layout& layout, const std::string& runner, const Node& root,
           const std::map<std::string, std::string>& files, bool reverse) {
  // The native SHA-256 is not part of a fuzz build.
  fakes::MemoryTree tree(files, &fakes::NewFakeSha256);
  const Outcome want = runner == "Diesel" ? DieselModel(root, tree) : PrismaModel(root, tree);
  layouts::Scan scan;
  const errors::Error err = layout.Read(tree, "m", &scan);
  if (want.entries.empty()) {
    const std::string expected =
        files.empty() ? "read migrations directory m: open m: no such file or directory"
                      : "no " + runner + " migrations found in m";
    FUZZ_CHECK(err && err.message() == expected, err ? err.message() : "no error");
    FUZZ_CHECK(scan.Entries.empty() && scan.Findings.empty(), runner);
    return;
  }
  FUZZ_CHECK(!err, err.message());
  const Outcome got = OutcomeOf(scan);
  FUZZ_CHECK(got.entries == want.entries,
             runner + " entries: " + (got.entries.empty() ? "" : *got.entries.begin()));
  FUZZ_CHECK(got.findings == want.findings,
             runner + " findings: " + (got.findings.empty() ? "" : *got.findings.begin()));

  check::Baseline baseline;
  baseline.MigrationsDir = "m";
  for (const migrations::PlanEntry& entry : scan.Entries) {
    baseline.Entries.push_back({entry.Version, entry.Checksum, entry.RollbackAvailable, 0});
  }
  if (reverse) std::reverse(baseline.Entries.begin(), baseline.Entries.end());
  std::vector<check::Finding> findings;
  const errors::Error compared = check::Compare(baseline, scan.Entries, "m", layout, &findings);
  FUZZ_CHECK(!compared, compared.message());
  FUZZ_CHECK(findings.empty(), runner + " against itself: " + findings.front().Version);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const bool reverse = (in.Byte() & 1) != 0;
  Node root;
  root.directory = true;
  std::size_t steps = 0;
  while (!in.empty() && steps++ < 40) {
    const std::uint8_t op = in.Byte() % 4;
    const std::string top = in.Name();
    if (top == "." || top == "..") continue;
    switch (op) {
      case 0:  // a file beside the directories
        Add(&root, {top + (in.Byte() % 2 == 0 ? ".sql" : "")}, false, in.Contents());
        break;
      case 1: {  // a file in a directory; no listing gives "." or ".."
        const std::string name = in.FileName();
        if (name.empty() || name == "." || name == "..") continue;
        Add(&root, {top, name}, false, in.Contents());
        break;
      }
      case 2:  // an empty directory
        Add(&root, {top}, true, "");
        break;
      default:  // a directory where a script should be
        Add(&root, {top, in.Byte() % 2 == 0 ? "up.sql" : "migration.sql", "x"}, false, "");
        break;
    }
  }
  std::map<std::string, std::string> files;
  if (!root.children.empty()) Flatten(root, "m", &files);
  Judge(layouts::Diesel(), "Diesel", root, files, reverse);
  Judge(layouts::Prisma(), "Prisma", root, files, reverse);
  return 0;
}
