#include "internal/platform/host/path.h"

#include <vector>

namespace host {

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Appends the cleaned elements of rest (what follows the volume name) to
// out: the root separator if rest has one, then the elements kept.
void CleanElements(PathStyle style, std::string_view rest, std::string* out) {
  const char sep = Separator(style);
  const bool rooted = !rest.empty() && IsSeparator(style, rest.front());
  std::vector<std::string_view> kept;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsSeparator(style, rest[i])) ++i;
    std::size_t start = i;
    while (i < rest.size() && !IsSeparator(style, rest[i])) ++i;
    std::string_view element = rest.substr(start, i - start);
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(element);
      }
      // ".." right after the root is the root itself.
      continue;
    }
    kept.push_back(element);
  }
  if (rooted) out->push_back(sep);
  for (std::size_t k = 0; k < kept.size(); ++k) {
    if (k > 0) out->push_back(sep);
    out->append(kept[k]);
  }
}

bool IsWindowsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveAbsolute(std::string_view path) {
  return path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' && IsWindowsSeparator(path[2]);
}

// "\\?\x", "\\.\x", and the same with "/": the system's device namespace.
bool IsDevicePath(std::string_view path) {
  return path.size() >= 4 && IsWindowsSeparator(path[0]) && IsWindowsSeparator(path[1]) &&
         (path[2] == '?' || path[2] == '.') && IsWindowsSeparator(path[3]);
}

// An absolute path split into the extended-length form of its root
// ("\\?\C:", "\\?\UNC\server\share") and the rest. A path already in the
// extended-length form (a current directory may be one) gives the same
// root. False for anything else.
bool SplitAbsolute(std::string_view path, std::string* root, std::string* rest) {
  std::string plain;
  if (path.substr(0, 8) == "\\\\?\\UNC\\") {
    plain = "\\\\" + std::string(path.substr(8));
  } else if (path.substr(0, 4) == "\\\\?\\") {
    plain = path.substr(4);
  } else {
    plain = path;
  }
  if (IsDriveAbsolute(plain)) {
    *root = "\\\\?\\" + plain.substr(0, 2);
    *rest = plain.substr(2);
    return true;
  }
  const std::size_t volume = VolumeNameLength(PathStyle::kWindows, plain);
  if (volume == 0 || !IsWindowsSeparator(plain[0])) return false;
  // \\server\share: its separators become "\", the two names stay.
  *root = "\\\\?\\UNC\\";
  for (char c : std::string_view(plain).substr(2, volume - 2)) {
    root->push_back(IsWindowsSeparator(c) ? '\\' : c);
  }
  *rest = plain.substr(volume);
  return true;
}

bool IsDriveRoot(std::string_view root) { return root.size() == 6 && root[5] == ':'; }

// Appends the elements of rest to elements, "." dropped and ".." taking
// the last one away; nothing goes above the root.
void ResolveElements(std::string_view rest, std::vector<std::string_view>* elements) {
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsWindowsSeparator(rest[i])) ++i;
    const std::size_t start = i;
    while (i < rest.size() && !IsWindowsSeparator(rest[i])) ++i;
    const std::string_view element = rest.substr(start, i - start);
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!elements->empty()) elements->pop_back();
      continue;
    }
    elements->push_back(element);
  }
}

}  // namespace

char Separator(PathStyle style) { return style == PathStyle::kWindows ? '\\' : '/'; }

bool IsSeparator(PathStyle style, char c) {
  return c == '/' || (style == PathStyle::kWindows && c == '\\');
}

std::size_t VolumeNameLength(PathStyle style, std::string_view path) {
  if (style != PathStyle::kWindows) return 0;
  if (path.size() >= 2 && path[1] == ':' && IsLetter(path[0])) return 2;
  // \\server\share, and the device forms \\.\name and \\?\name.
  if (path.size() >= 3 && IsSeparator(style, path[0]) && IsSeparator(style, path[1]) &&
      !IsSeparator(style, path[2])) {
    std::size_t i = 2;
    while (i < path.size() && !IsSeparator(style, path[i])) ++i;  // server
    if (i + 1 >= path.size() || IsSeparator(style, path[i + 1])) return 0;
    ++i;
    while (i < path.size() && !IsSeparator(style, path[i])) ++i;  // share
    return i;
  }
  return 0;
}

std::string Clean(PathStyle style, std::string_view path) {
  const std::size_t volume_length = VolumeNameLength(style, path);
  std::string out;
  out.reserve(path.size() + 2);
  for (char c : path.substr(0, volume_length)) out.push_back(IsSeparator(style, c) ? '\\' : c);
  std::string_view rest = path.substr(volume_length);
  if (rest.empty() && volume_length > 0) {
    // "\\server\share" is complete; a bare drive "C:" means its current
    // directory there.
    if (!IsSeparator(style, out[1])) out.push_back('.');
    return out;
  }
  const std::size_t elements_start = out.size();
  CleanElements(style, rest, &out);
  if (out.size() == elements_start) out.push_back('.');
  if (style == PathStyle::kWindows && volume_length == 0) {
    // A relative path whose first element holds a colon would read as a
    // drive ("a/../c:x" cleans to "c:x"); keep it relative.
    std::size_t first_end = out.find('\\');
    if (out.substr(0, first_end).find(':') != std::string::npos) out.insert(0, ".\\");
  }
  return out;
}

std::string Join(PathStyle style, std::string_view dir, std::string_view name) {
  if (dir.empty()) return Clean(style, name);
  std::string joined(dir);
  const bool bare_drive =
      style == PathStyle::kWindows && dir.size() == 2 && VolumeNameLength(style, dir) == 2;
  if (!IsSeparator(style, dir.back()) && !bare_drive) joined.push_back(Separator(style));
  joined.append(name);
  return Clean(style, joined);
}

std::string JoinPrefix(PathStyle style, std::string_view dir) {
  // Any name that joins by appending would do in place of "x".
  std::string prefix = Join(style, dir, "x");
  prefix.pop_back();
  return prefix;
}

bool JoinsByAppending(PathStyle style, std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (style == PathStyle::kPosix) return name.find('/') == std::string_view::npos;
  for (char c : name) {
    if (c == '\\' || c == '/' || c == ':') return false;
  }
  return true;
}

std::string Base(PathStyle style, std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && IsSeparator(style, path.back())) path.remove_suffix(1);
  path.remove_prefix(VolumeNameLength(style, path));
  std::size_t i = path.size();
  while (i > 0 && !IsSeparator(style, path[i - 1])) --i;
  path.remove_prefix(i);
  if (path.empty()) return std::string(1, Separator(style));
  return std::string(path);
}

bool IsDriveRelative(std::string_view path) {
  return path.size() >= 2 && IsLetter(path[0]) && path[1] == ':' && !IsDriveAbsolute(path);
}

std::string ExtendedLengthPath(std::string_view path, std::string_view current_dir) {
  if (IsDevicePath(path)) return std::string(path);
  std::string root;
  std::string base;  // what path is relative to, less its root
  std::string_view rest = path;
  if (IsDriveAbsolute(path) ||
      (path.size() >= 2 && IsWindowsSeparator(path[0]) && IsWindowsSeparator(path[1]))) {
    // Absolute on its own; a network path without a share has no form.
    if (!SplitAbsolute(path, &root, &base)) return std::string();
    rest = std::string_view();
  } else {
    if (!SplitAbsolute(current_dir, &root, &base)) return std::string();
    if (!path.empty() && IsWindowsSeparator(path[0])) {
      base.clear();  // rooted: on the current directory's drive or share
    } else if (IsDriveRelative(path)) {
      const auto upper = [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
      };
      // The current directory of another drive was not given: its root.
      if (!IsDriveRoot(root) || upper(root[4]) != upper(path[0])) {
        root = "\\\\?\\" + std::string(path.substr(0, 2));
        base.clear();
      }
      rest.remove_prefix(2);
    }
  }
  std::vector<std::string_view> elements;
  ResolveElements(base, &elements);
  ResolveElements(rest, &elements);
  std::string out = root;
  for (std::string_view element : elements) {
    out.push_back('\\');
    out.append(element);
  }
  // A drive's root needs its separator ("\\?\C:" is the volume itself).
  if (elements.empty() && IsDriveRoot(root)) out.push_back('\\');
  return out;
}

}  // namespace host
