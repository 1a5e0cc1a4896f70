// The host layer on Windows. Every call goes through the wide (UTF-16)
// Win32 API; the rest of the program sees UTF-8 only.

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <shellapi.h>

#include <climits>
#include <cstdlib>

#include "internal/platform/host/command_line.h"
#include "internal/platform/host/host.h"
#include "internal/platform/host/utf16.h"

namespace host {

// wchar_t is the 16-bit unit of the API here, so the conversion is a copy.
std::wstring ToUtf16(std::string_view wtf8) {
  const std::u16string units = Utf16FromWtf8(wtf8);
  return std::wstring(units.begin(), units.end());
}

std::string ToUtf8(std::wstring_view utf16) {
  return Wtf8FromUtf16(std::u16string(utf16.begin(), utf16.end()));
}

namespace {

// The system's description of error code, without the line break that
// FormatMessage ends its texts with.
std::string Describe(DWORD code) {
  wchar_t buffer[512];
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       buffer, static_cast<DWORD>(sizeof buffer / sizeof buffer[0]), nullptr);
  std::wstring_view text(buffer, length);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'\t')) {
    text.remove_suffix(1);
  }
  if (text.empty()) return "error " + std::to_string(code);
  return ToUtf8(text);
}

Error HostError(std::string_view op, std::string_view path, DWORD code) {
  return Error::Host(op, path, Describe(code), static_cast<int>(code));
}

// A string the API fills in: call(buffer, size) returns the length
// written, or the size needed when the buffer is too small, or 0.
template <typename Call>
std::wstring FetchString(Call call) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = call(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::wstring();
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(n);
  }
}

// The directory a relative path starts from: for "D:db" the current
// directory of drive D, which the system keeps apart from the process's.
std::string CurrentDirectoryFor(std::string_view path) {
  std::wstring dir;
  if (IsDriveRelative(path)) {
    const wchar_t drive[] = {static_cast<wchar_t>(path[0]), L':', L'\0'};
    dir = FetchString([&drive](wchar_t* buffer, DWORD size) {
      return ::GetFullPathNameW(drive, size, buffer, nullptr);
    });
  } else {
    dir = FetchString(
        [](wchar_t* buffer, DWORD size) { return ::GetCurrentDirectoryW(size, buffer); });
  }
  return ToUtf8(dir);
}

// What the file-system calls receive for path: its extended-length form,
// so that neither MAX_PATH nor the reserved device names (nul, con, aux,
// com1, ...) nor a name ending in a dot or a blank stand in the way. The
// text shown to the user stays path itself. A path without such a form
// (a network path without its share) goes as it is, to fail there.
std::wstring LongPath(std::string_view path) {
  const std::string extended = ExtendedLengthPath(path, CurrentDirectoryFor(path));
  return ToUtf16(extended.empty() ? path : extended);
}

// A directory as the file-system calls see it: its extended-length form,
// made once; the path of an entry is its name appended to that.
class LongDirectory {
 public:
  explicit LongDirectory(std::string_view dir) : path_(LongPath(dir)) {}
  // The directory itself.
  const std::wstring& path() const { return path_; }
  // The entry name in it; a drive's root already ends in a separator.
  std::wstring Entry(std::wstring_view name) const {
    std::wstring entry = path_;
    if (!entry.empty() && entry.back() != L'\\') entry.push_back(L'\\');
    entry.append(name);
    return entry;
  }

 private:
  std::wstring path_;
};

// A directory link (symbolic link or junction) carries the directory
// attribute of its own; the listing reports such an entry as a link, not
// as a directory, as the POSIX listing does.
bool IsDirectoryEntry(const WIN32_FIND_DATAW& data) {
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
  // dwReserved0 holds the reparse tag; the name-surrogate bit marks the
  // tags that stand for another entry.
  return (data.dwReserved0 & 0x20000000u) == 0;
}

// The type of a listed entry: a reparse point that is no directory (a link
// to a file, say) is neither a directory nor a regular file.
EntryType TypeOf(const WIN32_FIND_DATAW& data) {
  if (IsDirectoryEntry(data)) return EntryType::kDirectory;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryType::kOther;
  return EntryType::kRegular;
}

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

class FindHandle {
 public:
  explicit FindHandle(HANDLE handle) : handle_(handle) {}
  ~FindHandle() { ::FindClose(handle_); }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// One read of the file at path, which names it in messages, through handle.
Error ReadHandle(HANDLE handle, std::string_view path, char* buffer, std::size_t capacity,
                 std::size_t* got) {
  *got = 0;
  // ReadFile counts in DWORD; a shorter read is allowed by the contract.
  const DWORD request = capacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(capacity);
  DWORD n = 0;
  if (!::ReadFile(handle, buffer, request, &n, nullptr)) {
    const DWORD code = ::GetLastError();
    // The end of a pipe's data, should the path name one.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return Error();
    return HostError("read", path, code);
  }
  *got = n;
  return Error();
}

class WindowsFile final : public ReadableFile {
 public:
  WindowsFile(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  ~WindowsFile() override { ::CloseHandle(handle_); }
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;

  Error Read(char* buffer, std::size_t capacity, std::size_t* got) override {
    return ReadHandle(handle_, path_, buffer, capacity, got);
  }

 private:
  HANDLE handle_;
  std::string path_;
};

// The entries of a listed directory, reached by its text and their names,
// as the listing was made, never by the cleaned paths the program shows:
// the system resolves both the same way. Nothing stays open: an open
// directory could not be renamed or deleted meanwhile.
class WindowsDirectory final : public Directory {
 public:
  explicit WindowsDirectory(const std::string& dir) : long_dir_(dir) {}
  const LongDirectory& long_dir() const { return long_dir_; }

  // Nothing in a directory here makes a read wait the way a FIFO does, so
  // every entry is read alike, whatever the listing said of it.
  Error ReadAll(const std::string& name, const std::string& path, EntryType listed_as, char* buffer,
                std::size_t capacity,
                const std::function<void(const char* data, std::size_t size)>& take) override {
    (void)listed_as;
    // Other programs may write, rename or delete the file meanwhile, as
    // they could on POSIX.
    HANDLE handle = ::CreateFileW(long_dir_.Entry(ToUtf16(name)).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return HostError("open", path, ::GetLastError());
    Error err;
    for (;;) {
      std::size_t got = 0;
      if ((err = ReadHandle(handle, path, buffer, capacity, &got)) || got == 0) break;
      take(buffer, got);
    }
    ::CloseHandle(handle);
    return err;
  }

  bool Exists(const std::string& name, const std::string& path) override {
    (void)path;  // the long form knows no MAX_PATH
    const std::wstring wide = long_dir_.Entry(ToUtf16(name));
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
    // The attributes are the link's own; a link whose target is gone must
    // not count. Opening without access rights follows the link and reads
    // nothing; backup semantics let a directory be opened as well.
    HANDLE handle =
        ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(handle);
    return true;
  }

 private:
  LongDirectory long_dir_;
};

class WindowsFileSystem final : public FileSystem {
 public:
  Error OpenFile(const std::string& path, std::unique_ptr<ReadableFile>* file) override {
    if (path.empty()) return HostError("open", path, ERROR_PATH_NOT_FOUND);
    HANDLE handle = ::CreateFileW(LongPath(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return HostError("open", path, ::GetLastError());
    *file = std::make_unique<WindowsFile>(handle, path);
    return Error();
  }

  Error VisitDirectory(const std::string& dir,
                       const std::function<void(const ListedEntry& entry)>& visit,
                       std::unique_ptr<Directory>* directory) override {
    directory->reset();
    // An empty name is no directory, as on POSIX, though it would be made
    // the current one.
    if (dir.empty()) return HostError("open", dir, ERROR_PATH_NOT_FOUND);
    auto listed = std::make_unique<WindowsDirectory>(dir);
    const LongDirectory& long_dir = listed->long_dir();
    WIN32_FIND_DATAW data;
    HANDLE handle = ::FindFirstFileExW(long_dir.Entry(L"*").c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      // Nothing matched: a directory without even "." and ".." (the root of
      // an empty drive). A missing directory fails with this code too on
      // some systems, hence the second look.
      if (code == ERROR_FILE_NOT_FOUND && IsDirectory(long_dir.path())) {
        *directory = std::move(listed);
        return Error();
      }
      return HostError("open", dir, code);
    }
    FindHandle find(handle);
    for (;;) {
      const std::wstring_view name(data.cFileName);
      if (name != L"." && name != L"..") {
        const std::string utf8 = ToUtf8(name);
        visit(ListedEntry{utf8, TypeOf(data)});
      }
      if (!::FindNextFileW(find.get(), &data)) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_NO_MORE_FILES) {
          *directory = std::move(listed);
          return Error();
        }
        return HostError("read", dir, code);
      }
    }
  }
};

class WindowsClock final : public Clock {
 public:
  Instant Now() override {
    FILETIME now;
    ::GetSystemTimePreciseAsFileTime(&now);
    // 100 ns steps since 1601-01-01T00:00:00 UTC.
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr std::int64_t kTicksPerSecond = 10'000'000;
    constexpr std::int64_t kUnixEpochTicks = 11'644'473'600 * kTicksPerSecond;
    const std::int64_t since_epoch = static_cast<std::int64_t>(ticks) - kUnixEpochTicks;
    std::int64_t seconds = since_epoch / kTicksPerSecond;
    std::int64_t rest = since_epoch % kTicksPerSecond;
    // A clock set before 1970 still gives nanoseconds in 0 .. 999'999'999.
    if (rest < 0) {
      rest += kTicksPerSecond;
      --seconds;
    }
    return Instant{seconds, static_cast<std::int32_t>(rest * 100)};
  }
};

// Standard input, looked up on every read as the output streams are. A
// pipe or a file gives its bytes as they are.
class WindowsStandardInput final : public ReadableFile {
 public:
  Error Read(char* buffer, std::size_t capacity, std::size_t* got) override {
    *got = 0;
    HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
      return HostError("read", "/dev/stdin", ERROR_INVALID_HANDLE);
    }
    const DWORD request = capacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(capacity);
    DWORD n = 0;
    if (!::ReadFile(handle, buffer, request, &n, nullptr)) {
      const DWORD code = ::GetLastError();
      // The writer of the pipe has closed its end: all its data is read.
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return Error();
      return HostError("read", "/dev/stdin", code);
    }
    *got = n;
    return Error();
  }
};

class WindowsStream final : public OutputStream {
 public:
  WindowsStream(DWORD which, const char* name) : which_(which), name_(name) {}

  Error WriteSome(const char* data, std::size_t size, std::size_t* written) override {
    *written = 0;
    // Looked up on every write: a process may start without the handle, or
    // have it replaced, and neither must crash it.
    HANDLE handle = ::GetStdHandle(which_);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
      return HostError("write", name_, ERROR_INVALID_HANDLE);
    }
    // A console shows characters, not bytes: it gets the text as UTF-16,
    // whatever its code page. Files and pipes get the bytes as they are.
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode)) return WriteToConsole(handle, data, size, written);
    // WriteFile, not the C runtime: no line-end translation, no code page
    // conversion, and the whole request at once.
    constexpr std::size_t kMaxRequest = 0x7fffffffu;
    const DWORD request = static_cast<DWORD>(size < kMaxRequest ? size : kMaxRequest);
    DWORD n = 0;
    if (!::WriteFile(handle, data, request, &n, nullptr)) {
      // A pipe whose reader has gone (ERROR_NO_DATA, or ERROR_PIPE_NOT_CONNECTED
      // under wine) is a refused write like any other.
      return HostError("write", name_, ::GetLastError());
    }
    *written = n;
    return Error();
  }

 private:
  // Writes all of data to a console, converted whole, so no character is
  // ever split between two writes (every request is whole lines). A byte
  // that is not UTF-8, or a surrogate's three-byte form, shows as U+FFFD.
  Error WriteToConsole(HANDLE handle, const char* data, std::size_t size, std::size_t* written) {
    const std::u16string text =
        Utf16FromWtf8(std::string_view(data, size), LoneSurrogates::kReplace);
    const std::wstring wide(text.begin(), text.end());
    std::size_t done = 0;
    while (done < wide.size()) {
      constexpr std::size_t kMaxUnits = 1u << 30;
      const std::size_t rest = wide.size() - done;
      DWORD n = 0;
      if (!::WriteConsoleW(handle, wide.data() + done,
                           static_cast<DWORD>(rest < kMaxUnits ? rest : kMaxUnits), &n, nullptr)) {
        return HostError("write", name_, ::GetLastError());
      }
      if (n == 0) return Error();  // nothing taken: WriteAll reports it
      done += n;
    }
    *written = size;
    return Error();
  }

  DWORD which_;
  const char* name_;
};

// A handle closed when it goes out of scope.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }
  void Close() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// A pipe whose child end (read_end for the child's input, else the write
// end) is inherited and whose other end is not.
Error MakePipe(std::string_view program, bool child_reads, Handle* read_end, Handle* write_end) {
  SECURITY_ATTRIBUTES inherit{};
  inherit.nLength = sizeof inherit;
  inherit.bInheritHandle = TRUE;
  if (!::CreatePipe(read_end->out(), write_end->out(), &inherit, 0)) {
    return HostError("run", program, ::GetLastError());
  }
  HANDLE ours = child_reads ? write_end->get() : read_end->get();
  if (!::SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0)) {
    return HostError("run", program, ::GetLastError());
  }
  return Error();
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The program a name without a directory stands for: the first PATH entry
// that holds NAME, or NAME.exe when NAME has no extension; empty when none
// does. Unlike CreateProcess's own search, neither the current directory
// nor this program's is looked at first: a repository the check runs in
// must not supply its git.exe.
std::wstring FindProgram(const std::string& name) {
  const std::wstring wide = ToUtf16(name);
  if (name.find_first_of("\\/:") != std::string::npos) return IsFile(wide) ? wide : std::wstring();
  const bool has_extension = name.find('.') != std::string::npos;
  const std::wstring path = FetchString([](wchar_t* buffer, DWORD size) {
    return ::GetEnvironmentVariableW(L"PATH", buffer, size);
  });
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring dir = path.substr(start, end - start);
    start = end + 1;
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
    if (dir.empty()) continue;
    if (dir.back() != L'\\' && dir.back() != L'/') dir.push_back(L'\\');
    if (!has_extension && IsFile(dir + wide + L".exe")) return dir + wide + L".exe";
    if (IsFile(dir + wide)) return dir + wide;
  }
  return std::wstring();
}

// What a thread of the runner does: write input to a pipe, or read a pipe
// to its end.
struct PipeJob {
  HANDLE pipe = nullptr;
  std::string_view input;  // written, when sink is null
  std::string* sink = nullptr;
  DWORD failure = 0;
};

DWORD WINAPI RunPipeJob(LPVOID parameter) {
  PipeJob& job = *static_cast<PipeJob*>(parameter);
  if (job.sink == nullptr) {
    std::size_t written = 0;
    while (written < job.input.size()) {
      const std::size_t rest = job.input.size() - written;
      const DWORD request = static_cast<DWORD>(rest < (1u << 30) ? rest : (1u << 30));
      DWORD n = 0;
      if (!::WriteFile(job.pipe, job.input.data() + written, request, &n, nullptr)) {
        const DWORD code = ::GetLastError();
        // The child stopped reading: what it made of the rest is in its
        // status and its output.
        if (code != ERROR_BROKEN_PIPE && code != ERROR_NO_DATA) job.failure = code;
        break;
      }
      written += n;
    }
    ::CloseHandle(job.pipe);
    return 0;
  }
  char buffer[64 * 1024];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(job.pipe, buffer, sizeof buffer, &n, nullptr)) {
      const DWORD code = ::GetLastError();
      if (code != ERROR_BROKEN_PIPE && code != ERROR_HANDLE_EOF) job.failure = code;
      return 0;
    }
    if (n == 0) return 0;
    job.sink->append(buffer, n);
  }
}

class WindowsProcessRunner final : public ProcessRunner {
 public:
  Error Run(const std::vector<std::string>& argv, std::string_view input, ProcessResult* result,
            bool* not_found) override {
    *result = ProcessResult();
    *not_found = false;
    if (argv.empty()) return Error::New("run: no program");
    const std::string& program = argv[0];
    const std::wstring application = FindProgram(program);
    if (application.empty()) {
      *not_found = true;
      return HostError("run", program, ERROR_FILE_NOT_FOUND);
    }
    Handle in_read, in_write, out_read, out_write, err_read, err_write;
    if (Error e = MakePipe(program, true, &in_read, &in_write)) return e;
    if (Error e = MakePipe(program, false, &out_read, &out_write)) return e;
    if (Error e = MakePipe(program, false, &err_read, &err_write)) return e;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read.get();
    startup.hStdOutput = out_write.get();
    startup.hStdError = err_write.get();
    std::wstring line = ToUtf16(WindowsCommandLine(argv));
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
      const DWORD code = ::GetLastError();
      *not_found = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
      return HostError("run", program, code);
    }
    Handle child(process.hProcess);
    ::CloseHandle(process.hThread);
    in_read.Close();
    out_write.Close();
    err_write.Close();

    // Standard input and standard error each in a thread of their own,
    // standard output here: no pipe waits for one the others do not drain.
    PipeJob writer{in_write.get(), input, nullptr, 0};
    PipeJob errors{err_read.get(), {}, &result->err, 0};
    PipeJob output{out_read.get(), {}, &result->out, 0};
    *in_write.out() = nullptr;  // the writer closes it when done
    HANDLE threads[2] = {
        ::CreateThread(nullptr, 0, &RunPipeJob, &writer, 0, nullptr),
        ::CreateThread(nullptr, 0, &RunPipeJob, &errors, 0, nullptr),
    };
    if (threads[0] == nullptr) ::CloseHandle(writer.pipe);
    if (threads[1] == nullptr) RunPipeJob(&errors);
    RunPipeJob(&output);
    for (HANDLE thread : threads) {
      if (thread == nullptr) continue;
      ::WaitForSingleObject(thread, INFINITE);
      ::CloseHandle(thread);
    }
    ::WaitForSingleObject(child.get(), INFINITE);
    DWORD status = 0;
    if (!::GetExitCodeProcess(child.get(), &status)) {
      return HostError("run", program, ::GetLastError());
    }
    for (const PipeJob* job : {&writer, &errors, &output}) {
      if (job->failure != 0) return HostError("run", program, job->failure);
    }
    result->status = static_cast<int>(status);
    return Error();
  }
};

}  // namespace

Host& Native() {
  static Host* native = [] {
    // A missing disk or a file that will not load must come back as an
    // error code, never as a dialog box waiting for a click.
    const UINT mode = ::GetErrorMode();
    ::SetErrorMode(mode | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    static WindowsFileSystem fs;
    static WindowsClock clock;
    static WindowsStream out(STD_OUTPUT_HANDLE, "/dev/stdout");
    static WindowsStream err(STD_ERROR_HANDLE, "/dev/stderr");
    static WindowsStandardInput in;
    static WindowsProcessRunner processes;
    static Host host{fs, clock, out, err, in, processes, kNativeStyle, &ExecutablePath, &NewSha256};
    return &host;
  }();
  return *native;
}

std::vector<std::string> CommandLine(int argc, char** argv) {
  // main's argv went through the C runtime's code page: characters outside
  // it are lost. The wide command line has them all, split by the system's
  // own quoting rules.
  (void)argc;
  (void)argv;
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* list = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (list == nullptr) return args;
  args.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
  for (int i = 0; i < count; ++i) args.push_back(ToUtf8(list[i]));
  ::LocalFree(list);
  return args;
}

std::string ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  // A path may be as long as 32,767 characters; the call says a buffer was
  // too small only by filling it completely.
  while (buffer.size() <= 65'536) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    if (n < buffer.size()) {
      buffer.resize(n);
      return ToUtf8(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
  return std::string();
}

}  // namespace host
