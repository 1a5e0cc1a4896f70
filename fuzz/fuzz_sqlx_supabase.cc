// The sqlx and Supabase layouts on random directories, judged by models
// of the two runners' name rules written here apart from the layouts.
//
// The input is read as a little program: for each entry a byte for its
// kind (a file of UTF-8 text, a file that is not UTF-8, a directory), a
// name made of pieces that make versions, underscores, signs and
// near-misses come up often, and one of the suffixes the runners care
// about. Checked, for each layout: the entries are exactly one per version
// the model takes, each the first file of its version by name, with the
// version as the model reads it and its rollback where the model finds
// one; the layout's findings are exactly the model's (misnamed, malformed,
// orphan-rollback, duplicate-version with the other files of the version);
// every version's key agrees with the version; and a directory without a
// script fails with the layout's own words and nothing else.
#include <algorithm>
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

constexpr std::string_view kDir = "d";

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

struct Listed {
  std::string name;
  bool directory = false;
  bool utf8 = true;
};

// The entries of the directory, by name.
std::vector<Listed> Listing(Input& in) {
  static constexpr std::string_view kPieces[] = {
      "0",
      "1",
      "5",
      "9",
      "00",
      "_",
      "_",
      "-",
      "+",
      ".",
      "V",
      "a",
      "init",
      "up",
      "down",
      "9223372036854775807",
      "9223372036854775808",
      "20211001000000",
      "20211209000000",
  };
  static constexpr std::string_view kSuffixes[] = {
      ".sql", ".sql", ".up.sql", ".down.sql", ".SQL", ".sql.bak", "", "_init.sql", ".up.SQL",
  };
  std::map<std::string, Listed> by_name;
  for (int n = 0; n < 40 && !in.empty(); ++n) {
    const std::uint8_t kind = in.Byte() % 8;
    Listed entry;
    const std::size_t pieces = in.Byte() % 6;
    for (std::size_t i = 0; i < pieces; ++i) {
      entry.name += kPieces[in.Byte() % std::size(kPieces)];
    }
    entry.name += kSuffixes[in.Byte() % std::size(kSuffixes)];
    if (entry.name.empty() || entry.name == "." || entry.name == "..") continue;
    entry.directory = kind == 7;
    entry.utf8 = kind != 6;
    by_name.emplace(entry.name, entry);
  }
  std::vector<Listed> listing;
  for (auto& [name, entry] : by_name) listing.push_back(entry);
  return listing;
}

std::map<std::string, std::string> Files(const std::vector<Listed>& listing) {
  std::map<std::string, std::string> files;
  for (const Listed& entry : listing) {
    const std::string path = std::string(kDir) + "/" + entry.name;
    if (entry.directory) {
      files[path + "/1_x.sql"] = "select 1;";
    } else {
      files[path] = entry.utf8 ? "select 1;" : "select '\xff';";
    }
  }
  // A directory with nothing in it still lists.
  files[std::string(kDir) + "/"] = "";
  return files;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Rust's i64 parse: an optional sign, then one or more digits, the value
// in range. *value gets it.
bool ParseI64(std::string_view s, __int128* value) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  __int128 v = 0;
  const __int128 limit = (static_cast<__int128>(1) << 63);
  for (char c : s) {
    if (!IsDigit(c)) return false;
    v = v * 10 + (c - '0');
    if (v > limit) return false;
  }
  if (!negative && v == limit) return false;
  *value = negative ? -v : v;
  return true;
}

std::string Decimal(__int128 v) {
  if (v == 0) return "0";
  std::string out;
  const bool negative = v < 0;
  if (negative) v = -v;
  while (v > 0) {
    out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return negative ? "-" + out : out;
}

std::string Path(const std::string& name) { return std::string(kDir) + "/" + name; }

// What a layout gave, as comparable lines.
struct Outcome {
  std::multiset<std::string> entries;   // "VERSION UPFILE [DOWNFILE]"
  std::multiset<std::string> findings;  // "KIND SUBJECT PATH [with=...]"
  bool failed = false;
};

std::string FindingLine(const check::Finding& f) {
  std::string line = std::string(check::KindName(f.Kind)) + " " +
                     (check::IsEntryKind(f.Kind) ? f.Name : f.Version) + " " + f.Path;
  if (f.Kind == check::FindingKind::kDuplicateVersion) {
    std::vector<std::string> with = f.With;
    std::sort(with.begin(), with.end());
    line += " number=" + f.Number + " with=";
    for (const std::string& w : with) line += w + ",";
  }
  return line;
}

Outcome Run(const layouts::Layout& layout, const std::vector<Listed>& listing,
            const std::string& nothing) {
  fakes::MemoryTree tree(Files(listing), &fakes::NewFakeSha256);
  layouts::Scan scan;
  Outcome out;
  const errors::Error err = layout.Read(tree, kDir, &scan);
  if (err) {
    FUZZ_CHECK(err.message() == nothing, err.message());
    FUZZ_CHECK(scan.Entries.empty() && scan.Findings.empty(), err.message());
    out.failed = true;
    return out;
  }
  for (const migrations::PlanEntry& e : scan.Entries) {
    FUZZ_CHECK(e.Checksum.size() == 64, e.Version);
    FUZZ_CHECK(e.RollbackAvailable == !e.DownFile.empty(), e.Version);
    const check::RunKey key = layout.Key(e.Version);
    FUZZ_CHECK(!key.Unnumbered && !key.Repeatable, e.Version);
    if (layout.Numbered()) {
      FUZZ_CHECK(key.Number == e.Version, e.Version);
    } else {
      FUZZ_CHECK(key.Script == e.Version, e.Version);
    }
    out.entries.insert(e.Version + " " + e.UpFile + (e.RollbackAvailable ? " " + e.DownFile : ""));
  }
  for (const check::Finding& f : scan.Findings) out.findings.insert(FindingLine(f));
  return out;
}

// A group of files of one version, first by name first, as duplicate
// findings: the first under the version, the others under their names.
void Duplicates(const std::string& version, const std::vector<std::string>& names,
                std::multiset<std::string>* findings) {
  if (names.size() < 2) return;
  for (std::size_t k = 0; k < names.size(); ++k) {
    std::vector<std::string> with;
    for (std::size_t j = 0; j < names.size(); ++j) {
      if (j != k) with.push_back(j == 0 ? version : names[j]);
    }
    std::sort(with.begin(), with.end());
    std::string line = "duplicate-version " + (k == 0 ? version : names[k]) + " " + Path(names[k]) +
                       " number=" + version + " with=";
    for (const std::string& w : with) line += w + ",";
    findings->insert(line);
  }
}

Outcome SqlxModel(const std::vector<Listed>& listing) {
  Outcome out;
  std::map<__int128, std::vector<std::string>> forwards;  // by name within
  std::map<__int128, std::vector<std::string>> downs;
  std::map<std::string, bool> utf8;
  for (const Listed& e : listing) {
    if (e.directory) continue;
    utf8[e.name] = e.utf8;
    const std::size_t u = e.name.find('_');
    const bool sql_folded = EndsWith(Lower(e.name), ".sql");
    if (u == std::string::npos) {
      if (sql_folded && IsDigit(e.name[0]))
        out.findings.insert("misnamed " + e.name + " " + Path(e.name));
      continue;
    }
    const std::string prefix = e.name.substr(0, u);
    const std::string rest = e.name.substr(u + 1);
    __int128 value = 0;
    const bool integer = ParseI64(prefix, &value);
    if (!EndsWith(rest, ".sql")) {
      if (sql_folded && integer) out.findings.insert("misnamed " + e.name + " " + Path(e.name));
      continue;
    }
    if (!integer || value < 0) {
      out.findings.insert("malformed " + e.name + " " + Path(e.name));
      continue;
    }
    (EndsWith(rest, ".down.sql") ? downs : forwards)[value].push_back(e.name);
  }
  if (forwards.empty()) {
    out.failed = true;
    out.findings.clear();
    return out;
  }
  for (const auto& [value, names] : forwards) {
    const std::string version = Decimal(value);
    const auto down = downs.find(value);
    out.entries.insert(version + " " + Path(names[0]) +
                       (down != downs.end() ? " " + Path(down->second[0]) : ""));
    if (!utf8[names[0]]) out.findings.insert("malformed " + names[0] + " " + Path(names[0]));
    Duplicates(version, names, &out.findings);
  }
  for (const auto& [value, names] : downs) {
    if (forwards.count(value) != 0) continue;
    for (const std::string& name : names) {
      out.findings.insert("orphan-rollback " + name + " " + Path(name));
    }
  }
  return out;
}

Outcome SupabaseModel(const std::vector<Listed>& listing) {
  Outcome out;
  std::map<std::string, std::vector<std::string>> versions;
  for (std::size_t i = 0; i < listing.size(); ++i) {
    const Listed& e = listing[i];
    if (e.directory) continue;
    std::size_t digits = 0;
    while (digits < e.name.size() && IsDigit(e.name[digits])) ++digits;
    const bool matches = digits > 0 && digits < e.name.size() && e.name[digits] == '_' &&
                         e.name.size() >= digits + 5 && EndsWith(e.name, ".sql");
    // The first entry of the listing, when it holds 14 digits and
    // "_init.sql" dated before 2021-12-09 at its first such place.
    bool old_init = false;
    if (i == 0) {
      for (std::size_t at = 0; at + 14 + 9 <= e.name.size(); ++at) {
        const std::string_view stamp = std::string_view(e.name).substr(at, 14);
        if (std::all_of(stamp.begin(), stamp.end(), IsDigit) &&
            e.name.compare(at + 14, 9, "_init.sql") == 0) {
          old_init = stamp < std::string_view("20211209000000");
          break;
        }
      }
    }
    if (matches && !old_init) {
      versions[e.name.substr(0, digits)].push_back(e.name);
    } else if (old_init || EndsWith(Lower(e.name), ".sql") || IsDigit(e.name[0])) {
      out.findings.insert("misnamed " + e.name + " " + Path(e.name));
    }
  }
  if (versions.empty()) {
    out.failed = true;
    out.findings.clear();
    return out;
  }
  for (const auto& [version, names] : versions) {
    out.entries.insert(version + " " + Path(names[0]));
    Duplicates(version, names, &out.findings);
  }
  return out;
}

void Compare(const Outcome& got, const Outcome& want, const char* layout) {
  FUZZ_CHECK(got.failed == want.failed, layout);
  FUZZ_CHECK(got.entries == want.entries,
             std::string(layout) + ": " +
                 (got.entries.empty() ? std::string("no entries") : *got.entries.begin()));
  std::string diff;
  for (const std::string& line : got.findings) {
    if (want.findings.count(line) == 0) diff += "+" + line + "\n";
  }
  for (const std::string& line : want.findings) {
    if (got.findings.count(line) == 0) diff += "-" + line + "\n";
  }
  FUZZ_CHECK(got.findings == want.findings, std::string(layout) + "\n" + diff);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::vector<Listed> listing = Listing(in);
  Compare(Run(layouts::Sqlx(), listing, "no sqlx migrations found in d"), SqlxModel(listing),
          "sqlx");
  Compare(Run(layouts::Supabase(), listing, "no Supabase migrations found in d"),
          SupabaseModel(listing), "supabase");
  return 0;
}
