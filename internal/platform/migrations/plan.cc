#include "internal/platform/migrations/plan.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "internal/platform/host/sha256.h"
#include "internal/platform/text/trim.h"

namespace migrations {

namespace {

constexpr std::string_view kUpSuffix = ".up.sql";
constexpr std::string_view kDownSuffix = ".down.sql";
constexpr std::string_view kDefaultDir = "migrations";

// Scripts are hashed through a buffer of this size rather than read whole,
// so memory stays flat however large a script is (data seeds reach
// gigabytes).
constexpr std::size_t kReadBufferSize = 128 * 1024;

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Reads every byte of the entry name of directory, whose path is path and
// which the listing gave as type, into hasher. A failure is the host's own
// error, "open PATH: ..." or "read PATH: ...".
Error HashFile(host::Directory& directory, const std::string& name, const std::string& path,
               host::EntryType type, host::Sha256& hasher, char* buffer) {
  return directory.ReadAll(
      name, path, type, buffer, kReadBufferSize,
      [&hasher](const char* data, std::size_t size) { hasher.Update(data, size); });
}

// The first eight bytes of s as a big-endian number, zeros standing in for
// bytes past its end. Where two such numbers differ they order the strings
// as their bytes do (a zero is the least byte, and the string that ran out
// is a prefix of the other); where they are equal the strings must be
// compared whole.
std::uint64_t LeadingBytes(std::string_view s) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    key <<= 8;
    if (i < s.size()) key |= static_cast<unsigned char>(s[i]);
  }
  return key;
}

// The forward scripts of one directory: their names packed into one
// buffer, each followed by one byte, the type the listing gave it, put in
// plan order once all are in, and how to form their paths.
class ScriptNames {
 public:
  ScriptNames(host::PathStyle style, std::string dir)
      : style_(style), dir_(std::move(dir)), prefix_(host::JoinPrefix(style, dir_)) {}

  void Add(std::string_view name, host::EntryType type) {
    if (!host::JoinsByAppending(style_, name)) appending_ = false;
    bytes_.append(name);
    ends_.push_back(bytes_.size());
    bytes_.push_back(static_cast<char>(type));
  }

  // Puts the names in plan order: by path, as unsigned bytes. Paths that
  // all start with the same prefix are in the order of their names, which
  // saves forming them; a name that cleaning would change (a Windows name
  // holding a colon) needs them. Nothing is added afterwards.
  void Sort() {
    names_.reserve(ends_.size());
    std::size_t start = 0;
    for (std::size_t end : ends_) {
      names_.push_back(std::string_view(bytes_).substr(start, end - start));
      start = end + 1;
    }
    // std::string_view compares through char_traits<char>, which orders
    // bytes as unsigned char, and a prefix before a longer string.
    if (appending_) {
      // Most comparisons are settled by the first eight bytes, compared as
      // one number.
      std::vector<std::pair<std::uint64_t, std::string_view>> keyed;
      keyed.reserve(names_.size());
      for (std::string_view name : names_) keyed.emplace_back(LeadingBytes(name), name);
      std::sort(keyed.begin(), keyed.end());
      for (std::size_t i = 0; i < keyed.size(); ++i) names_[i] = keyed[i].second;
      return;
    }
    std::vector<std::pair<std::string, std::string_view>> keyed;
    keyed.reserve(names_.size());
    for (std::string_view name : names_) keyed.emplace_back(Path(name), name);
    std::sort(keyed.begin(), keyed.end());
    for (std::size_t i = 0; i < keyed.size(); ++i) names_[i] = keyed[i].second;
  }

  std::size_t size() const { return ends_.size(); }
  std::string_view operator[](std::size_t i) const { return names_[i]; }
  // The type the listing gave the i-th name: the byte after it.
  host::EntryType Type(std::size_t i) const {
    return static_cast<host::EntryType>(*(names_[i].data() + names_[i].size()));
  }

  // Join(style, dir, name) for a name of this directory, and the same for
  // name followed by suffix.
  std::string Path(std::string_view name, std::string_view suffix = {}) const {
    if (appending_) {
      std::string path;
      path.reserve(prefix_.size() + name.size() + suffix.size());
      path.append(prefix_).append(name).append(suffix);
      return path;
    }
    std::string joined(name);
    joined.append(suffix);
    return host::Join(style_, dir_, joined);
  }

 private:
  host::PathStyle style_;
  std::string dir_;
  std::string prefix_;
  bool appending_ = true;  // every name added joins by appending
  std::string bytes_;
  std::vector<std::size_t> ends_;
  std::vector<std::string_view> names_;
};

}  // namespace

Error Plan(host::Host& host, std::string_view dir, std::vector<PlanEntry>* plan,
           std::vector<OtherEntry>* others) {
  plan->clear();
  if (others != nullptr) others->clear();
  std::string normalised(text::TrimWhiteSpace(dir));
  if (normalised.empty()) normalised = kDefaultDir;

  ScriptNames names(host.style, normalised);
  std::unique_ptr<host::Directory> directory;
  Error listed = host.fs.VisitDirectory(
      normalised,
      [&names, others](const host::ListedEntry& entry) {
        const bool is_directory = entry.type == host::EntryType::kDirectory;
        if (!is_directory && EndsWith(entry.name, kUpSuffix)) {
          names.Add(entry.name, entry.type);
        } else if (others != nullptr) {
          others->push_back({std::string(entry.name), is_directory});
        }
      },
      &directory);
  if (listed && others != nullptr) others->clear();
  if (listed) return Error::Wrap("read migrations directory " + normalised, std::move(listed));
  if (names.size() == 0) {
    if (others != nullptr) others->clear();
    return Error::New("no .up.sql migrations found in " + normalised);
  }
  names.Sort();

  std::vector<PlanEntry> entries;
  entries.reserve(names.size());
  // Not zero-filled: every byte is written by a read before it is hashed,
  // and clearing 128 KiB touched 32 fresh pages a run for nothing.
  auto buffer = std::make_unique_for_overwrite<char[]>(kReadBufferSize);
  std::unique_ptr<host::Sha256> hasher = host.new_sha256();
  // The entries' own names, for the host, in buffers that every script
  // reuses.
  std::string name;
  std::string down_name;
  for (std::size_t i = 0; i < names.size(); ++i) {
    name.assign(names[i]);
    PlanEntry& entry = entries.emplace_back();
    entry.UpFile = names.Path(name);
    if (Error err =
            HashFile(*directory, name, entry.UpFile, names.Type(i), *hasher, buffer.get())) {
      if (others != nullptr) others->clear();
      return Error::Wrap("read migration " + entry.UpFile, std::move(err));
    }
    std::string_view version = std::string_view(name).substr(0, name.size() - kUpSuffix.size());
    entry.Version = version;
    down_name.assign(version).append(kDownSuffix);
    std::string down = names.Path(down_name);
    entry.RollbackAvailable = directory->Exists(down_name, down);
    if (entry.RollbackAvailable) entry.DownFile = std::move(down);
    entry.Checksum = host::HexDigest(hasher->Finish());
  }
  *plan = std::move(entries);
  return Error();
}

}  // namespace migrations
