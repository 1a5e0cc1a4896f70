// Every layout's reading of a directory (names, annotations, journals,
// sums) on any tree. The input's first byte chooses the layout; the rest is
// files, each a path and its bytes separated by a byte 0x00 and ended by
// another (a path ending in "/" is an empty directory), all under "m/".
// A read that succeeds must give entries whose files are in the tree,
// versions a baseline can hold, and keys that order
// them strictly; and the directory compared with its own baseline must be
// unchanged: no finding of the comparison's kinds.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "internal/check/baseline.h"
#include "internal/check/compare.h"
#include "internal/layouts/layout.h"
#include "internal/platform/fakes/fake_host.h"
#include "internal/platform/fakes/memory_tree.h"
#include "internal/platform/text/utf8.h"

namespace {

using check::FindingKind;

bool Comparison(FindingKind kind) {
  switch (kind) {
    case FindingKind::kChanged:
    case FindingKind::kRemoved:
    case FindingKind::kInserted:
    case FindingKind::kAdded:
    case FindingKind::kRollbackRemoved:
    case FindingKind::kRollbackAdded:
    case FindingKind::kRepeatableChanged:
    case FindingKind::kLineEndings:
      return true;
    default:
      return false;
  }
}

// Whether path is one a listing can give: no empty element (but a last
// one, for a directory), no "." or "..".
bool Listable(std::string_view path) {
  if (path.empty()) return false;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view element = path.substr(start, end - start);
    if (element.empty() || element == "." || element == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<const layouts::Layout*>& all = layouts::AllLayouts();
  const layouts::Layout& layout = *all[data[0] % all.size()];
  std::string_view rest = fuzz::AsText(data + 1, size - 1);
  std::map<std::string, std::string> files;
  while (!rest.empty() && files.size() < 64) {
    const std::size_t path_end = rest.find('\0');
    if (path_end == std::string_view::npos) break;
    const std::string_view path = rest.substr(0, path_end);
    rest.remove_prefix(path_end + 1);
    std::size_t bytes_end = rest.find('\0');
    if (bytes_end == std::string_view::npos) bytes_end = rest.size();
    if (Listable(path)) files["m/" + std::string(path)] = std::string(rest.substr(0, bytes_end));
    rest.remove_prefix(bytes_end == rest.size() ? bytes_end : bytes_end + 1);
  }
  if (files.empty()) return 0;
  fakes::MemoryTree tree(files, &fakes::NewFakeSha256);
  layouts::Scan scan;
  if (layout.Read(tree, "m", &scan)) return 0;
  FUZZ_CHECK(!scan.Entries.empty(), layout.Name());

  check::Baseline baseline;
  baseline.MigrationsDir = "m";
  std::set<std::string> versions;
  for (const migrations::PlanEntry& entry : scan.Entries) {
    FUZZ_CHECK(files.count(entry.UpFile) == 1, entry.UpFile);
    FUZZ_CHECK(!entry.RollbackAvailable || files.count(entry.DownFile) == 1, entry.DownFile);
    FUZZ_CHECK(entry.Checksum.size() == 64, entry.Checksum);
    const std::string version = text::ReplaceInvalidUtf8(entry.Version);
    // Two names that differ only in invalid bytes: the comparison refuses
    // them as ambiguous.
    if (!versions.insert(version).second) return 0;
    const check::RunKey key = layout.Key(version);
    FUZZ_CHECK(!check::RunsBefore(key, key), version);
    baseline.Entries.push_back({version, entry.Checksum, entry.RollbackAvailable, 1});
  }
  for (const check::Finding& finding : scan.Findings) {
    FUZZ_CHECK(!finding.Path.empty(), check::KindName(finding.Kind));
    FUZZ_CHECK(check::IsEntryKind(finding.Kind) ? !finding.Name.empty() : true,
               check::KindName(finding.Kind));
  }
  // Keys order distinct versions strictly: one of two runs first.
  for (auto a = versions.begin(); a != versions.end(); ++a) {
    auto b = a;
    if (++b == versions.end()) break;
    const check::RunKey ka = layout.Key(*a);
    const check::RunKey kb = layout.Key(*b);
    FUZZ_CHECK(check::RunsBefore(ka, kb) != check::RunsBefore(kb, ka) || ka.Script == kb.Script,
               *a + " / " + *b);
  }
  std::vector<check::Finding> findings;
  if (check::Compare(baseline, scan.Entries, "m", layout, &findings)) return 0;
  for (const check::Finding& finding : findings) {
    FUZZ_CHECK(!Comparison(finding.Kind), std::string(check::KindName(finding.Kind)) + " " +
                                              finding.Version);
  }
  return 0;
}
