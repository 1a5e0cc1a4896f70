/*
 * In-memory fakes of the host's files, directories, standard input and output, set up by tests. A
 * test registers listings, files, existing paths and failures on a FakeFileSystem. ListDirectory
 * then hands out a FakeDirectory that forwards opens and existence queries back to that
 * FakeFileSystem, which must outlive it. ListDirectory, OpenForRead and Exists each record their
 * path in call order. Reads and writes can be capped per call or made to fail from a chosen point.
 */
#include "internal/platform/host/fake_host.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

class FakeFile final : public ReadableFile {
 public:
  FakeFile(std::string contents, std::size_t chunk, Error failure, std::size_t fail_after)
      : contents_(std::move(contents)),
        chunk_(chunk),
        failure_(std::move(failure)),
        fail_after_(fail_after) {}

  Error Read(char* buffer, std::size_t capacity, std::size_t* got) override {
    *got = 0;
    std::size_t limit = contents_.size();
    // From offset fail_after_ on, every read fails; before that, reads stop there. So 10 bytes
    // with fail_after_ 4 and capacity 8 give 4 bytes, then the failure.
    if (failure_ && offset_ >= fail_after_) return failure_;
    if (failure_) limit = std::min(limit, fail_after_);
    std::size_t n = std::min(capacity, limit - offset_);
    // A chunk_ of 0 means no cap; n is 0 once contents are used up, which signals end of file.
    if (chunk_ != 0) n = std::min(n, chunk_);
    std::memcpy(buffer, contents_.data() + offset_, n);
    offset_ += n;
    *got = n;
    return Error();
  }

 private:
  std::string contents_;
  std::size_t chunk_;
  Error failure_;
  std::size_t fail_after_;
  std::size_t offset_ = 0;
};

// Whether name is the last element of path.
bool NamesEntry(const std::string& path, const std::string& name) {
  // The name must end the path and either be all of it or follow a slash or backslash: "d/a.sql"
  // names "a.sql", but "d/xa.sql" does not.
  if (path.size() < name.size() || path.compare(path.size() - name.size(), name.size(), name) != 0)
    return false;
  if (path.size() == name.size()) return true;
  const char before = path[path.size() - name.size() - 1];
  return before == '/' || before == '\\';
}

std::string FakeExecutablePath() { return "C:\\tools\\migration-plan.exe"; }

}  // namespace

class FakeFileSystem::FakeDirectory final : public Directory {
 public:
  explicit FakeDirectory(FakeFileSystem& fs) : fs_(fs) {}
  Error OpenForRead(const std::string& name, const std::string& path,
                    std::unique_ptr<ReadableFile>* file) override {
    return fs_.OpenForRead(name, path, file);
  }
  bool Exists(const std::string& name, const std::string& path) override {
    return fs_.Exists(name, path);
  }

 private:
  FakeFileSystem& fs_;
};

FakeHost::FakeHost(PathStyle style, Instant now)
    : clock(now), host{fs, clock, out, err, in, style, &FakeExecutablePath, &NewSha256} {}

Error FakeInput::Read(char* buffer, std::size_t capacity, std::size_t* got) {
  *got = 0;
  ++reads;
  // A set failure fails every read without consuming text, though reads still counts the attempt.
  if (failure) return failure;
  std::size_t n = std::min(capacity, text.size() - offset_);
  if (chunk != 0) n = std::min(n, chunk);
  std::memcpy(buffer, text.data() + offset_, n);
  offset_ += n;
  *got = n;
  return Error();
}

void FakeFileSystem::AddListing(const std::string& dir, std::vector<DirEntry> entries) {
  listings_[dir] = std::move(entries);
  existing_.insert(dir);
}

void FakeFileSystem::FailListing(const std::string& dir, Error err) {
  listing_failures_[dir] = std::move(err);
}

void FakeFileSystem::AddFile(const std::string& path, std::string contents) {
  files_[path] = std::move(contents);
  existing_.insert(path);
}

void FakeFileSystem::AddExisting(const std::string& path) { existing_.insert(path); }

void FakeFileSystem::FailRead(const std::string& path, Error err, std::size_t after) {
  read_failures_[path] = ReadFailure{std::move(err), after};
}

void FakeFileSystem::Remove(const std::string& path) {
  files_.erase(path);
  existing_.erase(path);
}

Error FakeFileSystem::ListDirectory(const std::string& dir, std::vector<DirEntry>* entries,
                                    std::unique_ptr<Directory>* directory) {
  listed_.push_back(dir);
  entries->clear();
  directory->reset();
  if (auto it = listing_failures_.find(dir); it != listing_failures_.end()) return it->second;
  auto it = listings_.find(dir);
  if (it == listings_.end()) {
    return Error::Host("open", dir, "no such file or directory", 2);
  }
  *entries = it->second;
  *directory = std::make_unique<FakeDirectory>(*this);
  return Error();
}

Error FakeFileSystem::OpenForRead(const std::string& name, const std::string& path,
                                  std::unique_ptr<ReadableFile>* file) {
  // The hook runs before the lookup, so it may add or remove the very file this open then looks
  // for.
  if (on_open_) on_open_(path);
  opened_.push_back(path);
  if (!NamesEntry(path, name)) return Error::New("open " + path + ": not the entry " + name);
  return OpenFile(path, file);
}

Error FakeFileSystem::OpenFile(const std::string& path, std::unique_ptr<ReadableFile>* file) {
  auto it = files_.find(path);
  if (it == files_.end()) return Error::Host("open", path, "no such file or directory", 2);
  Error failure;
  std::size_t after = 0;
  if (auto f = read_failures_.find(path); f != read_failures_.end()) {
    failure = f->second.err;
    after = f->second.after;
  }
  *file = std::make_unique<FakeFile>(it->second, read_chunk_, failure, after);
  return Error();
}

bool FakeFileSystem::Exists(const std::string& name, const std::string& path) {
  queried_.push_back(path);
  // True only if the path names the entry and was added by AddListing, AddFile or AddExisting and
  // not since removed.
  return NamesEntry(path, name) && existing_.count(path) != 0;
}

Error FakeStream::WriteSome(const char* data, std::size_t size, std::size_t* written) {
  *written = 0;
  // fail_after_writes is how many more writes may pass; at 0 each write returns failure, so 2 lets
  // two writes through and fails the third.
  if (fail_after_writes == 0) return failure;
  if (fail_after_writes > 0) --fail_after_writes;
  // Success with nothing taken, which WriteAll reports as a short write; it still uses up one of
  // fail_after_writes.
  if (take_nothing) return Error();
  std::size_t n = max_per_write == 0 ? size : std::min(size, max_per_write);
  text.append(data, n);
  writes.emplace_back(data, n);
  *written = n;
  return Error();
}

}  // namespace host
