// host::Clean, Join and Base, in both path styles, and the extended-length
// form of Windows paths, on any bytes. The input is a path; split at its
// first NUL byte it is also a directory and a name to join (or a current
// directory).
//
// Cleaning twice changes nothing; a joined path is already clean; a base
// name holds no separator unless it is the separator alone. A clean POSIX
// path has the shape Clean promises: no empty or "." element, ".." only
// leading a relative path, no trailing separator. A clean Windows path
// uses "\" only.
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "internal/platform/host/path.h"

namespace {

using host::PathStyle;

std::string Show(PathStyle style, std::string_view what, std::string_view path) {
  return std::string(style == PathStyle::kPosix ? "posix " : "windows ") + std::string(what) +
         ": " + std::string(path);
}

void CheckCleanShape(std::string_view c) {
  const std::string shown(c);
  if (c == "/" || c == ".") return;
  FUZZ_CHECK(c.back() != '/', shown);
  std::string_view rest = c;
  const bool rooted = rest.front() == '/';
  if (rooted) rest.remove_prefix(1);
  bool leading = true;  // still in the leading run of ".."
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t slash = rest.find('/', start);
    if (slash == std::string_view::npos) slash = rest.size();
    const std::string_view element = rest.substr(start, slash - start);
    FUZZ_CHECK(!element.empty() && element != ".", shown);
    if (element == "..") {
      FUZZ_CHECK(leading && !rooted, shown);
    } else {
      leading = false;
    }
    start = slash + 1;
  }
}

void CheckStyle(PathStyle style, std::string_view path, std::string_view dir,
                std::string_view name) {
  for (std::string_view p : {path, dir, name}) {
    const std::string c = host::Clean(style, p);
    FUZZ_CHECK(!c.empty(), Show(style, "clean of", p));
    FUZZ_CHECK(host::Clean(style, c) == c, Show(style, "clean twice", p));
    if (style == PathStyle::kPosix) CheckCleanShape(c);
    if (style == PathStyle::kWindows) FUZZ_CHECK(c.find('/') == std::string::npos, c);
    FUZZ_CHECK(host::VolumeNameLength(style, p) <= p.size(), Show(style, "volume of", p));
  }

  const std::string joined = host::Join(style, dir, name);
  FUZZ_CHECK(host::Clean(style, joined) == joined, Show(style, "join", joined));
  FUZZ_CHECK(host::Join(style, "", name) == host::Clean(style, name), Show(style, "join", name));

  const std::string base = host::Base(style, path);
  FUZZ_CHECK(!base.empty(), Show(style, "base of", path));
  const std::string separator(1, host::Separator(style));
  if (base != separator) {
    for (char c : base) FUZZ_CHECK(!host::IsSeparator(style, c), Show(style, "base", base));
  }
}

// The extended-length form of dir, against name as the current directory:
// none, dir itself (already a device path), or "\\?\" and a path that the
// system takes as it is: "\" only, no empty, "." or ".." element after the
// root. It is a device path, so it is its own form.
void CheckExtendedLength(std::string_view dir, std::string_view current_dir) {
  const std::string e = host::ExtendedLengthPath(dir, current_dir);
  if (e.empty() || e == dir) return;
  const std::string shown = Show(PathStyle::kWindows, "extended", e);
  FUZZ_CHECK(e.substr(0, 4) == "\\\\?\\", shown);
  FUZZ_CHECK(e.find('/') == std::string::npos, shown);
  FUZZ_CHECK(host::ExtendedLengthPath(e, current_dir) == e, shown);
  const bool unc = e.substr(0, 8) == "\\\\?\\UNC\\";
  std::string_view rest = std::string_view(e).substr(unc ? 8 : 4);
  // The drive or the server and share, then the elements.
  for (int skip = unc ? 2 : 1; skip > 0 && !rest.empty(); --skip) {
    const std::size_t slash = rest.find('\\');
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t slash = rest.find('\\', start);
    if (slash == std::string_view::npos) slash = rest.size();
    const std::string_view element = rest.substr(start, slash - start);
    FUZZ_CHECK(!element.empty() && element != "." && element != "..", shown);
    start = slash + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path = fuzz::AsText(data, size);
  const std::size_t nul = path.find('\0');
  const std::string_view dir = path.substr(0, nul);
  const std::string_view name =
      nul == std::string_view::npos ? std::string_view() : path.substr(nul + 1);
  CheckStyle(PathStyle::kPosix, path, dir, name);
  CheckStyle(PathStyle::kWindows, path, dir, name);
  CheckExtendedLength(dir, name);
  CheckExtendedLength(dir, "C:\\work");
  return 0;
}
