#include "internal/platform/migrations/plan.h"

#include <algorithm>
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

std::string HexDigest(const host::Sha256Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (unsigned char byte : digest) {
    hex.push_back(kHex[byte >> 4]);
    hex.push_back(kHex[byte & 0x0f]);
  }
  return hex;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Reads every byte of the entry name of directory, whose path is path, into
// hasher. A failure is the host's own error, "open PATH: ..." or
// "read PATH: ...".
Error HashFile(host::Directory& directory, const std::string& name, const std::string& path,
               host::Sha256& hasher, char* buffer) {
  std::unique_ptr<host::ReadableFile> file;
  if (Error err = directory.OpenForRead(name, path, &file)) return err;
  for (;;) {
    std::size_t got = 0;
    if (Error err = file->Read(buffer, kReadBufferSize, &got)) return err;
    if (got == 0) return Error();
    hasher.Update(buffer, got);
  }
}

}  // namespace

namespace internal {

Error migrationFiles(host::FileSystem& fs, host::PathStyle style, const std::string& dir,
                     std::vector<std::string>* paths, std::unique_ptr<host::Directory>* directory) {
  paths->clear();
  std::vector<host::DirEntry> entries;
  if (Error err = fs.ListDirectory(dir, &entries, directory)) return err;
  for (const host::DirEntry& entry : entries) {
    if (entry.is_directory || !EndsWith(entry.name, kUpSuffix)) continue;
    paths->push_back(host::Join(style, dir, entry.name));
  }
  // std::string compares through char_traits<char>, which orders bytes as
  // unsigned char, and a prefix before a longer string.
  std::sort(paths->begin(), paths->end());
  return Error();
}

std::string sha256Hex(std::string_view bytes) {
  host::Sha256 hasher;
  hasher.Update(bytes.data(), bytes.size());
  return HexDigest(hasher.Finish());
}

}  // namespace internal

Error Plan(std::string_view dir, std::vector<PlanEntry>* plan) {
  return Plan(host::Native().fs, host::kNativeStyle, dir, plan);
}

Error Plan(host::FileSystem& fs, host::PathStyle style, std::string_view dir,
           std::vector<PlanEntry>* plan) {
  plan->clear();
  std::string normalised(text::TrimWhiteSpace(dir));
  if (normalised.empty()) normalised = kDefaultDir;

  std::vector<std::string> paths;
  std::unique_ptr<host::Directory> directory;
  if (Error err = internal::migrationFiles(fs, style, normalised, &paths, &directory)) {
    return Error::Wrap("read migrations directory " + normalised, std::move(err));
  }
  if (paths.empty()) return Error::New("no .up.sql migrations found in " + normalised);

  std::vector<PlanEntry> entries;
  entries.reserve(paths.size());
  // Not zero-filled: every byte is written by a read before it is hashed,
  // and clearing 128 KiB touched 32 fresh pages a run for nothing.
  auto buffer = std::make_unique_for_overwrite<char[]>(kReadBufferSize);
  host::Sha256 hasher;
  for (std::string& path : paths) {
    // Joining left the entry's name whole at the end of its path.
    const std::string name = host::Base(style, path);
    if (Error err = HashFile(*directory, name, path, hasher, buffer.get())) {
      return Error::Wrap("read migration " + path, std::move(err));
    }
    PlanEntry entry;
    entry.Version = name;
    if (EndsWith(entry.Version, kUpSuffix))
      entry.Version.resize(entry.Version.size() - kUpSuffix.size());
    const std::string down_name = entry.Version + std::string(kDownSuffix);
    std::string down = host::Join(style, normalised, down_name);
    entry.RollbackAvailable = directory->Exists(down_name, down);
    if (entry.RollbackAvailable) entry.DownFile = std::move(down);
    entry.Checksum = HexDigest(hasher.Finish());
    entry.UpFile = std::move(path);  // joining left it clean
    entries.push_back(std::move(entry));
  }
  *plan = std::move(entries);
  return Error();
}

}  // namespace migrations
