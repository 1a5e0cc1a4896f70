// The host layer: everything the program needs from the operating system,
// behind small interfaces with one POSIX and one Windows implementation.
// Nothing outside internal/platform/host includes a system header.
//
// Every interface can be replaced in tests (see fake_host.h), so failures
// that are hard to provoke on a real machine are reachable directly.
#ifndef MIGRATION_PLAN_INTERNAL_PLATFORM_HOST_HOST_H_
#define MIGRATION_PLAN_INTERNAL_PLATFORM_HOST_HOST_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/errors/error.h"
#include "internal/platform/host/path.h"
#include "internal/platform/host/sha256.h"

namespace host {

using errors::Error;

// The lexical path rules of the host this binary was built for.
constexpr PathStyle kNativeStyle =
#ifdef _WIN32
    PathStyle::kWindows;
#else
    PathStyle::kPosix;
#endif

// What a listing says an entry is: the entry itself, so a link is kOther
// whatever it points to.
enum class EntryType : std::uint8_t {
  kOther,      // a link, a FIFO, a device, a socket, or a type the listing did not give
  kRegular,    // a regular file
  kDirectory,  // a directory
};

// One entry as a listing hands it to its visitor. name is the host's bytes
// (UTF-8 on Windows) and is valid during the call only.
struct ListedEntry {
  std::string_view name;
  EntryType type = EntryType::kOther;
};

// A file opened for reading. Closed when destroyed.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // Reads up to capacity bytes into buffer and stores the count in *got;
  // *got == 0 means end of file. A failure reads "read PATH: description".
  virtual Error Read(char* buffer, std::size_t capacity, std::size_t* got) = 0;
};

// A directory that was listed, held open: its entries are reached by their
// names in it, so what is read is what was listed even where the path that
// named the directory leads elsewhere by now, or always did (the system
// resolves "link/.." physically, the program's paths are lexical). Closed
// when destroyed.
//
// name is the entry's own name, as the listing gave it; path is the entry's
// path as the program forms and shows it, which names the entry in
// messages and must stay within the host's limit on the length of a path.
class Directory {
 public:
  virtual ~Directory() = default;

  // Reads the entry name from its start to its end through buffer, handing
  // each piece to take as it arrives. listed_as is the type the listing gave
  // the entry; a host may read a regular file with fewer checks, but what
  // is read is what the name holds now, followed if it is a link. Opening
  // never waits (on a FIFO without a writer, say); a failure to open reads
  // "open PATH: description". Only a regular file is read to its end,
  // whatever listed_as says: a directory fails with "read PATH: is a
  // directory" on POSIX (the open succeeds) and its open fails on Windows,
  // and a FIFO or a device fails with "read PATH: not a regular file".
  // Other failures read "read PATH: description". After a failure, what
  // was taken is to be dropped.
  virtual Error ReadAll(const std::string& name, const std::string& path, EntryType listed_as,
                        char* buffer, std::size_t capacity,
                        const std::function<void(const char* data, std::size_t size)>& take) = 0;

  // Whether a status query of the entry name, following links, succeeds.
  // Whatever the entry is (a directory too) counts; every failure means
  // false.
  virtual bool Exists(const std::string& name, const std::string& path) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Lists dir one level deep, without "." and "..", in the host's order,
  // handing each entry to visit, and hands back the directory, still open,
  // in *directory. A failure reads "open DIR: description" when the
  // directory cannot be opened and "read DIR: description" when listing it
  // fails later; on failure *directory is null and what was visited is to
  // be dropped.
  virtual Error VisitDirectory(const std::string& dir,
                               const std::function<void(const ListedEntry& entry)>& visit,
                               std::unique_ptr<Directory>* directory) = 0;

  // Opens a file the user named, following links, for reading to its end:
  // a regular file, or a pipe such as a shell's process substitution, whose
  // writer the open and the reads wait for. A failure reads "open PATH:
  // description"; a directory opens but fails its first read with "read
  // PATH: is a directory" on POSIX, and fails to open on Windows.
  virtual Error OpenFile(const std::string& path, std::unique_ptr<ReadableFile>* file) = 0;
};

// A point in time: seconds and nanoseconds since 1970-01-01T00:00:00 UTC.
struct Instant {
  std::int64_t seconds = 0;
  std::int32_t nanos = 0;  // 0 .. 999'999'999
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The wall-clock time, in UTC.
  virtual Instant Now() = 0;
};

// Standard output or standard error, as raw bytes: no translation of line
// ends and no conversion of code pages.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  // One write request to the host. Stores in *written how many bytes the
  // host took, which may be fewer than size. A refused write reads
  // "write NAME: description" (NAME is "/dev/stdout" or "/dev/stderr").
  // An interrupted request is retried here and never reported, and one
  // that a non-blocking stream cannot take yet waits here until it can.
  virtual Error WriteSome(const char* data, std::size_t size, std::size_t* written) = 0;
};

// Writes all of data, going on after a write that took part of it. Fails
// with the host's error, or with "short write" when a write takes nothing
// and reports no error.
Error WriteAll(OutputStream& stream, std::string_view data);

// How a child process ended, and what it wrote.
struct ProcessResult {
  // The exit status the child reported (0 to 255 on POSIX, the whole exit
  // code on Windows), or 128 + N when signal N ended it.
  int status = 0;
  std::string out;  // its standard output, every byte
  std::string err;  // its standard error, every byte
};

// Runs other programs, each with an argument vector (never through a
// shell), and waits for them.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;

  // Runs argv[0], found as the system finds a program named without a
  // directory (PATH), with the arguments argv, each passed as one argument
  // as it is, in the current directory and environment. input is written
  // to its standard input, which is then closed; its standard output and
  // standard error are read to their ends, concurrently, into *result,
  // whatever the exit status. Fails when the child cannot be started:
  // "run PROGRAM: description", with *not_found set when no such program
  // is found (otherwise false), and when reading or waiting fails.
  virtual Error Run(const std::vector<std::string>& argv, std::string_view input,
                    ProcessResult* result, bool* not_found) = 0;
};

// Everything a run needs from its host, handed to the code that needs it
// (the command, the catalogue); tests build one from the fakes in
// fake_host.h. The members refer to objects that outlive the Host.
struct Host {
  FileSystem& fs;
  Clock& clock;
  OutputStream& out;
  OutputStream& err;
  // Standard input, as raw bytes, read as far as the command needs it. A
  // failure reads "read /dev/stdin: description"; the end of a pipe is
  // the end of the input.
  ReadableFile& in;
  // Child processes.
  ProcessRunner& processes;
  // The lexical path rules of paths given to and formed for fs.
  PathStyle style;
  // The running executable's path, or an empty string if the host cannot
  // tell; asked for only when the command line carries no program name.
  std::string (*executable_path)();
  // A fresh SHA-256 digest, from the host's cryptographic library.
  std::unique_ptr<Sha256> (*new_sha256)();
};

// The real host, set up once for the process (a write to a pipe whose
// reader has gone, or past the process's file-size limit, then fails with an
// error instead of ending the process), with kNativeStyle, ExecutablePath
// and NewSha256.
Host& Native();

// The process's arguments in UTF-8, program name first, in the order the
// host delivers them; argc and argv are main's. May be empty.
std::vector<std::string> CommandLine(int argc, char** argv);

// The path of the running executable, or an empty string if the host
// cannot tell.
std::string ExecutablePath();

}  // namespace host

#endif  // MIGRATION_PLAN_INTERNAL_PLATFORM_HOST_HOST_H_
