// A tree of files that a layout reads a migration directory from: the
// working tree through the host, or a revision of a git repository. Paths
// are formed by the tree's path style (host::Join) and named in messages
// as formed.
#ifndef MIGRATION_PLAN_INTERNAL_LAYOUTS_TREE_H_
#define MIGRATION_PLAN_INTERNAL_LAYOUTS_TREE_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/errors/error.h"
#include "internal/platform/host/host.h"

namespace layouts {

// One entry of a listed directory.
struct TreeEntry {
  std::string Name;
  host::EntryType Type = host::EntryType::kOther;
};

class Tree {
 public:
  virtual ~Tree() = default;

  // The path rules of the paths given to and formed for this tree.
  virtual host::PathStyle Style() const = 0;

  // Lists dir one level deep, without "." and "..", in no set order. A
  // failure is the tree's own error ("open DIR: ...", "read DIR: ...").
  [[nodiscard]] virtual errors::Error List(const std::string& dir,
                                           std::vector<TreeEntry>* entries) = 0;

  // Reads the whole of the file path. A failure is the tree's own error
  // ("open PATH: ...", "read PATH: ...").
  [[nodiscard]] virtual errors::Error Read(const std::string& path, std::string* bytes) = 0;

  // SHA-256 of bytes, as 64 lower-case hex digits.
  virtual std::string Sha256(std::string_view bytes) = 0;
  // A fresh digest of the same kind, for sums made over many files.
  virtual std::unique_ptr<host::Sha256> NewSha256() = 0;
};

// The working tree: the host's file system, path style and SHA-256.
class WorkingTree final : public Tree {
 public:
  explicit WorkingTree(host::Host& host) : host_(host) {}
  host::PathStyle Style() const override { return host_.style; }
  [[nodiscard]] errors::Error List(const std::string& dir,
                                   std::vector<TreeEntry>* entries) override;
  [[nodiscard]] errors::Error Read(const std::string& path, std::string* bytes) override;
  std::string Sha256(std::string_view bytes) override;
  std::unique_ptr<host::Sha256> NewSha256() override { return host_.new_sha256(); }

 private:
  host::Host& host_;
};

}  // namespace layouts

#endif  // MIGRATION_PLAN_INTERNAL_LAYOUTS_TREE_H_
