// A revision of the git repository the program runs in, as a Tree: read
// through the git program (host::ProcessRunner), so that every build reads
// git the same way and tests swap the program out. A layout's Read works on
// it as on the working tree; paths are given as the user gave them,
// relative to the current directory, as git takes them from a
// subdirectory of its work tree.
//
// What a layout reading N files costs: one `git ls-tree` for every
// directory it lists that is not under one listed before (Preload lists
// several at once), and one `git cat-file --batch` for the first file it
// reads, which fetches every file under the listed directories whose name
// ends as that file's does from its first dot (".up.sql": the forward
// scripts, not the rollbacks the layout only looks for), or when there is
// no other, every file of its directory (past kBatchObjects files, those
// of its directory).
#ifndef MIGRATION_PLAN_INTERNAL_LAYOUTS_GIT_TREE_H_
#define MIGRATION_PLAN_INTERNAL_LAYOUTS_GIT_TREE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal/layouts/tree.h"
#include "internal/platform/errors/error.h"
#include "internal/platform/host/host.h"

namespace layouts {

// The parsing of git's output, pure functions of the bytes git wrote.
namespace git {

// One record of `git ls-tree -r -t -z`: "MODE TYPE OBJECT\tPATH\0", or with
// -l "MODE TYPE OBJECT SIZE\tPATH\0" (SIZE right-aligned, "-" for a tree or
// a commit).
struct LsTreeRecord {
  std::string_view Mode;
  std::string_view Type;    // "blob", "tree" or "commit"
  std::string_view Object;  // hexadecimal, as git wrote it
  bool HasSize = false;     // written with -l
  std::uint64_t Size = 0;   // with -l; 0 for a tree or a commit
  std::string_view Path;    // from the top of the work tree
};

// What a record is to a layout: a blob of mode 100644 or 100755 a regular
// file, a tree a directory, a link (120000) or a submodule (a commit)
// something else.
host::EntryType TypeOf(const LsTreeRecord& record);

// Splits out into its records, which refer to out. Fails on anything else:
// "unexpected output of git ls-tree: WHAT".
[[nodiscard]] errors::Error ParseLsTree(std::string_view out, std::vector<LsTreeRecord>* records);

// Where each of objects, in the order they were asked for, is in out, the
// output of `git cat-file --batch` fed one object a line: for each,
// "OBJECT blob SIZE\n", SIZE bytes and "\n". Fails when an object is
// missing or not a blob, or the output is cut short or longer:
// "unexpected output of git cat-file: WHAT" ("OBJECT missing" for a
// missing one).
struct Span {
  std::size_t Offset = 0;
  std::size_t Size = 0;
};
[[nodiscard]] errors::Error ParseCatFileBatch(std::string_view out,
                                              const std::vector<std::string>& objects,
                                              std::vector<Span>* spans);

}  // namespace git

// The tree of one commit of the repository the current directory is in.
class GitTree final : public Tree {
 public:
  // Files under the listed directories are fetched in one batch up to
  // this many files.
  static constexpr std::size_t kBatchObjects = 100'000;

  // commit: a full object id; prefix: the current directory relative to
  // the top of the work tree, "" or ending in "/" (git rev-parse
  // --show-prefix); top: the top of the work tree (--show-toplevel), for
  // absolute paths; label names the revision in messages ("main's merge
  // base 1a2b3c4").
  GitTree(host::Host& host, std::string commit, std::string prefix, std::string top,
          std::string label);

  host::PathStyle Style() const override { return host_.style; }
  // Fails "open DIR: not in LABEL" where the revision has no directory
  // there; that is no failure of the tree (Failed).
  [[nodiscard]] errors::Error List(const std::string& dir,
                                   std::vector<TreeEntry>* entries) override;
  // Fails "open PATH: not in LABEL", "read PATH: is a directory" or "read
  // PATH: not a regular file in LABEL" (a link or a submodule), besides
  // git's failures.
  [[nodiscard]] errors::Error Read(const std::string& path, std::string* bytes) override;
  std::string Sha256(std::string_view bytes) override;
  std::unique_ptr<host::Sha256> NewSha256() override { return host_.new_sha256(); }

  // Lists dirs (as List takes them) in one git run, ahead of the layout.
  [[nodiscard]] errors::Error Preload(const std::vector<std::string>& dirs);

  // Whether anything failed but the absence of a directory or a file: git
  // itself, its output, a path outside the repository, a read of anything
  // but a regular file.
  bool Failed() const { return failed_; }

  // How many git processes the tree ran.
  std::size_t Runs() const { return runs_; }

 private:
  struct Node {
    host::EntryType Type = host::EntryType::kOther;
    std::string Object;
    std::uint64_t Size = 0;
  };
  errors::Error Fail(errors::Error err);
  // path (as the user gave it, by Style) as a path from the top: "" for
  // the top itself; fails for a path outside the work tree.
  errors::Error Resolve(const std::string& path, std::string* resolved);
  bool Loaded(std::string_view path) const;
  errors::Error Load(std::vector<std::string> roots);
  errors::Error Fetch(const std::string& file);

  host::Host& host_;
  std::string commit_;
  std::string prefix_;
  std::string top_;
  std::string label_;
  bool failed_ = false;
  std::size_t runs_ = 0;
  std::vector<std::string> roots_;                          // listed, from the top
  std::map<std::string, std::vector<TreeEntry>> listings_;  // every directory under roots_
  std::map<std::string, Node> nodes_;                       // every entry under roots_
  std::vector<std::string> batches_;                        // cat-file outputs
  struct Stored {
    std::size_t Batch = 0;
    git::Span Where;
  };
  std::unordered_map<std::string, Stored> blobs_;  // by object id
};

// The commit a -base revision stands for: the merge base of rev and HEAD
// in the repository of the current directory, with what a GitTree of it
// needs. Each failure is one line, for the user:
//   "-base: git is not installed (or not on PATH)"
//   "-base: not inside a git repository"
//   "-base: unknown revision "REV"" (with how to fetch it in a shallow clone)
//   "-base: HEAD has no commit yet"
//   "-base: the shallow clone lacks the merge base of "REV" and HEAD: ..."
//     (how to fetch it: git fetch --deepen / --unshallow, fetch-depth: 0)
//   "-base: "REV" and HEAD have no commit in common"
//   "-base: git ...: GIT'S MESSAGE" for any other failure of git.
// rev must not start with "-" (the caller refuses it as a malformed command
// line).
struct MergeBase {
  std::string Commit;  // the full object id
  std::string Prefix;
  std::string Top;
};
[[nodiscard]] errors::Error FindMergeBase(host::Host& host, std::string_view rev, MergeBase* base);

}  // namespace layouts

#endif  // MIGRATION_PLAN_INTERNAL_LAYOUTS_GIT_TREE_H_
