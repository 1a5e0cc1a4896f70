// The host layer on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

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

// What a Reader makes sure of before it reads.
enum class Check {
  kNone,    // nothing: a file the user named, a pipe as well
  kStatus,  // a regular file or a directory, by a status query of what was opened
  kListed,  // the listing said a regular file: read at offsets, which a FIFO
            // refuses, and the status query is made only then
};

// Reads an open descriptor for the file at path, which names it in
// messages. Owns neither.
class Reader {
 public:
  Reader(int fd, std::string_view path, Check check) : fd_(fd), path_(path), check_(check) {}

  Error Read(char* buffer, std::size_t capacity, std::size_t* got) {
    *got = 0;
    if (first_read_ && check_ == Check::kStatus) {
      if (Error err = CheckStatus()) return err;
    }
    for (;;) {
      ssize_t n = check_ == Check::kListed ? ::pread(fd_, buffer, capacity, offset_)
                                           : ::read(fd_, buffer, capacity);
      if (n >= 0) {
        *got = static_cast<std::size_t>(n);
        offset_ += n;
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
      if (errno == EINTR) continue;
      if (errno == ESPIPE && first_read_ && check_ == Check::kListed) {
        // Listed as a regular file, but what was opened takes no offset: a
        // FIFO or a terminal put in the script's place since (a FIFO
        // opened without waiting would read as empty). Ask what it is, as
        // for an entry the listing could not tell; a regular file that
        // takes no offset is read on as such.
        check_ = Check::kStatus;
        if (Error err = CheckStatus()) return err;
        continue;
      }
      return HostError("read", path_, errno);
    }
  }

 private:
  // What was opened, not what the path named a moment before. A FIFO or a
  // device has no end to read to, or none yet; a directory is left to
  // read(), which refuses it (EISDIR).
  Error CheckStatus() {
    struct stat status;
    if (::fstat(fd_, &status) != 0) return HostError("read", path_, errno);
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
      return Error::Host("read", path_, "not a regular file", 0);
    }
    return Error();
  }

  int fd_;
  std::string_view path_;
  Check check_;
  bool first_read_ = true;
  off_t offset_ = 0;
};

// A file the user named: any type is read.
class PosixFile final : public ReadableFile {
 public:
  PosixFile(int fd, std::string path)
      : fd_(fd), path_(std::move(path)), reader_(fd_, path_, Check::kNone) {}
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

  // The descriptor and the reader's state on the stack: no object per file.
  // An entry listed as a regular file is opened as itself, not through a
  // link, and read at offsets: a link put in its place since is opened as
  // a listed link would be, and a FIFO put there fails the first read
  // (ESPIPE), so neither can hang the run or pass for an empty script, and
  // the status query that refuses them is made only then. What the check
  // does not catch there is a device node renamed into the script's place
  // from the same file system: making one takes the right to make devices.
  Error ReadAll(const std::string& name, const std::string& path, EntryType listed_as, char* buffer,
                std::size_t capacity,
                const std::function<void(const char* data, std::size_t size)>& take) override {
    int fd = -1;
    Check check = listed_as == EntryType::kRegular ? Check::kListed : Check::kStatus;
    if (Error err = Open(name, path, &check, &fd)) return err;
    Reader reader(fd, path, check);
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
  // Opens name for reading. For Check::kListed the name itself is opened,
  // never a link; should it be a link by now, it is opened as one listed as
  // a link is, and *check becomes Check::kStatus.
  Error Open(const std::string& name, const std::string& path, Check* check, int* fd) {
    if (TooLong(path)) return HostError("open", path, ENAMETOOLONG);
    for (;;) {
      // Without blocking: opening a FIFO would otherwise wait for a writer
      // that may never come. The flag changes nothing for a regular file,
      // and nothing else is ever read (see Reader::Read). No controlling
      // terminal either, should the entry be one.
      int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
      if (*check == Check::kListed) flags |= O_NOFOLLOW;
      *fd = ::openat(::dirfd(stream_), name.c_str(), flags);
      if (*fd >= 0) return Error();
      if (errno == ELOOP && *check == Check::kListed) {
        *check = Check::kStatus;
        continue;
      }
      if (errno != EINTR) return HostError("open", path, errno);
    }
  }

  DIR* stream_;
};

// The type of a listed entry, of the entry itself.
EntryType TypeOf(int stream_fd, const dirent& entry) {
  switch (entry.d_type) {
    case DT_REG:
      return EntryType::kRegular;
    case DT_DIR:
      return EntryType::kDirectory;
    case DT_UNKNOWN: {
      // Some file systems do not fill in the type; ask about the entry
      // itself, not what a link points to. Only a directory is told apart
      // here: an entry of a type the listing did not give keeps the check
      // of what is opened.
      struct stat status;
      return ::fstatat(stream_fd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(status.st_mode)
                 ? EntryType::kDirectory
                 : EntryType::kOther;
    }
    default:
      return EntryType::kOther;
  }
}

class PosixFileSystem final : public FileSystem {
 public:
  Error OpenFile(const std::string& path, std::unique_ptr<ReadableFile>* file) override {
    for (;;) {
      // Blocking, unlike the scripts' opens: a FIFO the user named is meant
      // to be read, and its writer is waited for as cat would. No
      // controlling terminal, should the path name one.
      int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
      if (fd >= 0) {
        *file = std::make_unique<PosixFile>(fd, path);
        return Error();
      }
      if (errno != EINTR) return HostError("open", path, errno);
    }
  }

  Error VisitDirectory(const std::string& dir,
                       const std::function<void(const ListedEntry& entry)>& visit,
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
      visit(ListedEntry{name, TypeOf(::dirfd(stream), *entry)});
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

// A descriptor closed when it goes out of scope, unless released.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// A pipe, both ends closed on exec.
Error MakePipe(std::string_view program, Descriptor* read_end, Descriptor* write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return HostError("run", program, errno);
  read_end->Reset(fds[0]);
  write_end->Reset(fds[1]);
  return Error();
}

class PosixProcessRunner final : public ProcessRunner {
 public:
  Error Run(const std::vector<std::string>& argv, std::string_view input, ProcessResult* result,
            bool* not_found) override {
    *result = ProcessResult();
    *not_found = false;
    if (argv.empty()) return Error::New("run: no program");
    const std::string& program = argv[0];
    Descriptor in_read, in_write, out_read, out_write, err_read, err_write;
    if (Error e = MakePipe(program, &in_read, &in_write)) return e;
    if (Error e = MakePipe(program, &out_read, &out_write)) return e;
    if (Error e = MakePipe(program, &err_read, &err_write)) return e;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    // The child's ends become its standard streams (dup2 clears the
    // close-on-exec flag of the copy); every other descriptor of ours is
    // closed on exec.
    ::posix_spawn_file_actions_adddup2(&actions, in_read.get(), STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);
    // This process ignores SIGPIPE and SIGXFSZ (Native); the child gets the
    // defaults back.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
      *not_found = spawned == ENOENT;
      return HostError("run", program, spawned);
    }
    in_read.Close();
    out_write.Close();
    err_write.Close();

    Error failure = Exchange(program, input, in_write, out_read, err_read, result);
    // After a failure the child may still be writing: with no reader left
    // it gets SIGPIPE rather than waiting for ever.
    in_write.Close();
    out_read.Close();
    err_read.Close();
    int wait_status = 0;
    while (::waitpid(pid, &wait_status, 0) < 0) {
      if (errno != EINTR) return HostError("run", program, errno);
    }
    if (failure) return failure;
    if (WIFEXITED(wait_status)) {
      result->status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
      result->status = 128 + WTERMSIG(wait_status);
    }
    return Error();
  }

 private:
  // Writes input to the child and reads both of its outputs at once, so
  // that neither side waits on a full pipe the other does not drain.
  static Error Exchange(std::string_view program, std::string_view input, Descriptor& in_write,
                        Descriptor& out_read, Descriptor& err_read, ProcessResult* result) {
    if (input.empty()) {
      in_write.Close();
    } else if (::fcntl(in_write.get(), F_SETFL, O_NONBLOCK) != 0) {
      return HostError("run", program, errno);
    }
    std::size_t written = 0;
    char buffer[64 * 1024];
    while (in_write.get() >= 0 || out_read.get() >= 0 || err_read.get() >= 0) {
      pollfd entries[3] = {};
      nfds_t count = 0;
      Descriptor* owners[3] = {};
      std::string* sinks[3] = {};
      const auto watch = [&](Descriptor& fd, short events, std::string* sink) {
        if (fd.get() < 0) return;
        entries[count].fd = fd.get();
        entries[count].events = events;
        owners[count] = &fd;
        sinks[count] = sink;
        ++count;
      };
      watch(in_write, POLLOUT, nullptr);
      watch(out_read, POLLIN, &result->out);
      watch(err_read, POLLIN, &result->err);
      if (::poll(entries, count, -1) < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return HostError("run", program, errno);
      }
      for (nfds_t i = 0; i < count; ++i) {
        if (entries[i].revents == 0) continue;
        if (sinks[i] == nullptr) {
          const ssize_t n = ::write(entries[i].fd, input.data() + written, input.size() - written);
          if (n >= 0) {
            written += static_cast<std::size_t>(n);
            if (written == input.size()) owners[i]->Close();
          } else if (errno == EPIPE) {
            // The child stopped reading: what it made of the rest is in
            // its status and its output.
            owners[i]->Close();
          } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return HostError("run", program, errno);
          }
          continue;
        }
        const ssize_t n = ::read(entries[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
          owners[i]->Close();
        } else if (errno != EINTR && errno != EAGAIN) {
          return HostError("run", program, errno);
        }
      }
    }
    return Error();
  }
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
    static PosixProcessRunner processes;
    static Host host{fs, clock, out, err, in, processes, kNativeStyle, &ExecutablePath, &NewSha256};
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
