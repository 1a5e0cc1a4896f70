// The host layer on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "internal/platform/host/host.h"

namespace host {

namespace {

// The system's description of errno value code, starting with a small
// letter so that it reads as the tail of our own messages.
std::string Describe(int code) {
  char buffer[256];
  // The GNU strerror_r may return a static string instead of filling buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  std::string description(text);
  if (description.size() > 1 && description[0] >= 'A' && description[0] <= 'Z' &&
      !(description[1] >= 'A' && description[1] <= 'Z')) {
    description[0] = static_cast<char>(description[0] - 'A' + 'a');
  }
  return description;
}

Error HostError(std::string_view op, std::string_view path, int code) {
  return Error::Host(op, path, Describe(code), code);
}

// Reads an open descriptor for the file at path, which names it in
// messages. Owns neither. Unless any_type, only a regular file is read.
class Reader {
 public:
  Reader(int fd, std::string_view path, bool any_type = false)
      : fd_(fd), path_(path), any_type_(any_type) {}

  Error Read(char* buffer, std::size_t capacity, std::size_t* got) {
    *got = 0;
    if (first_read_ && !any_type_) {
      // What was opened, not what the path named a moment before. A FIFO
      // or a device has no end to read to, or none yet; a directory is
      // left to read(), which refuses it (EISDIR).
      struct stat status;
      if (::fstat(fd_, &status) != 0) return HostError("read", path_, errno);
      if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
        return Error::Host("read", path_, "not a regular file", 0);
      }
    }
    for (;;) {
      ssize_t n = ::read(fd_, buffer, capacity);
      if (n >= 0) {
        *got = static_cast<std::size_t>(n);
        if (first_read_) {
          first_read_ = false;
          // A file that fills the whole first request is a large one,
          // which the catalogue reads to its end: ask the kernel to read
          // further ahead (a fifth less time on a cold page cache, see
          // docs/performance.md). A small file costs no extra call; a
          // refusal changes nothing.
          if (*got == capacity && capacity > 0) {
            (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
          }
        }
        return Error();
      }
      if (errno != EINTR) return HostError("read", path_, errno);
    }
  }

 private:
  int fd_;
  std::string_view path_;
  bool any_type_;
  bool first_read_ = true;
};

class PosixFile final : public ReadableFile {
 public:
  PosixFile(int fd, std::string path, bool any_type = false)
      : fd_(fd), path_(std::move(path)), reader_(fd_, path_, any_type) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  Error Read(char* buffer, std::size_t capacity, std::size_t* got) override {
    return reader_.Read(buffer, capacity, got);
  }

 private:
  int fd_;
  std::string path_;
  Reader reader_;  // after path_, which it refers to
};

// The system refuses a path of PATH_MAX bytes or more (ENAMETOOLONG).
// Reached through its directory, such an entry could be read all the same;
// refusing it keeps every path of a plan one that other programs can open.
bool TooLong(const std::string& path) { return path.size() >= PATH_MAX; }

class PosixDirectory final : public Directory {
 public:
  explicit PosixDirectory(DIR* stream) : stream_(stream) {}
  ~PosixDirectory() override { ::closedir(stream_); }
  PosixDirectory(const PosixDirectory&) = delete;
  PosixDirectory& operator=(const PosixDirectory&) = delete;

  Error OpenForRead(const std::string& name, const std::string& path,
                    std::unique_ptr<ReadableFile>* file) override {
    int fd = -1;
    if (Error err = Open(name, path, &fd)) return err;
    *file = std::make_unique<PosixFile>(fd, path);
    return Error();
  }

  // The same reads as through OpenForRead, with the descriptor and the
  // reader's state on the stack.
  Error ReadAll(const std::string& name, const std::string& path, char* buffer,
                std::size_t capacity,
                const std::function<void(const char* data, std::size_t size)>& take) override {
    int fd = -1;
    if (Error err = Open(name, path, &fd)) return err;
    Reader reader(fd, path);
    Error err;
    for (;;) {
      std::size_t got = 0;
      if ((err = reader.Read(buffer, capacity, &got)) || got == 0) break;
      take(buffer, got);
    }
    ::close(fd);
    return err;
  }

  bool Exists(const std::string& name, const std::string& path) override {
    if (TooLong(path)) return false;
    struct stat status;
    return ::fstatat(::dirfd(stream_), name.c_str(), &status, 0) == 0;
  }

 private:
  Error Open(const std::string& name, const std::string& path, int* fd) {
    if (TooLong(path)) return HostError("open", path, ENAMETOOLONG);
    for (;;) {
      // Without blocking: opening a FIFO would otherwise wait for a writer
      // that may never come. The flag changes nothing for a regular file,
      // and nothing else is ever read (see Reader::Read). No controlling
      // terminal either, should the entry be one.
      *fd = ::openat(::dirfd(stream_), name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      if (*fd >= 0) return Error();
      if (errno != EINTR) return HostError("open", path, errno);
    }
  }

  DIR* stream_;
};

class PosixFileSystem final : public FileSystem {
 public:
  Error OpenFile(const std::string& path, std::unique_ptr<ReadableFile>* file) override {
    for (;;) {
      // Blocking, unlike the scripts' opens: a FIFO the user named is meant
      // to be read, and its writer is waited for as cat would. No
      // controlling terminal, should the path name one.
      int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
      if (fd >= 0) {
        *file = std::make_unique<PosixFile>(fd, path, /*any_type=*/true);
        return Error();
      }
      if (errno != EINTR) return HostError("open", path, errno);
    }
  }

  Error ListDirectory(const std::string& dir, std::vector<DirEntry>* entries,
                      std::unique_ptr<Directory>* directory) override {
    entries->clear();
    Error err = VisitDirectory(
        dir,
        [entries](std::string_view name, bool is_directory) {
          entries->push_back(DirEntry{std::string(name), is_directory});
        },
        directory);
    if (err) entries->clear();
    return err;
  }

  Error VisitDirectory(const std::string& dir,
                       const std::function<void(std::string_view name, bool is_directory)>& visit,
                       std::unique_ptr<Directory>* directory) override {
    directory->reset();
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr) return HostError("open", dir, errno);
    // Owns the stream from here on, and closes it on a failure below.
    auto opened = std::make_unique<PosixDirectory>(stream);
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(stream);
      if (entry == nullptr) {
        if (errno == 0) break;
        return HostError("read", dir, errno);
      }
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      bool is_directory = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        // Some file systems do not fill in the type; ask about the entry
        // itself, not what a link points to.
        struct stat status;
        is_directory = ::fstatat(::dirfd(stream), name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISDIR(status.st_mode);
      }
      visit(name, is_directory);
    }
    *directory = std::move(opened);
    return Error();
  }
};

class PosixClock final : public Clock {
 public:
  Instant Now() override {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Instant{static_cast<std::int64_t>(now.tv_sec), static_cast<std::int32_t>(now.tv_nsec)};
  }
};

// Standard input: descriptor 0 as it is, never closed here.
class PosixStandardInput final : public ReadableFile {
 public:
  Error Read(char* buffer, std::size_t capacity, std::size_t* got) override {
    *got = 0;
    for (;;) {
      ssize_t n = ::read(STDIN_FILENO, buffer, capacity);
      if (n >= 0) {
        *got = static_cast<std::size_t>(n);
        return Error();
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return HostError("read", kName, errno);
      // A non-blocking descriptor with nothing to read yet: as for the
      // output streams, wait rather than change flags someone else shares.
      pollfd entry{};
      entry.fd = STDIN_FILENO;
      entry.events = POLLIN;
      while (::poll(&entry, 1, -1) < 0) {
        if (errno != EINTR && errno != EAGAIN) return HostError("read", kName, errno);
      }
    }
  }

 private:
  static constexpr const char* kName = "/dev/stdin";
};

class PosixStream final : public OutputStream {
 public:
  PosixStream(int fd, const char* name) : fd_(fd), name_(name) {}

  Error WriteSome(const char* data, std::size_t size, std::size_t* written) override {
    *written = 0;
    for (;;) {
      ssize_t n = ::write(fd_, data, size);
      if (n >= 0) {
        *written = static_cast<std::size_t>(n);
        return Error();
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return HostError("write", name_, errno);
      // A non-blocking descriptor that cannot take more yet: its flags are
      // shared with whoever handed it over, so wait for room instead of
      // changing them. A reader that has gone shows up at the next write.
      if (Error err = AwaitRoom()) return err;
    }
  }

 private:
  Error AwaitRoom() {
    pollfd entry{};
    entry.fd = fd_;
    entry.events = POLLOUT;
    for (;;) {
      if (::poll(&entry, 1, -1) >= 0) return Error();
      if (errno != EINTR && errno != EAGAIN) return HostError("write", name_, errno);
    }
  }

  int fd_;
  const char* name_;
};

}  // namespace

Host& Native() {
  static Host* native = [] {
    // A reader that has gone away, or a file that has reached the size
    // limit of the process, must show up as a failed write (EPIPE, EFBIG),
    // not end the process.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    static PosixFileSystem fs;
    static PosixClock clock;
    static PosixStream out(STDOUT_FILENO, "/dev/stdout");
    static PosixStream err(STDERR_FILENO, "/dev/stderr");
    static PosixStandardInput in;
    static Host host{fs, clock, out, err, in, kNativeStyle, &ExecutablePath, &NewSha256};
    return &host;
  }();
  return *native;
}

std::vector<std::string> CommandLine(int argc, char** argv) {
  std::vector<std::string> args;
  args.reserve(argc > 0 ? static_cast<std::size_t>(argc) : 0);
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) args.emplace_back(argv[i]);
  return args;
}

std::string ExecutablePath() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return std::string();
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace host
