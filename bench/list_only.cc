// The floor for the start-up and large-directory measurements: the work of
// a text-format run written as plainly as it can be, straight on the
// system calls, with the same library for the digest and the same link
// (a static PIE in the benchmark's build). It lists one directory, keeps
// the names ending in .up.sql that are not directories, sorts them, and for
// each opens the script relative to the listed directory, makes sure it is
// a regular file (one the listing calls so is opened as itself and read at
// offsets, which a FIFO refuses; any other is asked with fstat), reads it
// to its end through one buffer, hashes it, asks
// for the status of its rollback script and writes one line; the three
// lines of the report's head come first. No quoting, no error messages, no
// options: what migration-plan costs beyond this is what its own structure
// costs.
//
// Usage: migration_plan_floor DIR
#define OPENSSL_SUPPRESS_DEPRECATED  // the digest calls migration-plan uses

#include <dirent.h>
#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kUp = ".up.sql";
constexpr std::size_t kBufferSize = 128 * 1024;

bool Line(const std::string& line) {
  return ::write(STDOUT_FILENO, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string dir = argv[1];
  DIR* stream = ::opendir(dir.c_str());
  if (stream == nullptr) return 1;
  // Each name with whether the listing called it a regular file.
  std::vector<std::pair<std::string, bool>> names;
  while (const dirent* entry = ::readdir(stream)) {
    std::string_view name = entry->d_name;
    if (entry->d_type != DT_DIR && name.size() >= kUp.size() &&
        name.substr(name.size() - kUp.size()) == kUp) {
      names.emplace_back(name, entry->d_type == DT_REG);
    }
  }
  if (names.empty()) return 1;
  std::sort(names.begin(), names.end());

  std::vector<std::string> lines;
  lines.reserve(names.size());
  bool ready = true;
  auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
  std::string prefix = dir + "/";
  for (const auto& [name, regular] : names) {
    std::string path = prefix + name;
    int fd = ::openat(::dirfd(stream), name.c_str(),
                      O_RDONLY | O_CLOEXEC | O_NONBLOCK | (regular ? O_NOFOLLOW : 0));
    if (fd < 0) return 1;
    struct stat file_status;
    if (!regular && (::fstat(fd, &file_status) != 0 || !S_ISREG(file_status.st_mode))) return 1;
    SHA256_CTX ctx;
    SHA256_Init(&ctx);
    for (off_t offset = 0;;) {
      ssize_t n = ::pread(fd, buffer.get(), kBufferSize, offset);
      if (n < 0) return 1;
      if (n == 0) break;
      offset += n;
      SHA256_Update(&ctx, buffer.get(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256_Final(digest, &ctx);

    std::string version = name.substr(0, name.size() - kUp.size());
    std::string down = prefix + version + ".down.sql";
    struct stat status;
    bool rollback = ::fstatat(::dirfd(stream), (version + ".down.sql").c_str(), &status, 0) == 0;
    ready = ready && rollback;

    std::string line = "- " + version + " checksum=";
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned char byte : digest) {
      line.push_back(kHex[byte >> 4]);
      line.push_back(kHex[byte & 0x0f]);
    }
    line += " up=" + path + " rollback=" + (rollback ? down : std::string("missing")) + "\n";
    lines.push_back(std::move(line));
  }

  if (!Line("Migration directory: " + dir + "\n") ||
      !Line("Migration count: " + std::to_string(names.size()) + "\n") ||
      !Line(std::string("Rollback ready: ") + (ready ? "true" : "false") + "\n")) {
    return 1;
  }
  for (const std::string& line : lines) {
    if (!Line(line)) return 1;
  }
  ::closedir(stream);
  return 0;
}
