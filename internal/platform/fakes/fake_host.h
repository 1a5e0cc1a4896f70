// Test doubles for the host layer: a file system held in memory, a clock
// that says what it is told, output streams that record or refuse, and a
// host made of them.
#ifndef MIGRATION_PLAN_INTERNAL_PLATFORM_FAKES_FAKE_HOST_H_
#define MIGRATION_PLAN_INTERNAL_PLATFORM_FAKES_FAKE_HOST_H_

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/host/host.h"

namespace fakes {

// One entry of a fake listing. is_directory describes the entry itself: a
// link to a directory is not a directory here. Anything but a directory is
// listed as listed_as says: a regular file unless a test says otherwise.
struct DirEntry {
  std::string name;
  bool is_directory = false;
  host::EntryType listed_as = host::EntryType::kRegular;
};

// Paths are compared as given: the code under test forms them, and the
// test states exactly which paths it expects to be touched. An entry is
// reached through the directory that listed it, by its name and path; a
// name that is not the path's last element fails the open or the query.
class FakeFileSystem : public host::FileSystem {
 public:
  // A listing of dir; its files and the status of its entries are set apart.
  void AddListing(const std::string& dir, std::vector<DirEntry> entries);
  void FailListing(const std::string& dir, errors::Error err);
  // A readable file; a status query of path succeeds.
  void AddFile(const std::string& path, std::string contents);
  // A status query of path succeeds, though nothing can be read there.
  void AddExisting(const std::string& path);
  // Opening path fails with err (Exists is not affected).
  void FailOpen(const std::string& path, errors::Error err);
  // Reading fails after the first `after` bytes.
  void FailRead(const std::string& path, errors::Error err, std::size_t after = 0);
  // Each Read hands out at most this many bytes (0: no limit).
  void SetReadChunk(std::size_t chunk) { read_chunk_ = chunk; }
  // Runs before every open, so a test can make a file vanish mid-run.
  void OnOpen(std::function<void(const std::string&)> hook) { on_open_ = std::move(hook); }

  void Remove(const std::string& path);

  // Everything this file system holds (listings, files, what exists, the
  // failures it is set to give), as one text: equal texts, equal states.
  // What was asked for is not part of it.
  std::string Snapshot() const;

  // What the code under test asked for, in order.
  const std::vector<std::string>& listed() const { return listed_; }
  const std::vector<std::string>& opened() const { return opened_; }
  const std::vector<std::string>& queried() const { return queried_; }
  // The type each read of opened() was given, as the listing said it.
  const std::vector<host::EntryType>& read_as() const { return read_as_; }

  errors::Error VisitDirectory(const std::string& dir,
                               const std::function<void(const host::ListedEntry& entry)>& visit,
                               std::unique_ptr<host::Directory>* directory) override;
  // Any file added with AddFile, by its path.
  errors::Error OpenFile(const std::string& path,
                         std::unique_ptr<host::ReadableFile>* file) override;

 private:
  class FakeDirectory;
  errors::Error ReadAll(const std::string& name, const std::string& path, host::EntryType listed_as,
                        char* buffer, std::size_t capacity,
                        const std::function<void(const char* data, std::size_t size)>& take);
  bool Exists(const std::string& name, const std::string& path);

  struct ReadFailure {
    errors::Error err;
    std::size_t after = 0;
  };
  std::map<std::string, std::vector<DirEntry>> listings_;
  std::map<std::string, errors::Error> listing_failures_;
  std::map<std::string, std::string> files_;
  std::set<std::string> existing_;
  std::map<std::string, errors::Error> open_failures_;
  std::map<std::string, ReadFailure> read_failures_;
  std::size_t read_chunk_ = 0;
  std::function<void(const std::string&)> on_open_;
  std::vector<std::string> listed_, opened_, queried_;
  std::vector<host::EntryType> read_as_;
};

class FakeClock : public host::Clock {
 public:
  explicit FakeClock(host::Instant now = {}) : now_(now) {}
  int reads() const { return reads_; }
  host::Instant Now() override {
    ++reads_;
    return now_;
  }

 private:
  host::Instant now_;
  int reads_ = 0;
};

// Records every write request. By default each request is taken whole; a
// test can cap what one request takes, or make requests fail.
class FakeStream : public host::OutputStream {
 public:
  std::string text;                 // every byte taken so far
  std::vector<std::string> writes;  // the bytes taken by each request
  std::size_t max_per_write = 0;    // 0: no limit
  long fail_after_writes = -1;      // requests left before failures begin; -1: never
  // What a refused request fails with; a test that checks the text sets its own.
  errors::Error failure = errors::Error::New("write refused");
  bool take_nothing = false;  // succeed without taking a byte

  errors::Error WriteSome(const char* data, std::size_t size, std::size_t* written) override;
};

// Standard input holding text. Each read hands out at most chunk bytes
// (0: no limit); with failure set, every read fails with it.
class FakeInput : public host::ReadableFile {
 public:
  std::string text;
  std::size_t chunk = 0;
  errors::Error failure;
  std::size_t reads = 0;  // read requests so far

  errors::Error Read(char* buffer, std::size_t capacity, std::size_t* got) override;

 private:
  std::size_t offset_ = 0;
};

// Child processes answered from a table: each run is looked up by its
// arguments joined by single spaces. A run the table does not answer is
// handed to fallback when set, and otherwise fails as a program that is
// not installed does.
class FakeProcessRunner : public host::ProcessRunner {
 public:
  struct Reply {
    int status = 0;
    std::string out{};
    std::string err{};
    bool not_found{false};    // fail as a program that is not there
    errors::Error failure{};  // fail to run, with this error
  };
  void Answer(std::string command, Reply reply) { answers_[std::move(command)] = std::move(reply); }
  std::function<Reply(const std::vector<std::string>& argv, std::string_view input)> fallback;

  // What was run, joined as the table is, and the input of each run.
  const std::vector<std::string>& runs() const { return runs_; }
  const std::vector<std::string>& inputs() const { return inputs_; }

  errors::Error Run(const std::vector<std::string>& argv, std::string_view input,
                    host::ProcessResult* result, bool* not_found) override;

 private:
  std::map<std::string, Reply> answers_;
  std::vector<std::string> runs_;
  std::vector<std::string> inputs_;
};

// A stand-in for SHA-256 that needs no cryptographic library: a digest of
// the length and two running hashes of the bytes, so the same bytes give
// the same digest however they are split between Update calls, and
// different bytes almost surely a different one. Not a secure hash.
std::unique_ptr<host::Sha256> NewFakeSha256();

// A host of the fakes above, with the given path rules, the given digest
// (the real SHA-256 unless told otherwise) and
// "C:\tools\migration-plan.exe" as the executable's path.
struct FakeHost {
  explicit FakeHost(host::PathStyle style = host::PathStyle::kPosix, host::Instant now = {},
                    std::unique_ptr<host::Sha256> (*new_sha256)() = &host::NewSha256);
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  FakeFileSystem fs;
  FakeClock clock;
  FakeStream out;
  FakeStream err;
  FakeInput in;
  FakeProcessRunner processes;
  host::Host host;
};

}  // namespace fakes

#endif  // MIGRATION_PLAN_INTERNAL_PLATFORM_FAKES_FAKE_HOST_H_
