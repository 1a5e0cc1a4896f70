// The sqlx layout: one flat directory of VERSION_DESCRIPTION.sql scripts,
// or of reversible pairs VERSION_DESCRIPTION.up.sql and
// VERSION_DESCRIPTION.down.sql. VERSION is the 64-bit integer before the
// first "_", and it is all the runner records of a migration: the
// description may change freely, and 5_a.sql and 0005_b.sql are one
// version. A version is therefore that integer in decimal, so that a
// renamed description or zero padding still matches its baseline. When
// several forward scripts share one integer, the first by file name is its
// script; each of them is reported duplicate-version, the others under
// their whole file names (which keep the number).
//
// The runner skips, without a word, a file with no "_" or whose name after
// the first "_" does not end in ".sql" (reported misnamed when it still
// looks like a script: digits first and ".sql" in another case, or no
// "_"); it refuses the whole directory over a file that has both but no
// integer before the "_", or that is not UTF-8 (malformed). A version
// below zero parses, but the runner's documentation rules it out, and it
// is malformed too. Directories in it are ignored. The rollback of a
// forward script is the first *_*.down.sql by name of its integer.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "internal/layouts/layout.h"
#include "internal/platform/host/path.h"
#include "internal/platform/text/quote.h"
#include "internal/platform/text/utf8.h"

namespace layouts {

namespace {

constexpr std::string_view kSuffix = ".sql";
constexpr std::string_view kDownSuffix = ".down.sql";
// The magnitude of the largest 64-bit integer, and of the smallest.
constexpr std::string_view kMaxMagnitude = "9223372036854775807";
constexpr std::string_view kMinMagnitude = "9223372036854775808";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool EndsWithFolded(std::string_view s, std::string_view lower_suffix) {
  if (s.size() < lower_suffix.size()) return false;
  s = s.substr(s.size() - lower_suffix.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_suffix[i]) return false;
  }
  return true;
}

// How the runner reads the text before the first "_": as a signed 64-bit
// integer, an optional sign and at least one digit, leading zeros allowed.
enum class Parsed { kInteger, kNegative, kNone };

// *number gets the digits without leading zeros ("0" for zero).
Parsed ParseVersion(std::string_view text, std::string* number) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit)) return Parsed::kNone;
  const std::size_t first = std::min(text.find_first_not_of('0'), text.size() - 1);
  const std::string_view digits = text.substr(first);
  const std::string_view limit = negative ? kMinMagnitude : kMaxMagnitude;
  if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit)) {
    return Parsed::kNone;
  }
  *number = std::string(digits);
  return negative && digits != "0" ? Parsed::kNegative : Parsed::kInteger;
}

// Whether bytes is UTF-8 throughout, as the runner reads a script.
bool IsUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t length = text::DecodeUtf8(bytes.substr(i), &cp);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// A name the runner skips that was still meant as a script: one that
// starts with a digit and ends in ".sql" in any case but has no "_"
// ("0001.sql", "0001-init.sql"), or one with an integer before its first
// "_" that ends in ".sql" in another case ("0001_init.SQL").
bool LooksMisnamed(std::string_view name, std::size_t underscore) {
  if (!EndsWithFolded(name, kSuffix)) return false;
  if (underscore == std::string_view::npos) return !name.empty() && IsDigit(name[0]);
  std::string number;
  return ParseVersion(name.substr(0, underscore), &number) != Parsed::kNone;
}

// Numbers as ParseVersion gives them, in the order of their values.
bool NumberBefore(std::string_view a, std::string_view b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// A script of the listing by its number: in the order of the numbers,
// then of the listing (by name).
struct ByNumber {
  std::string number;
  std::size_t listed = 0;
  bool operator<(const ByNumber& other) const {
    if (number != other.number) return NumberBefore(number, other.number);
    return listed < other.listed;
  }
};

check::Finding EntryFinding(check::FindingKind kind, const std::string& name,
                            const std::string& path, std::string detail = std::string()) {
  check::Finding finding;
  finding.Kind = kind;
  finding.Name = name;
  finding.Path = path;
  finding.Detail = std::move(detail);
  return finding;
}

class SqlxLayout final : public Layout {
 public:
  std::string_view Name() const override { return "sqlx"; }
  std::string_view DefaultDir() const override { return "migrations"; }
  bool HasRollbacks() const override { return true; }
  // The runner's checksum is SHA-384 of the exact bytes.
  bool CountsLineEndings() const override { return true; }

  // A version is an integer ("5") or a file name that starts with one
  // ("0005_b.sql"); its number is that integer. A file name comes after
  // the integer itself, the script that holds the number.
  check::RunKey Key(std::string_view version) const override {
    check::RunKey key;
    const std::size_t underscore = version.find('_');
    if (ParseVersion(version.substr(0, underscore), &key.Number) != Parsed::kInteger) {
      key.Number.clear();
      key.Unnumbered = true;
      key.Script = std::string(version);
    } else if (underscore == std::string_view::npos) {
      key.Script = std::string(version);
    } else {
      key.Script.reserve(key.Number.size() + 1 + version.size());
      key.Script.append(key.Number).append("_").append(version);
    }
    return key;
  }
  bool Numbered() const override { return true; }

  errors::Error Read(Tree& tree, std::string_view dir, Scan* scan) const override {
    *scan = Scan();
    const std::string planned = PlannedDir(dir, DefaultDir());
    std::vector<TreeEntry> listed;
    if (errors::Error err = ListDirectory(tree, planned, &listed)) return err;

    // The forward and the rollback scripts, by number and then by name.
    std::vector<ByNumber> forwards;
    std::vector<ByNumber> downs;
    for (std::size_t i = 0; i < listed.size(); ++i) {
      const TreeEntry& entry = listed[i];
      if (entry.Type == host::EntryType::kDirectory) continue;
      const std::string& name = entry.Name;
      const std::size_t underscore = name.find('_');
      const std::string_view rest = underscore == std::string::npos
                                        ? std::string_view()
                                        : std::string_view(name).substr(underscore + 1);
      if (underscore == std::string::npos || !EndsWith(rest, kSuffix)) {
        if (LooksMisnamed(name, underscore)) {
          scan->Findings.push_back(EntryFinding(check::FindingKind::kMisnamed, name,
                                                host::Join(tree.Style(), planned, name)));
        }
        continue;
      }
      std::string number;
      const std::string_view prefix = std::string_view(name).substr(0, underscore);
      const Parsed parsed = ParseVersion(prefix, &number);
      if (parsed == Parsed::kNone) {
        scan->Findings.push_back(EntryFinding(
            check::FindingKind::kMalformed, name, host::Join(tree.Style(), planned, name),
            text::Quote(prefix) + " before the first \"_\" is no 64-bit integer, so sqlx "
                                  "refuses the directory"));
        continue;
      }
      if (parsed == Parsed::kNegative) {
        scan->Findings.push_back(EntryFinding(
            check::FindingKind::kMalformed, name, host::Join(tree.Style(), planned, name),
            "its version is below zero, and sqlx takes versions above it"));
        continue;
      }
      (EndsWith(rest, kDownSuffix) ? downs : forwards).push_back({std::move(number), i});
    }
    if (forwards.empty()) {
      *scan = Scan();
      return errors::Error::New("no sqlx migrations found in " + planned);
    }
    std::sort(forwards.begin(), forwards.end());
    std::sort(downs.begin(), downs.end());

    // The first script of a number by name is its entry; with others of
    // that number, each of them is a duplicate.
    scan->Entries.reserve(forwards.size());
    for (std::size_t begin = 0, end = 0; begin < forwards.size(); begin = end) {
      end = begin + 1;
      while (end < forwards.size() && forwards[end].number == forwards[begin].number) ++end;
      const std::string& name = listed[forwards[begin].listed].Name;
      migrations::PlanEntry plan;
      plan.UpFile = host::Join(tree.Style(), planned, name);
      std::string bytes;
      if (errors::Error err = tree.Read(plan.UpFile, &bytes)) {
        *scan = Scan();
        return errors::Error::Wrap("read migration " + plan.UpFile, std::move(err));
      }
      plan.Checksum = tree.Sha256(bytes);
      if (!IsUtf8(bytes)) {
        scan->Findings.push_back(EntryFinding(check::FindingKind::kMalformed, name, plan.UpFile,
                                              "sqlx reads a script as UTF-8 text, and this "
                                              "one is not"));
      }
      plan.Version = forwards[begin].number;
      const auto down = std::lower_bound(downs.begin(), downs.end(), ByNumber{plan.Version, 0});
      if (down != downs.end() && down->number == plan.Version) {
        plan.DownFile = host::Join(tree.Style(), planned, listed[down->listed].Name);
        plan.RollbackAvailable = true;
      }
      for (std::size_t k = begin; end - begin > 1 && k < end; ++k) {
        check::Finding finding;
        finding.Kind = check::FindingKind::kDuplicateVersion;
        finding.Version = k == begin ? plan.Version : listed[forwards[k].listed].Name;
        finding.Number = plan.Version;
        for (std::size_t j = begin; j < end; ++j) {
          if (j != k)
            finding.With.push_back(j == begin ? plan.Version : listed[forwards[j].listed].Name);
        }
        finding.Path = k == begin
                           ? plan.UpFile
                           : host::Join(tree.Style(), planned, listed[forwards[k].listed].Name);
        scan->Findings.push_back(std::move(finding));
      }
      scan->Entries.push_back(std::move(plan));
    }
    for (const ByNumber& down : downs) {
      if (std::binary_search(forwards.begin(), forwards.end(), ByNumber{down.number, 0},
                             [](const ByNumber& a, const ByNumber& b) {
                               return NumberBefore(a.number, b.number);
                             })) {
        continue;
      }
      const std::string& name = listed[down.listed].Name;
      scan->Findings.push_back(EntryFinding(check::FindingKind::kOrphanRollback, name,
                                            host::Join(tree.Style(), planned, name)));
    }
    return errors::Error();
  }

  // A version only the baseline holds keeps no description: an integer's
  // script is named VERSION_*.sql, its rollback VERSION_*.down.sql.
  std::string PathOf(host::PathStyle style, std::string_view dir, std::string_view version,
                     bool rollback) const override {
    const std::size_t underscore = version.find('_');
    std::string name;
    if (underscore == std::string_view::npos) {
      name = std::string(version) + "_*" + std::string(rollback ? kDownSuffix : kSuffix);
    } else if (rollback) {
      name = std::string(version.substr(0, underscore)) + "_*" + std::string(kDownSuffix);
    } else {
      name = std::string(version);
    }
    return host::Join(style, PlannedDir(dir, DefaultDir()), name);
  }
};

}  // namespace

const Layout& Sqlx() {
  static const SqlxLayout layout;
  return layout;
}

}  // namespace layouts
