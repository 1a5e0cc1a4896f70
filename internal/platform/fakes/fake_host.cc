/*
 * Implements the in-memory host doubles. FakeFileSystem keeps what a test set up in sorted maps
 * and a set. VisitDirectory lists a directory and hands back a FakeDirectory, whose calls come
 * back to the file system; it checks that the name ends the path, applies any set failure and
 * reads the file through OpenFile and a FakeFile in chunks. Each listing, open and query is
 * recorded in order. FakeProcessRunner answers runs from its table, and FakeInput and FakeStream
 * hand out and take bytes within the limits and failures a test sets.
 */
#include "internal/platform/fakes/fake_host.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace fakes {

namespace {

class FakeFile final : public host::ReadableFile {
 public:
  FakeFile(std::string contents, std::size_t chunk, errors::Error failure, std::size_t fail_after)
      : contents_(std::move(contents)),
        chunk_(chunk),
        failure_(std::move(failure)),
        fail_after_(fail_after) {}

  errors::Error Read(char* buffer, std::size_t capacity, std::size_t* got) override {
    *got = 0;
    std::size_t limit = contents_.size();
    // Example: contents "abcdef", fail_after_ 4, no chunk: the first read gives "abcd", and every
    // later read fails. With fail_after_ past the end, reads run out first and then keep returning
    // 0 bytes, never the failure.
    if (failure_ && offset_ >= fail_after_) return failure_;
    if (failure_) limit = std::min(limit, fail_after_);
    std::size_t n = std::min(capacity, limit - offset_);
    if (chunk_ != 0) n = std::min(n, chunk_);
    // At the end n is 0, and a read of 0 bytes is how callers learn the file is done.
    std::memcpy(buffer, contents_.data() + offset_, n);
    offset_ += n;
    *got = n;
    return errors::Error();
  }

 private:
  std::string contents_;
  std::size_t chunk_;
  errors::Error failure_;
  std::size_t fail_after_;
  std::size_t offset_ = 0;
};

// Whether name is the last element of path.
bool NamesEntry(const std::string& path, const std::string& name) {
  // Example: "db/m/1.sql" names "1.sql" but not "sql", since the byte before is '.'. Both
  // separators count, so paths of either style work.
  if (path.size() < name.size() || path.compare(path.size() - name.size(), name.size(), name) != 0)
    return false;
  if (path.size() == name.size()) return true;
  const char before = path[path.size() - name.size() - 1];
  return before == '/' || before == '\\';
}

// The type a listing gives entry.
host::EntryType ListedType(const DirEntry& entry) {
  return entry.is_directory ? host::EntryType::kDirectory : entry.listed_as;
}

std::string FakeExecutablePath() { return "C:\\tools\\migration-plan.exe"; }

class FakeSha256 final : public host::Sha256 {
 public:
  // Each byte moves both running hashes in order, and length_ adds the count, so the state depends
  // only on the bytes, not on how Update calls split them.
  void Update(const void* data, std::size_t size) override {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      fnv_ = (fnv_ ^ bytes[i]) * 0x100000001b3ULL;
      mix_ = (mix_ + bytes[i] + 1) * 0x9e3779b97f4a7c15ULL;
      mix_ ^= mix_ >> 29;
    }
    length_ += size;
  }

  host::Sha256Digest Finish() override {
    host::Sha256Digest digest{};
    // Byte i of the digest is byte i % 8 of words[i / 8], low byte first; byte 9 is the second
    // lowest byte of fnv_. The object is then reset for a new digest.
    const std::uint64_t words[4] = {length_, fnv_, mix_, fnv_ ^ mix_ ^ length_};
    for (std::size_t i = 0; i < digest.size(); ++i) {
      digest[i] = static_cast<unsigned char>(words[i / 8] >> (8 * (i % 8)));
    }
    *this = FakeSha256();
    return digest;
  }

  host::Sha256Digest Sum() const override {
    // Finishing a copy leaves this object as it was, so Update may go on after Sum.
    FakeSha256 copy = *this;
    return copy.Finish();
  }

 private:
  std::uint64_t length_ = 0;
  std::uint64_t fnv_ = 0xcbf29ce484222325ULL;
  std::uint64_t mix_ = 0;
};

// Appends s with its length in front, so that no two sequences of texts
// run together into the same snapshot.
void AppendField(std::string* out, std::string_view s) {
  // Example: "a","bc" gives "1:a2:bc" and "ab","c" gives "2:ab1:c", where plain joining gives
  // "abc" both times.
  out->append(std::to_string(s.size())).push_back(':');
  out->append(s);
}

}  // namespace

// Holds a reference, so the file system must outlive it; each call is forwarded so that checks and
// records stay in the file system.
class FakeFileSystem::FakeDirectory final : public host::Directory {
 public:
  explicit FakeDirectory(FakeFileSystem& fs) : fs_(fs) {}
  errors::Error ReadAll(
      const std::string& name, const std::string& path, host::EntryType listed_as, char* buffer,
      std::size_t capacity,
      const std::function<void(const char* data, std::size_t size)>& take) override {
    return fs_.ReadAll(name, path, listed_as, buffer, capacity, take);
  }
  bool Exists(const std::string& name, const std::string& path) override {
    return fs_.Exists(name, path);
  }

 private:
  FakeFileSystem& fs_;
};

std::unique_ptr<host::Sha256> NewFakeSha256() { return std::make_unique<FakeSha256>(); }

// host refers to fs, clock, out, err, in and processes, which are declared, and so constructed,
// before it.
FakeHost::FakeHost(host::PathStyle style, host::Instant now,
                   std::unique_ptr<host::Sha256> (*new_sha256)())
    : clock(now), host{fs, clock, out, err, in, processes, style, &FakeExecutablePath, new_sha256} {}

errors::Error FakeProcessRunner::Run(const std::vector<std::string>& argv, std::string_view input,
                                     host::ProcessResult* result, bool* not_found) {
  *result = host::ProcessResult();
  *not_found = false;
  // Example: {"git", "log"} becomes "git log", the key Answer must be given.
  std::string command;
  for (const std::string& arg : argv) {
    if (!command.empty()) command.push_back(' ');
    command += arg;
  }
  // Recorded before the lookup, so runs that fail or are not found still show in runs() and
  // inputs().
  runs_.push_back(command);
  inputs_.emplace_back(input);
  Reply reply;
  if (auto it = answers_.find(command); it != answers_.end()) {
    reply = it->second;
  } else if (fallback) {
    reply = fallback(argv, input);
  } else {
    reply.not_found = true;
  }
  const std::string program = argv.empty() ? std::string() : argv[0];
  if (reply.not_found) {
    *not_found = true;
    return errors::Error::Host("run", program, "no such file or directory", 2);
  }
  // A set failure wins over status and output, which stay as reset above.
  if (reply.failure) return reply.failure;
  result->status = reply.status;
  result->out = std::move(reply.out);
  result->err = std::move(reply.err);
  return errors::Error();
}

errors::Error FakeInput::Read(char* buffer, std::size_t capacity, std::size_t* got) {
  *got = 0;
  // Counted before the failure check, so failing reads count too.
  ++reads;
  if (failure) return failure;
  std::size_t n = std::min(capacity, text.size() - offset_);
  if (chunk != 0) n = std::min(n, chunk);
  std::memcpy(buffer, text.data() + offset_, n);
  offset_ += n;
  *got = n;
  return errors::Error();
}

void FakeFileSystem::AddListing(const std::string& dir, std::vector<DirEntry> entries) {
  listings_[dir] = std::move(entries);
  existing_.insert(dir);
}

void FakeFileSystem::FailListing(const std::string& dir, errors::Error err) {
  listing_failures_[dir] = std::move(err);
}

void FakeFileSystem::AddFile(const std::string& path, std::string contents) {
  files_[path] = std::move(contents);
  existing_.insert(path);
}

void FakeFileSystem::AddExisting(const std::string& path) { existing_.insert(path); }

void FakeFileSystem::FailOpen(const std::string& path, errors::Error err) {
  open_failures_[path] = std::move(err);
}

void FakeFileSystem::FailRead(const std::string& path, errors::Error err, std::size_t after) {
  read_failures_[path] = ReadFailure{std::move(err), after};
}

void FakeFileSystem::Remove(const std::string& path) {
  files_.erase(path);
  existing_.erase(path);
}

// Maps and the set iterate in key order, so equal states give equal text whatever order a test
// added things in.
std::string FakeFileSystem::Snapshot() const {
  std::string s;
  for (const auto& [dir, entries] : listings_) {
    s.append("L");
    AppendField(&s, dir);
    for (const DirEntry& entry : entries) {
      const host::EntryType type = ListedType(entry);
      s.append(type == host::EntryType::kDirectory ? "d"
               : type == host::EntryType::kRegular ? "f"
                                                   : "o");
      AppendField(&s, entry.name);
    }
  }
  for (const auto& [dir, err] : listing_failures_) {
    s.append("l");
    AppendField(&s, dir);
    AppendField(&s, err.message());
  }
  for (const auto& [path, contents] : files_) {
    s.append("F");
    AppendField(&s, path);
    AppendField(&s, contents);
  }
  for (const std::string& path : existing_) {
    s.append("E");
    AppendField(&s, path);
  }
  for (const auto& [path, err] : open_failures_) {
    s.append("O");
    AppendField(&s, path);
    AppendField(&s, err.message());
  }
  for (const auto& [path, failure] : read_failures_) {
    s.append("R");
    AppendField(&s, path);
    AppendField(&s, failure.err.message());
    AppendField(&s, std::to_string(failure.after));
  }
  s.append("C");
  AppendField(&s, std::to_string(read_chunk_));
  return s;
}

errors::Error FakeFileSystem::VisitDirectory(
    const std::string& dir, const std::function<void(const host::ListedEntry& entry)>& visit,
    std::unique_ptr<host::Directory>* directory) {
  // Recorded before any failure check; the reset leaves directory empty on every failure.
  listed_.push_back(dir);
  directory->reset();
  // A set failure wins over a listing of the same dir.
  if (auto it = listing_failures_.find(dir); it != listing_failures_.end()) return it->second;
  auto it = listings_.find(dir);
  if (it == listings_.end()) {
    return errors::Error::Host("open", dir, "no such file or directory", 2);
  }
  for (const DirEntry& entry : it->second) {
    visit(host::ListedEntry{entry.name, ListedType(entry)});
  }
  *directory = std::make_unique<FakeDirectory>(*this);
  return errors::Error();
}

errors::Error FakeFileSystem::ReadAll(
    const std::string& name, const std::string& path, host::EntryType listed_as, char* buffer,
    std::size_t capacity, const std::function<void(const char* data, std::size_t size)>& take) {
  // The hook runs before any check, so a hook that calls Remove makes this very open fail.
  if (on_open_) on_open_(path);
  opened_.push_back(path);
  read_as_.push_back(listed_as);
  if (!NamesEntry(path, name))
    return errors::Error::New("open " + path + ": not the entry " + name);
  // FailOpen applies before the file is looked up, so it works on a path never added.
  if (auto it = open_failures_.find(path); it != open_failures_.end()) return it->second;
  std::unique_ptr<host::ReadableFile> file;
  if (errors::Error err = OpenFile(path, &file)) return err;
  // take may already hold earlier chunks when a later read fails.
  for (;;) {
    std::size_t got = 0;
    if (errors::Error err = file->Read(buffer, capacity, &got)) return err;
    if (got == 0) return errors::Error();
    take(buffer, got);
  }
}

errors::Error FakeFileSystem::OpenFile(const std::string& path,
                                       std::unique_ptr<host::ReadableFile>* file) {
  auto it = files_.find(path);
  // Only AddFile contents open; a path known only through AddExisting or AddListing fails here.
  if (it == files_.end()) return errors::Error::Host("open", path, "no such file or directory", 2);
  errors::Error failure;
  std::size_t after = 0;
  // The chunk and failure in force now are fixed into the FakeFile, along with its own copy of the
  // contents, so later changes do not reach an open file.
  if (auto f = read_failures_.find(path); f != read_failures_.end()) {
    failure = f->second.err;
    after = f->second.after;
  }
  *file = std::make_unique<FakeFile>(it->second, read_chunk_, failure, after);
  return errors::Error();
}

bool FakeFileSystem::Exists(const std::string& name, const std::string& path) {
  queried_.push_back(path);
  // A path in existing_ reached under another name is still refused.
  return NamesEntry(path, name) && existing_.count(path) != 0;
}

errors::Error FakeStream::WriteSome(const char* data, std::size_t size, std::size_t* written) {
  *written = 0;
  // -1 is never counted down, so it never fails; 2 lets two requests through and fails the third
  // and each one after.
  if (fail_after_writes == 0) return failure;
  if (fail_after_writes > 0) --fail_after_writes;
  // Such a request still counts toward fail_after_writes but is not recorded in writes.
  if (take_nothing) return errors::Error();
  std::size_t n = max_per_write == 0 ? size : std::min(size, max_per_write);
  text.append(data, n);
  writes.emplace_back(data, n);
  *written = n;
  return errors::Error();
}

}  // namespace fakes
