#include "internal/layouts/tree.h"

#include <memory>

#include "internal/platform/host/sha256.h"

namespace layouts {

namespace {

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
  if (err) entries->clear();
  return err;
}

errors::Error WorkingTree::Read(const std::string& path, std::string* bytes) {
  bytes->clear();
  std::unique_ptr<host::ReadableFile> file;
  if (errors::Error err = host_.fs.OpenFile(path, &file)) return err;
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kReadBufferSize);
  while (true) {
    std::size_t got = 0;
    if (errors::Error err = file->Read(buffer_.get(), kReadBufferSize, &got)) {
      bytes->clear();
      return err;
    }
    if (got == 0) return errors::Error();
    bytes->append(buffer_.get(), got);
  }
}

std::string WorkingTree::Sha256(std::string_view bytes) {
  std::unique_ptr<host::Sha256> digest = host_.new_sha256();
  digest->Update(bytes.data(), bytes.size());
  return host::HexDigest(digest->Finish());
}

}  // namespace layouts
