/*
 * Presents the files of one git commit as a read-only directory tree, answering from git's output
 * instead of the working tree. GitTree resolves each path against the repository top or its
 * prefix. One git ls-tree run per Load lists whole subtrees into maps of listings and nodes keyed
 * by path. Reads pull blob contents in batches through git cat-file --batch, keeping each batch's
 * output and a span per object, and the parsers in namespace git clear their results on any
 * malformed output. FindMergeBase asks git for the shallow flag, prefix, top and merge base of a
 * revision and HEAD, matching what GitTree's constructor takes.
 */
#include "internal/layouts/git_tree.h"

#include <algorithm>
#include <functional>
#include <unordered_set>
#include <utility>

#include "internal/platform/host/path.h"
#include "internal/platform/host/sha256.h"
#include "internal/platform/text/quote.h"

namespace layouts {

namespace git {

namespace {

// Accepts only lower-case hex digits, the form in which git prints object ids; the empty string is
// rejected.
bool IsHex(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Allowing at most 19 digits keeps the value below 10^19, so value * 10 + digit cannot overflow a
// 64-bit unsigned integer, whose maximum is about 1.8 * 10^19. On failure *size is left unchanged.
bool ParseSize(std::string_view s, std::uint64_t* size) {
  if (s.empty() || s.size() > 19) return false;
  std::uint64_t value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  *size = value;
  return true;
}

errors::Error LsTreeError(std::string_view what) {
  return errors::Error::New("unexpected output of git ls-tree: " + std::string(what));
}

errors::Error CatFileError(std::string_view what) {
  return errors::Error::New("unexpected output of git cat-file: " + std::string(what));
}

}  // namespace

// Only trees, and blobs of mode 100644 or 100755, are directories and regular files. Symbolic
// links (120000), submodule commits and anything else are kOther, which Read refuses.
host::EntryType TypeOf(const LsTreeRecord& record) {
  if (record.Type == "tree") return host::EntryType::kDirectory;
  if (record.Type == "blob" && (record.Mode == "100644" || record.Mode == "100755")) {
    return host::EntryType::kRegular;
  }
  return host::EntryType::kOther;
}

// Parses -z output, where each record ends in NUL and reads "MODE TYPE OBJECT[ SIZE]\tPATH". Any
// bad record clears records and returns an error, so a caller never sees a partial listing.
errors::Error ParseLsTree(std::string_view out, std::vector<LsTreeRecord>* records) {
  records->clear();
  while (!out.empty()) {
    const std::size_t end = out.find('\0');
    if (end == std::string_view::npos) {
      records->clear();
      return LsTreeError("a record without its NUL");
    }
    std::string_view line = out.substr(0, end);
    out.remove_prefix(end + 1);
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
      records->clear();
      return LsTreeError("a record without a tab: " + text::Quote(line));
    }
    LsTreeRecord record;
    // Everything after the first tab is the path, so a tab inside a name survives.
    record.Path = line.substr(tab + 1);
    std::string_view head = line.substr(0, tab);
    std::string_view fields[4];
    std::size_t count = 0;
    bool sized = true;
    // Splits the head on spaces into at most four fields; a fifth field marks the record as
    // malformed.
    while (!head.empty()) {
      const std::size_t space = head.find(' ');
      const std::string_view field = head.substr(0, space);
      head.remove_prefix(space == std::string_view::npos ? head.size() : space + 1);
      if (field.empty()) continue;  // the size is right-aligned
      if (count == 4) {
        sized = false;
        break;
      }
      fields[count++] = field;
    }
    // Four fields mean a size column is present; three mean none, and Size is then not set.
    record.HasSize = count == 4;
    sized = sized && (count == 3 || count == 4);
    // With fewer than three fields the missing ones stay empty, but sized is already false then
    // and the record is rejected.
    record.Mode = fields[0];
    record.Type = fields[1];
    record.Object = fields[2];
    const bool known_type =
        record.Type == "blob" || record.Type == "tree" || record.Type == "commit";
    // Example: "100644 blob 0a1b 12" passes with Size 12, and a tree or commit must show "-" as
    // its size. A mode that is not six characters, an unknown type or a non-hex object fails.
    if (!sized || record.Path.empty() || record.Mode.size() != 6 || !known_type ||
        !IsHex(record.Object) ||
        !(!record.HasSize || (record.Type == "blob" ? ParseSize(fields[3], &record.Size)
                                                    : fields[3] == "-"))) {
      records->clear();
      return LsTreeError(text::Quote(line));
    }
    records->push_back(record);
  }
  return errors::Error();
}

// Splits git cat-file --batch output for the objects asked, in their order. Each object is a
// header "OBJECT blob SIZE", a newline, SIZE bytes and another newline. A missing object, a header
// naming another object or type, short output or extra output clears spans and fails.
errors::Error ParseCatFileBatch(std::string_view out, const std::vector<std::string>& objects,
                                std::vector<Span>* spans) {
  spans->clear();
  std::size_t at = 0;
  for (const std::string& object : objects) {
    const std::size_t end = out.find('\n', at);
    if (end == std::string_view::npos) {
      spans->clear();
      return CatFileError("cut short before " + object);
    }
    const std::string_view header = out.substr(at, end - at);
    at = end + 1;
    if (header == object + " missing") {
      spans->clear();
      return CatFileError(object + " missing");
    }
    const std::string expected = object + " blob ";
    std::uint64_t size = 0;
    if (header.substr(0, expected.size()) != expected ||
        !ParseSize(header.substr(expected.size()), &size)) {
      spans->clear();
      return CatFileError(text::Quote(header));
    }
    // size is compared with what remains before anything is subtracted, so the subtraction cannot
    // wrap. One more byte must remain, and it must be the newline after the content. Example: "abc
    // blob 1\nx\n" gives at 11, size 1 and out[12] == '\n', so the span is {11, 1} and at becomes
    // 13, the full length.
    if (size > out.size() - at || out.size() - at - size < 1 || out[at + size] != '\n') {
      spans->clear();
      return CatFileError("cut short in " + object);
    }
    spans->push_back({at, static_cast<std::size_t>(size)});
    at += static_cast<std::size_t>(size) + 1;
  }
  // Output past the last object asked for means git answered something other than the request.
  if (at != out.size()) {
    spans->clear();
    return CatFileError("more than was asked for");
  }
  return errors::Error();
}

}  // namespace git

namespace {

// The first line of what git wrote on standard error, or its status.
std::string GitMessage(const host::ProcessResult& result) {
  std::string_view err = result.err;
  // Cuts at the first CR or LF, so a Windows line end is dropped too; empty stderr gives "exit
  // status N" instead.
  const std::size_t end = err.find_first_of("\r\n");
  if (end != std::string_view::npos) err = err.substr(0, end);
  if (err.empty()) return "exit status " + std::to_string(result.status);
  return std::string(err);
}

// Runs git with args; a failure to start it, or a status other than 0 and
// accepted, is an error of "git WHAT".
errors::Error RunGit(host::Host& host, const std::vector<std::string>& args,
                     std::string_view input, host::ProcessResult* result, bool* not_found,
                     int accepted = 0) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.emplace_back("git");
  for (const std::string& arg : args) argv.push_back(arg);
  *not_found = false;
  if (errors::Error err = host.processes.Run(argv, input, result, not_found)) return err;
  // accepted lets a caller take one nonzero status, such as 1 from rev-parse --verify --quiet or
  // from merge-base, as an answer; result still holds that run's output and status.
  if (result->status != 0 && result->status != accepted) {
    // Named by its subcommand, the first argument that is no option.
    auto name = std::find_if(args.begin(), args.end(),
                             [](const std::string& arg) { return arg.empty() || arg[0] != '-'; });
    return errors::Error::New("git " + (name == args.end() ? std::string() : *name) + ": " +
                              GitMessage(*result));
  }
  return errors::Error();
}

// True when path is root or lies below it: root "db" takes "db" and "db/x" but not "dbx", and the
// empty root takes every path.
bool Within(std::string_view path, std::string_view root) {
  if (root.empty()) return true;
  return path.size() >= root.size() && path.substr(0, root.size()) == root &&
         (path.size() == root.size() || path[root.size()] == '/');
}

// A path with no slash has the top, "", as its parent.
std::string Parent(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

// Returns the next line without its newline and moves text past it; a last line without a newline
// is taken whole.
std::string_view Line(std::string_view* text) {
  const std::size_t end = text->find('\n');
  std::string_view line = text->substr(0, end);
  text->remove_prefix(end == std::string_view::npos ? text->size() : end + 1);
  return line;
}

const char kNotInstalled[] = "git is not installed (or not on PATH)";

}  // namespace

GitTree::GitTree(host::Host& host, std::string commit, std::string prefix, std::string top,
                 std::string label)
    : host_(host),
      commit_(std::move(commit)),
      prefix_(std::move(prefix)),
      top_(std::move(top)),
      label_(std::move(label)) {}

// Marks the tree failed and passes err on. It is used for git failures, paths outside the
// repository and unreadable entries, while a path the commit simply lacks returns its error
// without it.
errors::Error GitTree::Fail(errors::Error err) {
  failed_ = true;
  return err;
}

errors::Error GitTree::Resolve(const std::string& path, std::string* resolved) {
  std::string p = path;
  const bool windows = host_.style == host::PathStyle::kWindows;
  // On Windows, backslashes become slashes in the path and in top_ before any comparison.
  if (windows) std::replace(p.begin(), p.end(), '\\', '/');
  const bool absolute =
      (!p.empty() && p.front() == '/') || (windows && host::VolumeNameLength(host_.style, p) > 0);
  if (absolute) {
    std::string top = top_;
    if (windows) std::replace(top.begin(), top.end(), '\\', '/');
    while (top.size() > 1 && top.back() == '/') top.pop_back();
    // ASCII letters compare without case only on Windows; elsewhere every byte must match.
    const auto same = [windows](char a, char b) {
      if (windows && a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      if (windows && b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
      return a == b;
    };
    // Example: top "/repo" takes "/repo" and "/repo/db" but not "/repository". top.back() == '/'
    // holds only when top is "/", because the loop above strips trailing slashes down to one
    // character.
    const bool under = p.size() >= top.size() &&
                       std::equal(top.begin(), top.end(), p.begin(), same) &&
                       (p.size() == top.size() || p[top.size()] == '/' || top.back() == '/');
    if (!under) {
      return Fail(errors::Error::Host("open", path, "outside the git repository", 0));
    }
    // What remains starts with '/' or is empty, and the split below drops the empty first part.
    p = p.substr(top.size());
  } else {
    // prefix_ is joined without a separator, so it must be empty or end in '/'.
    p = prefix_ + p;
  }
  // Example: prefix "app/" with "../db/./V1.sql" keeps app, lets ".." pop it, then keeps db and
  // V1.sql, giving "db/V1.sql". A ".." with nothing left to pop would leave the repository, so it
  // fails.
  std::vector<std::string_view> parts;
  std::string_view rest = p;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) {
        return Fail(errors::Error::Host("open", path, "outside the git repository", 0));
      }
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  // The result has no leading or trailing slash, and the top itself is "".
  resolved->clear();
  for (const std::string_view part : parts) {
    if (!resolved->empty()) resolved->push_back('/');
    resolved->append(part);
  }
  return errors::Error();
}

// A path counts as loaded when it lies under any root a previous Load listed, so one listing of
// "db" serves every path below it.
bool GitTree::Loaded(std::string_view path) const {
  return std::any_of(roots_.begin(), roots_.end(),
                     [path](const std::string& root) { return Within(path, root); });
}

errors::Error GitTree::Load(std::vector<std::string> roots) {
  // Roots that are already covered are dropped and duplicates removed, so each git run lists only
  // new ground; with nothing new, git does not run.
  roots.erase(std::remove_if(roots.begin(), roots.end(),
                             [this](const std::string& root) { return Loaded(root); }),
              roots.end());
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  if (roots.empty()) return errors::Error();
  // Listed from the top, whatever the current directory: the paths then
  // need no undoing of git's own relative forms.
  // No sizes (-l): git would look up every object's header, which costs
  // more than the listing itself in a packed repository.
  std::vector<std::string> args = {"--literal-pathspecs", "ls-tree", "-r", "-t", "-z",
                                   "--full-tree", commit_, "--"};
  // The top as a root covers everything, so the whole commit is listed once without pathspecs.
  const bool everything = std::find(roots.begin(), roots.end(), "") != roots.end();
  if (everything) {
    roots = {""};
  } else {
    // The trailing slash makes ls-tree list inside the directory, and --literal-pathspecs keeps
    // wildcard characters in names from matching other paths.
    for (const std::string& root : roots) args.push_back(root + "/");
  }
  host::ProcessResult result;
  bool not_found = false;
  // runs_ counts the git processes started, one per Load or Fetch that reaches git.
  ++runs_;
  if (errors::Error err = RunGit(host_, args, "", &result, &not_found)) {
    return Fail(not_found ? errors::Error::New(kNotInstalled) : std::move(err));
  }
  std::vector<git::LsTreeRecord> records;
  if (errors::Error err = git::ParseLsTree(result.out, &records)) return Fail(std::move(err));
  const auto in_roots = [&roots](std::string_view path) {
    return std::any_of(roots.begin(), roots.end(),
                       [path](const std::string& root) { return Within(path, root); });
  };
  for (const git::LsTreeRecord& record : records) {
    const std::string path(record.Path);
    const host::EntryType type = git::TypeOf(record);
    if (!in_roots(path)) continue;  // a tree on the way down to a root
    // Each directory inside the roots gets a listing, even one that stays empty.
    if (type == host::EntryType::kDirectory) listings_[path];
    if (path.empty()) continue;
    const std::string parent = Parent(path);
    if (!in_roots(parent) && !everything) continue;  // the root itself
    // An entry is listed under its parent by its last element and type.
    listings_[parent].push_back({path.substr(parent.empty() ? 0 : parent.size() + 1), type});
    // nodes_ keeps the type, object id and size under the full path, for Read and Fetch to use
    // later.
    nodes_[path] = Node{type, std::string(record.Object), record.Size};
  }
  if (everything) listings_[""];  // the top is a directory, even of an empty commit
  // Roots are recorded even when git listed nothing under them, so an absent directory is not
  // asked for again; List then reports it as not in label_.
  for (std::string& root : roots) roots_.push_back(std::move(root));
  return errors::Error();
}

// Resolves every directory first and lists them all in one Load, so several directories cost one
// git run. The first path that fails to resolve stops the call before git runs.
errors::Error GitTree::Preload(const std::vector<std::string>& dirs) {
  std::vector<std::string> roots;
  for (const std::string& dir : dirs) {
    std::string resolved;
    if (errors::Error err = Resolve(dir, &resolved)) return err;
    roots.push_back(std::move(resolved));
  }
  return Load(std::move(roots));
}

// Loads the resolved directory on first use and copies its listing out. A directory the commit
// lacks is reported as not in label_ without marking the tree failed.
errors::Error GitTree::List(const std::string& dir, std::vector<TreeEntry>* entries) {
  entries->clear();
  std::string resolved;
  if (errors::Error err = Resolve(dir, &resolved)) return err;
  if (!Loaded(resolved)) {
    if (errors::Error err = Load({resolved})) return err;
  }
  auto it = listings_.find(resolved);
  if (it == listings_.end()) return errors::Error::Host("open", dir, "not in " + label_, 0);
  *entries = it->second;
  return errors::Error();
}

namespace {

// The part of path's last element from its first "." on (".up.sql"),
// a leading dot aside; empty for none.
std::string_view Suffix(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Searching from index 1 skips a leading dot: ".hidden" has no suffix, "a.up.sql" gives
  // ".up.sql" and "V1__x.sql" gives ".sql".
  const std::size_t dot = name.find('.', 1);
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

}  // namespace

errors::Error GitTree::Fetch(const std::string& file) {
  // What the layout will read next is most likely what it read now: every
  // unfetched file of the listed directories whose name ends as file's
  // does from its first dot (".up.sql", not the rollbacks beside it), or
  // when no other does, every one of file's own directory; past
  // kBatchObjects, the directory alone, and past that the file alone.
  const std::string dir = Parent(file);
  const std::string_view suffix = Suffix(file);
  // wanted gathers the object of each regular file not yet fetched that take accepts, and returns
  // how many it found.
  const auto wanted = [this](const std::function<bool(const std::string&)>& take,
                             std::vector<std::string>* objects) {
    objects->clear();
    std::unordered_set<std::string_view> seen;
    for (const auto& [path, node] : nodes_) {
      if (node.Type != host::EntryType::kRegular || blobs_.count(node.Object) != 0 || !take(path)) {
        continue;
      }
      if (!seen.insert(node.Object).second) continue;  // one object, several paths
      // blobs_ is keyed by object, so every path of that object shares one stored copy.
      objects->push_back(node.Object);
    }
    return objects->size();
  };
  std::vector<std::string> objects;
  const auto in_dir = [&dir](const std::string& path) { return Parent(path) == dir; };
  // file is still unfetched, so alike counts it; a value of 1 means no other file shares its
  // suffix.
  const std::size_t alike = suffix.empty() ? 0 : wanted([&suffix](const std::string& path) {
    return Suffix(path) == suffix;
  }, &objects);
  // If the suffix set is above 1 and within kBatchObjects, it is kept. Otherwise the directory's
  // set replaces it when that set is within the limit, and failing that only file's own object is
  // asked for.
  if ((alike <= 1 || alike > kBatchObjects) && wanted(in_dir, &objects) > kBatchObjects) {
    objects = {nodes_[file].Object};
  }
  std::string input;
  // Each object id takes one line, 40 hex digits plus a newline for SHA-1 ids; longer ids only
  // grow the string past this reserve.
  input.reserve(objects.size() * 41);
  for (const std::string& object : objects) input.append(object).push_back('\n');
  host::ProcessResult result;
  bool not_found = false;
  ++runs_;
  // --buffer: without it git flushes its output after every object.
  if (errors::Error err = RunGit(host_, {"cat-file", "--batch", "--buffer"}, input, &result, &not_found)) {
    return Fail(not_found ? errors::Error::New(kNotInstalled) : std::move(err));
  }
  std::vector<git::Span> spans;
  if (errors::Error err = git::ParseCatFileBatch(result.out, objects, &spans)) {
    return Fail(std::move(err));
  }
  // The whole output is kept, and each fetched object records its batch index and span in it, so
  // Read copies from it without running git again.
  batches_.push_back(std::move(result.out));
  for (std::size_t i = 0; i < objects.size(); ++i) {
    blobs_[objects[i]] = Stored{batches_.size() - 1, spans[i]};
  }
  return errors::Error();
}

// Loads the file's parent directory on first use, so its siblings become candidates for the same
// batch. A path the commit lacks returns not in label_, and a directory or non-regular entry fails
// the tree. Contents are fetched once per object and copied out of their stored batch.
errors::Error GitTree::Read(const std::string& path, std::string* bytes) {
  bytes->clear();
  std::string resolved;
  if (errors::Error err = Resolve(path, &resolved)) return err;
  if (!Loaded(resolved)) {
    if (errors::Error err = Load({Parent(resolved)})) return err;
  }
  auto it = nodes_.find(resolved);
  if (it == nodes_.end()) return errors::Error::Host("open", path, "not in " + label_, 0);
  const Node& node = it->second;
  if (node.Type == host::EntryType::kDirectory) {
    return Fail(errors::Error::Host("read", path, "is a directory", 0));
  }
  if (node.Type != host::EntryType::kRegular) {
    return Fail(errors::Error::Host("read", path, "not a regular file in " + label_, 0));
  }
  if (blobs_.count(node.Object) == 0) {
    if (errors::Error err = Fetch(resolved)) return err;
  }
  const Stored& stored = blobs_.at(node.Object);
  bytes->assign(batches_[stored.Batch], stored.Where.Offset, stored.Where.Size);
  return errors::Error();
}

// Hashes through the host's SHA-256 and returns the digest as hex digits.
std::string GitTree::Sha256(std::string_view bytes) {
  std::unique_ptr<host::Sha256> digest = host_.new_sha256();
  digest->Update(bytes.data(), bytes.size());
  return host::HexDigest(digest->Finish());
}

errors::Error FindMergeBase(host::Host& host, std::string_view rev, MergeBase* base) {
  *base = MergeBase();
  host::ProcessResult result;
  bool not_found = false;
  // not_found is read when the lambda is called, so it reflects the latest RunGit; every error
  // gets the prefix "-base: ".
  const auto failed = [&](errors::Error err) {
    return errors::Error::New("-base: " + (not_found ? std::string(kNotInstalled) : err.message()));
  };

  // Asks for three lines in this order: whether the clone is shallow, the current directory's
  // place in the repository, and the repository's top.
  if (errors::Error err = RunGit(host, {"rev-parse", "--is-shallow-repository", "--show-prefix",
                                        "--show-toplevel"},
                                 "", &result, &not_found)) {
    // Outside a repository, git fails with this message, and the error here says so more briefly.
    if (!not_found && result.status != 0 &&
        result.err.find("not a git repository") != std::string::npos) {
      return errors::Error::New("-base: not inside a git repository");
    }
    return failed(std::move(err));
  }
  std::string_view out = result.out;
  const std::string_view shallow_line = Line(&out);
  const std::string_view prefix = Line(&out);
  const std::string_view top = Line(&out);
  // prefix must be empty at the top or end in '/', because Resolve joins it without a separator;
  // no further lines may follow.
  if ((shallow_line != "true" && shallow_line != "false") || top.empty() || !out.empty() ||
      (!prefix.empty() && prefix.back() != '/')) {
    return errors::Error::New("-base: unexpected output of git rev-parse: " +
                              text::Quote(result.out));
  }
  const bool shallow = shallow_line == "true";
  base->Prefix = std::string(prefix);
  base->Top = std::string(top);

  // ^{commit} makes the revision resolve to a commit, peeling a tag. With --verify --quiet an
  // unknown revision exits 1, which is accepted and leaves commit empty.
  const auto commit_of = [&](std::string_view name, std::string* commit) -> errors::Error {
    if (errors::Error err = RunGit(host, {"rev-parse", "--verify", "--quiet",
                                          std::string(name) + "^{commit}"},
                                   "", &result, &not_found, 1)) {
      return failed(std::move(err));
    }
    std::string_view line = result.out;
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    commit->assign(line);
    // A found commit must be at least 40 lower-case hex digits, which covers both SHA-1 and
    // SHA-256 object ids.
    if (result.status == 0 && (commit->size() < 40 || commit->find_first_not_of(
                                                          "0123456789abcdef") != std::string::npos)) {
      return errors::Error::New("-base: unexpected output of git rev-parse: " +
                                text::Quote(result.out));
    }
    if (result.status != 0) commit->clear();
    return errors::Error();
  };
  std::string rev_commit;
  if (errors::Error err = commit_of(rev, &rev_commit)) return err;
  if (rev_commit.empty()) {
    std::string message = "-base: unknown revision " + text::Quote(rev);
    // In a shallow clone the revision may exist upstream without having been fetched, so the
    // message says how to fetch it.
    if (shallow) {
      message += " in this shallow clone: fetch it (git fetch origin " + std::string(rev) +
                 "), or give actions/checkout fetch-depth: 0";
    }
    return errors::Error::New(message);
  }
  std::string head;
  if (errors::Error err = commit_of("HEAD", &head)) return err;
  // An unborn branch has no HEAD commit to compare with.
  if (head.empty()) return errors::Error::New("-base: HEAD has no commit yet");

  // merge-base exits 1 when the two commits share no ancestor; that status is accepted here and
  // handled below.
  if (errors::Error err =
          RunGit(host, {"merge-base", rev_commit, head}, "", &result, &not_found, 1)) {
    return failed(std::move(err));
  }
  std::string_view found = result.out;
  if (!found.empty() && found.back() == '\n') found.remove_suffix(1);
  if (result.status != 0 || found.empty()) {
    // A shallow clone may have cut off the shared history, so there the missing base is blamed on
    // clone depth.
    if (shallow) {
      return errors::Error::New(
          "-base: the shallow clone lacks the merge base of " + text::Quote(rev) +
          " and HEAD: fetch more history (git fetch --deepen=100, or git fetch --unshallow), "
          "or give actions/checkout fetch-depth: 0");
    }
    return errors::Error::New("-base: " + text::Quote(rev) + " and HEAD have no commit in common");
  }
  if (found.size() < 40 || found.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
    return errors::Error::New("-base: unexpected output of git merge-base: " +
                              text::Quote(result.out));
  }
  // Only a full commit id is stored, next to the Prefix and Top set above.
  base->Commit = std::string(found);
  return errors::Error();
}

}  // namespace layouts
