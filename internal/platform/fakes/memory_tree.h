// A tree of files held in memory, for the layouts' tables of cases: files
// by path, directories implied by the paths of the files under them.
#ifndef MIGRATION_PLAN_INTERNAL_PLATFORM_FAKES_MEMORY_TREE_H_
#define MIGRATION_PLAN_INTERNAL_PLATFORM_FAKES_MEMORY_TREE_H_

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/layouts/tree.h"
#include "internal/platform/host/sha256.h"

namespace fakes {

class MemoryTree final : public layouts::Tree {
 public:
  // Paths use "/" (PathStyle::kPosix); a path ending in "/" makes an empty
  // directory.
  explicit MemoryTree(std::map<std::string, std::string> files,
                      std::unique_ptr<host::Sha256> (*new_sha256)() = &host::NewSha256)
      : files_(std::move(files)), new_sha256_(new_sha256) {}

  host::PathStyle Style() const override { return host::PathStyle::kPosix; }
  // Fails with "open DIR: no such file or directory" when nothing is under
  // dir.
  errors::Error List(const std::string& dir, std::vector<layouts::TreeEntry>* entries) override;
  // Fails with "open PATH: no such file or directory" for a path that is
  // no file.
  errors::Error Read(const std::string& path, std::string* bytes) override;
  // The digest the tree was made with: the real SHA-256 unless told.
  std::string Sha256(std::string_view bytes) override;
  std::unique_ptr<host::Sha256> NewSha256() override { return new_sha256_(); }

  // What was read, in order.
  const std::vector<std::string>& reads() const { return reads_; }

 private:
  std::map<std::string, std::string> files_;
  std::vector<std::string> reads_;
  std::unique_ptr<host::Sha256> (*new_sha256_)();
};

}  // namespace fakes

#endif  // MIGRATION_PLAN_INTERNAL_PLATFORM_FAKES_MEMORY_TREE_H_
