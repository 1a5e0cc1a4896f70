/*
 * List derives a directory's entries from the sorted file paths under it, Read hands out bytes by
 * exact path, and Sha256 hashes with the digest the tree was built with.
 */
#include "internal/platform/fakes/memory_tree.h"

#include <memory>

#include "internal/platform/host/sha256.h"

namespace fakes {

errors::Error MemoryTree::List(const std::string& dir, std::vector<layouts::TreeEntry>* entries) {
  entries->clear();
  // Example: with "a/b.txt" and "a/c/d.txt", List("a") gives b.txt as a file and c as a directory;
  // "." lists the top.
  const std::string prefix = dir == "." ? std::string() : dir + "/";
  bool found = false;
  for (const auto& [path, bytes] : files_) {
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    // Also set by the path "a/" itself, so an empty directory lists as empty rather than failing.
    found = true;
    const std::string rest = path.substr(prefix.size());
    if (rest.empty()) continue;
    const std::size_t slash = rest.find('/');
    const std::string name = rest.substr(0, slash);
    // No listing gives an empty name, "." or "..".
    if (name.empty() || name == "." || name == "..") continue;
    const host::EntryType type =
        slash == std::string::npos ? host::EntryType::kRegular : host::EntryType::kDirectory;
    // Paths under one child name sit together in the sorted map, so checking the last entry drops
    // repeats.
    if (!entries->empty() && entries->back().Name == name) continue;
    entries->push_back({name, type});
  }
  if (!found) return errors::Error::New("open " + dir + ": no such file or directory");
  return errors::Error();
}

errors::Error MemoryTree::Read(const std::string& path, std::string* bytes) {
  reads_.push_back(path);
  auto it = files_.find(path);
  // A path ending in "/" marks an empty directory, not a file.
  if (it == files_.end() || path.empty() || path.back() == '/') {
    bytes->clear();
    return errors::Error::New("open " + path + ": no such file or directory");
  }
  *bytes = it->second;
  return errors::Error();
}

std::string MemoryTree::Sha256(std::string_view bytes) {
  std::unique_ptr<host::Sha256> digest = new_sha256_();
  digest->Update(bytes.data(), bytes.size());
  return host::HexDigest(digest->Finish());
}

}  // namespace fakes
