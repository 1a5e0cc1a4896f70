// The host layer on Windows. Every call goes through the wide (UTF-16)
// Win32 API; the rest of the program sees UTF-8 only.

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <shellapi.h>

#include <climits>
#include <cstdlib>

#include "internal/platform/host/host.h"
#include "internal/platform/host/utf16.h"

namespace host {

std::wstring ToUtf16(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  // The API counts in int; the program converts paths and messages, far
  // below that limit.
  if (utf8.size() > static_cast<std::size_t>(INT_MAX)) std::abort();
  const int length = static_cast<int>(utf8.size());
  // Flags 0: invalid input becomes U+FFFD instead of failing the call.
  const int needed = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (needed <= 0) std::abort();
  std::wstring utf16(static_cast<std::size_t>(needed), L'\0');
  if (::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, utf16.data(), needed) != needed) {
    std::abort();
  }
  return utf16;
}

std::string ToUtf8(std::wstring_view utf16) {
  if (utf16.empty()) return std::string();
  if (utf16.size() > static_cast<std::size_t>(INT_MAX)) std::abort();
  const int length = static_cast<int>(utf16.size());
  const int needed =
      ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) std::abort();
  std::string utf8(static_cast<std::size_t>(needed), '\0');
  if (::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, utf8.data(), needed, nullptr,
                            nullptr) != needed) {
    std::abort();
  }
  return utf8;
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

bool IsSeparatorChar(wchar_t c) { return c == L'\\' || c == L'/'; }

// The pattern that lists every entry of dir. A bare drive ("C:") means the
// current directory of that drive, so no separator goes between it and
// the wildcard; "C:\*" would be its root.
std::wstring ListPattern(const std::wstring& dir) {
  std::wstring pattern = dir;
  const bool bare_drive = dir.size() == 2 && dir[1] == L':';
  if (!IsSeparatorChar(dir.back()) && !bare_drive) pattern.push_back(L'\\');
  pattern.push_back(L'*');
  return pattern;
}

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

class WindowsFile final : public ReadableFile {
 public:
  WindowsFile(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  ~WindowsFile() override { ::CloseHandle(handle_); }
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;

  Error Read(char* buffer, std::size_t capacity, std::size_t* got) override {
    *got = 0;
    // ReadFile counts in DWORD; a shorter read is allowed by the contract.
    const DWORD request = capacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(capacity);
    DWORD n = 0;
    if (!::ReadFile(handle_, buffer, request, &n, nullptr)) {
      const DWORD code = ::GetLastError();
      // The end of a pipe's data, should the path name one.
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return Error();
      return HostError("read", path_, code);
    }
    *got = n;
    return Error();
  }

 private:
  HANDLE handle_;
  std::string path_;
};

class WindowsFileSystem final : public FileSystem {
 public:
  Error ListDirectory(const std::string& dir, std::vector<DirEntry>* entries) override {
    entries->clear();
    const std::wstring wide_dir = ToUtf16(dir);
    // An empty name is no directory, as on POSIX; the pattern "\*" would
    // list the root of the current drive.
    if (wide_dir.empty()) return HostError("open", dir, ERROR_PATH_NOT_FOUND);
    WIN32_FIND_DATAW data;
    HANDLE handle = ::FindFirstFileExW(ListPattern(wide_dir).c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      // Nothing matched: a directory without even "." and ".." (the root of
      // an empty drive). A missing directory fails with this code too on
      // some systems, hence the second look.
      if (code == ERROR_FILE_NOT_FOUND && IsDirectory(wide_dir)) return Error();
      return HostError("open", dir, code);
    }
    FindHandle find(handle);
    for (;;) {
      const std::wstring_view name(data.cFileName);
      if (name != L"." && name != L"..") {
        entries->push_back(DirEntry{ToUtf8(name), IsDirectoryEntry(data)});
      }
      if (!::FindNextFileW(find.get(), &data)) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_NO_MORE_FILES) return Error();
        entries->clear();
        return HostError("read", dir, code);
      }
    }
  }

  Error OpenForRead(const std::string& path, std::unique_ptr<ReadableFile>* file) override {
    // Other programs may write, rename or delete the file meanwhile, as
    // they could on POSIX.
    HANDLE handle = ::CreateFileW(ToUtf16(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return HostError("open", path, ::GetLastError());
    *file = std::make_unique<WindowsFile>(handle, path);
    return Error();
  }

  bool Exists(const std::string& path) override {
    const std::wstring wide = ToUtf16(path);
    if (wide.empty()) return false;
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
    // Older consoles refuse one write much beyond 64 KiB, so a console gets
    // the bytes in pieces and WriteAll goes on with the rest; files and
    // pipes take the whole request at once.
    constexpr std::size_t kMaxConsoleRequest = 1u << 16;
    constexpr std::size_t kMaxRequest = 0x7fffffffu;
    const std::size_t limit =
        ::GetFileType(handle) == FILE_TYPE_CHAR ? kMaxConsoleRequest : kMaxRequest;
    const DWORD request = static_cast<DWORD>(size < limit ? size : limit);
    DWORD n = 0;
    // WriteFile, not WriteConsoleW or the C runtime: the bytes go out as
    // they are, with no line-end translation and no code page conversion.
    if (!::WriteFile(handle, data, request, &n, nullptr)) {
      // A pipe whose reader has gone (ERROR_NO_DATA, or ERROR_PIPE_NOT_CONNECTED
      // under wine) is a refused write like any other.
      return HostError("write", name_, ::GetLastError());
    }
    *written = n;
    return Error();
  }

 private:
  DWORD which_;
  const char* name_;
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
    static Host host{fs, clock, out, err};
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
