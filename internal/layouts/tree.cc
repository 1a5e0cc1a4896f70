/*
 * Reads a migration directory from the host's own file system. List collects a directory visit
 * into entries, Read fills the caller's string from an opened file in chunks that grow with the
 * file, and Sha256 hashes through a fresh host digest on each call.
 */
#include "internal/layouts/tree.h"

#include <algorithm>
#include <memory>

#include "internal/platform/host/sha256.h"

namespace layouts {

namespace {

constexpr std::size_t kFirstReadSize = 4 * 1024;
constexpr std::size_t kReadBufferSize = 128 * 1024;

}  // namespace

errors::Error WorkingTree::List(const std::string& dir, std::vector<TreeEntry>* entries) {
  entries->clear();
  std::unique_ptr<host::Directory> directory;
  errors::Error err = host_.fs.VisitDirectory(
      dir,
      [entries](const host::ListedEntry& entry) {
        entries->push_back({std::string(entry.name), entry.type});
      },
      &directory);
  // An error clears whatever the visit had already added, so a caller never sees part of a
  // listing.
  if (err) entries->clear();
  return err;
}

errors::Error WorkingTree::Read(const std::string& path, std::string* bytes) {
  bytes->clear();
  std::unique_ptr<host::ReadableFile> file;
  if (errors::Error err = host_.fs.OpenFile(path, &file)) return err;
  // Straight into bytes, in reads that grow with the file: a small script
  // costs one small read and one at its end.
  std::size_t size = 0;
  std::size_t chunk = kFirstReadSize;
  while (true) {
    if (bytes->size() < size + chunk) bytes->resize(size + chunk);
    std::size_t got = 0;
    if (errors::Error err = file->Read(bytes->data() + size, chunk, &got)) {
      bytes->clear();
      return err;
    }
    if (got == 0) {
      bytes->resize(size);
      return errors::Error();
    }
    size += got;
    // The next read asks for as much as has been read so far, capped at kReadBufferSize: full
    // reads go 4 KiB, 4, 8, 16 and so on, up to 131072 bytes.
    chunk = std::min(kReadBufferSize, std::max(chunk, size));
  }
}

std::string WorkingTree::Sha256(std::string_view bytes) {
  std::unique_ptr<host::Sha256> digest = host_.new_sha256();
  digest->Update(bytes.data(), bytes.size());
  return host::HexDigest(digest->Finish());
}

}  // namespace layouts
