/*
 * Tests GitTree and FindMergeBase against a fake host whose process runner answers exact command
 * lines with canned replies, so each test states both the git commands it expects and the bytes
 * git writes back. The FindMergeBase tests stage a repository seen from its subdirectory "sub/"
 * and then override one command's reply to reach each failure message. The GitTree tests feed a
 * built ls-tree listing and a cat-file batch, then check the errors, Failed(), the number of git
 * runs and the objects asked for. The parser tests run ParseLsTree and ParseCatFileBatch on
 * well-formed and malformed bytes.
 */
#include "internal/layouts/git_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/layouts/layout.h"
#include "internal/platform/fakes/fake_host.h"

namespace layouts {
namespace {

// Each object id is 40 copies of one hex digit, so every id has the length of a full id and all
// are distinct; kBlobDown belongs to the rollback script, which the batch must never ask for.
const std::string kRev(40, 'a');
const std::string kHead(40, 'b');
const std::string kBase(40, 'c');
const std::string kBlobA(40, '1');
const std::string kBlobB(40, '2');
const std::string kBlobLink(40, '3');
const std::string kBlobDown(40, '4');

// The first command FindMergeBase runs; its reply gives, line by line, the shallow flag, the
// prefix and the top, in that order.
const char kRevParse[] = "git rev-parse --is-shallow-repository --show-prefix --show-toplevel";

// A repository found from its subdirectory "sub/", with main, HEAD and
// their merge base; a test changes what it needs.
void AnswerRepository(fakes::FakeProcessRunner& git, bool shallow = false) {
  // The prefix keeps its trailing slash, as --show-prefix writes it. main and HEAD resolve to kRev
  // and kHead, and the merge-base command names them in that order, so its answer kBase is the
  // commit found.
  git.Answer(kRevParse, {0, std::string(shallow ? "true" : "false") + "\nsub/\n/work/repo\n"});
  git.Answer("git rev-parse --verify --quiet main^{commit}", {0, kRev + "\n"});
  git.Answer("git rev-parse --verify --quiet HEAD^{commit}", {0, kHead + "\n"});
  git.Answer("git merge-base " + kRev + " " + kHead, {0, kBase + "\n"});
}

TEST(FindMergeBaseTest, FindsTheMergeBaseFromASubdirectory) {
  fakes::FakeHost fake;
  AnswerRepository(fake.processes);
  MergeBase base;
  // A falsy Error means success, so ASSERT_FALSE checks that no error came back.
  ASSERT_FALSE(FindMergeBase(fake.host, "main", &base));
  EXPECT_EQ(base.Commit, kBase);
  EXPECT_EQ(base.Prefix, "sub/");
  EXPECT_EQ(base.Top, "/work/repo");
}

// Each failure is one line that says what to do; git's own words only
// where nothing better can be said.
TEST(FindMergeBaseTest, Failures) {
  using Reply = fakes::FakeProcessRunner::Reply;
  // The advice shared by every message about missing history in a shallow clone.
  const std::string shallow_hint =
      "fetch more history (git fetch --deepen=100, or git fetch --unshallow), or give "
      "actions/checkout fetch-depth: 0";
  // The case whose reply sets the fourth field stands for git that could not be started, as its
  // message shows.
  const struct {
    const char* name;
    bool shallow;
    std::string command;  // answered with reply instead; empty: none
    Reply reply;
    std::string message;
  } kCases[] = {
      {"git missing", false, kRevParse, Reply{0, "", "", true, {}},
       "-base: git is not installed (or not on PATH)"},
      {"outside a repository", false, kRevParse,
       Reply{128, "", "fatal: not a git repository (or any of the parent directories): .git\n"},
       "-base: not inside a git repository"},
      {"git refuses the repository", false, kRevParse,
       Reply{128, "", "fatal: detected dubious ownership in repository at '/work/repo'\n"},
       "-base: git rev-parse: fatal: detected dubious ownership in repository at '/work/repo'"},
      {"odd output of rev-parse", false, kRevParse, Reply{0, "maybe\nsub/\n/work/repo\n"},
       "-base: unexpected output of git rev-parse: \"maybe\\nsub/\\n/work/repo\\n\""},
      {"a prefix without its slash", false, kRevParse, Reply{0, "false\nsub\n/work/repo\n"},
       "-base: unexpected output of git rev-parse: \"false\\nsub\\n/work/repo\\n\""},
      {"unknown revision", false, "git rev-parse --verify --quiet main^{commit}", Reply{1},
       "-base: unknown revision \"main\""},
      {"unknown revision in a shallow clone", true,
       "git rev-parse --verify --quiet main^{commit}", Reply{1},
       "-base: unknown revision \"main\" in this shallow clone: fetch it (git fetch origin main), "
       "or give actions/checkout fetch-depth: 0"},
      {"odd object id", false, "git rev-parse --verify --quiet main^{commit}", Reply{0, "xyz\n"},
       "-base: unexpected output of git rev-parse: \"xyz\\n\""},
      {"no commit yet", false, "git rev-parse --verify --quiet HEAD^{commit}", Reply{1},
       "-base: HEAD has no commit yet"},
      {"shallow clone without the merge base", true, "git merge-base " + kRev + " " + kHead,
       Reply{1}, "-base: the shallow clone lacks the merge base of \"main\" and HEAD: " + shallow_hint},
      {"unrelated histories", false, "git merge-base " + kRev + " " + kHead, Reply{1},
       "-base: \"main\" and HEAD have no commit in common"},
      {"merge-base fails", false, "git merge-base " + kRev + " " + kHead,
       Reply{128, "", "fatal: bad object\n"}, "-base: git merge-base: fatal: bad object"},
  };
  // Each case gets a fresh fake, so one case's override of a command never leaks into the next.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fakes::FakeHost fake;
    AnswerRepository(fake.processes, c.shallow);
    // Answering a command that AnswerRepository already answered replaces that reply, which is how
    // each case reaches its own failure.
    fake.processes.Answer(c.command, c.reply);
    MergeBase base;
    EXPECT_EQ(FindMergeBase(fake.host, "main", &base).message(), c.message);
  }
}

// The ls-tree record of path.
std::string Record(const std::string& mode, const std::string& type, const std::string& object,
                   const std::string& size, const std::string& path) {
  // Pads the size right-aligned to a width of seven, as ls-tree -l does. A size of "2" gives six
  // spaces then "2"; a size longer than seven characters would make the std::string length wrap.
  return mode + " " + type + " " + object + " " + std::string(7 - size.size(), ' ') + size + "\t" +
         path + std::string(1, '\0');
}

// Seven records in path order: the db tree, two forward scripts, a rollback, a link (mode 120000),
// a subdirectory and a submodule (a commit).
const std::string kListing =
    Record("040000", "tree", std::string(40, 'd'), "-", "db") +
    Record("100644", "blob", kBlobA, "2", "db/1_a.up.sql") +
    Record("100644", "blob", kBlobDown, "1", "db/1_a.down.sql") +
    Record("100644", "blob", kBlobB, "1", "db/2_b.up.sql") +
    Record("120000", "blob", kBlobLink, "8", "db/3_c.up.sql") +
    Record("040000", "tree", std::string(40, 'e'), "-", "db/sub") +
    Record("160000", "commit", std::string(40, 'f'), "-", "db/sub/module");

// A layout reading every script of a directory costs two git runs: the
// listing and one batch of the files named like the first one read.
TEST(GitTreeTest, ListsOnceAndReadsEveryBlobInOneBatch) {
  fakes::FakeHost fake;
  // The directory goes to git from the top of the work tree with a trailing slash, so "../db" read
  // from "sub/" becomes "db/"; --literal-pathspecs keeps git from treating it as a pattern.
  const std::string ls = "git --literal-pathspecs ls-tree -r -t -z --full-tree " + kBase +
                         " -- db/";
  fake.processes.Answer(ls, {0, kListing});
  // The batch holds only the two forward scripts; the sizes in the headers (2 for "up", 1 for "b")
  // must match the bytes that follow.
  fake.processes.Answer("git cat-file --batch --buffer",
                        {0, kBlobA + " blob 2\nup\n" + kBlobB + " blob 1\nb\n"});
  // From the subdirectory sub/, the directory ../db is db/ at the top.
  GitTree tree(fake.host, kBase, "sub/", "/work/repo", "the base");
  Scan scan;
  // The layout reads the scripts in listing order, so it reaches the link 3_c.up.sql after the two
  // regular scripts and stops there.
  errors::Error err = GolangMigrate().Read(tree, "../db", &scan);
  // 3_c.up.sql is a link: git stores its target, not a script.
  EXPECT_EQ(err.message(),
            "read migration ../db/3_c.up.sql: read ../db/3_c.up.sql: not a regular file in the base");
  // Reading something other than a regular file counts as a failure of the tree, unlike an absent
  // path.
  EXPECT_TRUE(tree.Failed());

  // A second repository with the same listing minus the link record, so every forward script is a
  // regular file.
  fakes::FakeHost again;
  std::string without_link = kListing;
  const std::string link = Record("120000", "blob", kBlobLink, "8", "db/3_c.up.sql");
  without_link.erase(without_link.find(link), link.size());
  again.processes.Answer(ls, {0, without_link});
  again.processes.Answer("git cat-file --batch --buffer",
                         {0, kBlobA + " blob 2\nup\n" + kBlobB + " blob 1\nb\n"});
  GitTree clean(again.host, kBase, "sub/", "/work/repo", "the base");
  // scan is reused; Read resets it before filling it.
  ASSERT_FALSE(GolangMigrate().Read(clean, "../db", &scan));
  ASSERT_EQ(scan.Entries.size(), 2u);
  EXPECT_FALSE(clean.Failed());
  // Two runs: one ls-tree for db/ and one cat-file batch for both scripts.
  EXPECT_EQ(clean.Runs(), 2u);
  EXPECT_EQ(again.processes.runs(), (std::vector<std::string>{ls, "git cat-file --batch --buffer"}));
  // The forward scripts in the order of their paths; not the rollback,
  // which the layout only looks for.
  EXPECT_EQ(again.processes.inputs()[1], kBlobA + "\n" + kBlobB + "\n");
  // Reading again and listing a subdirectory already under the listed db/ are served from what was
  // loaded, so Runs stays 2.
  std::string bytes;
  ASSERT_FALSE(clean.Read("../db/2_b.up.sql", &bytes));
  EXPECT_EQ(bytes, "b");
  std::vector<TreeEntry> entries;
  ASSERT_FALSE(clean.List("../db/sub", &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Name, "module");
  // A submodule is listed as a commit, which counts as neither a file nor a directory.
  EXPECT_EQ(entries[0].Type, host::EntryType::kOther);
  EXPECT_EQ(clean.Runs(), 2u);
}

// An empty listing from a successful git run means the revision lacks the directory, which is no
// failure of the tree; broken output, a failing or missing git and paths outside the work tree all
// set Failed.
TEST(GitTreeTest, AbsenceIsNoFailureAndGitsFailuresAre) {
  const std::string ls_db =
      "git --literal-pathspecs ls-tree -r -t -z --full-tree " + kBase + " -- db/";
  const struct {
    const char* name;
    std::string dir;
    fakes::FakeProcessRunner::Reply reply;
    std::string message;
    bool failed;
  } kCases[] = {
      {"no such directory at the base", "db", {0, ""}, "open db: not in the base", false},
      {"odd output", "db", {0, "garbage"},
       "unexpected output of git ls-tree: a record without its NUL", true},
      {"git fails", "db", {128, "", "fatal: bad tree\n"}, "git ls-tree: fatal: bad tree", true},
      {"git vanished", "db", {0, "", "", true, {}}, "git is not installed (or not on PATH)", true},
      {"above the top", "../../x", {}, "open ../../x: outside the git repository", true},
      {"absolute, elsewhere", "/elsewhere/db", {}, "open /elsewhere/db: outside the git repository",
       true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fakes::FakeHost fake;
    fake.processes.Answer(ls_db, c.reply);
    // With an empty prefix, "db" is db/ from the top. "../../x" climbs above the top and
    // "/elsewhere/db" is not under /work/repo, so both fail without running git; their empty reply
    // is never used.
    GitTree tree(fake.host, kBase, "", "/work/repo", "the base");
    std::vector<TreeEntry> entries;
    EXPECT_EQ(tree.List(c.dir, &entries).message(), c.message);
    EXPECT_EQ(tree.Failed(), c.failed);
  }
  // An absolute path under the top is the path from the top.
  fakes::FakeHost fake;
  fake.processes.Answer(ls_db, {0, kListing});
  // The prefix is "sub/", but an absolute path is taken from the top, with "./" and the trailing
  // "/" dropped, so the same ls command runs.
  GitTree tree(fake.host, kBase, "sub/", "/work/repo", "the base");
  std::vector<TreeEntry> entries;
  ASSERT_FALSE(tree.List("/work/repo/./db/", &entries));
  // Only db's direct children: the four scripts and sub, not db itself nor sub/module.
  EXPECT_EQ(entries.size(), 5u);
}

TEST(GitOutputTest, LsTreeRecords) {
  std::vector<git::LsTreeRecord> records;
  ASSERT_FALSE(git::ParseLsTree(kListing, &records));
  // kListing carries sizes, as with -l; a tree's "-" parses as no size.
  ASSERT_EQ(records.size(), 7u);
  EXPECT_EQ(records[1].Path, "db/1_a.up.sql");
  EXPECT_EQ(records[1].Size, 2u);
  EXPECT_EQ(git::TypeOf(records[1]), host::EntryType::kRegular);
  EXPECT_EQ(git::TypeOf(records[0]), host::EntryType::kDirectory);
  // Record 4 is the link, a blob of mode 120000; record 6 is the submodule commit.
  EXPECT_EQ(git::TypeOf(records[4]), host::EntryType::kOther);
  EXPECT_EQ(git::TypeOf(records[6]), host::EntryType::kOther);
  // Without -l, as the tree lists.
  ASSERT_FALSE(git::ParseLsTree("100644 blob " + kBlobA + "\tdb/x y.sql" + std::string(1, '\0'),
                                &records));
  ASSERT_EQ(records.size(), 1u);
  // The path runs from the tab to the NUL, so a space inside it is kept.
  EXPECT_EQ(records[0].Path, "db/x y.sql");
  EXPECT_FALSE(records[0].HasSize);
  const std::string kOdd[] = {
      "100644 blob " + kBlobA + " 2\tx",                          // no NUL
      "100644 blob " + kBlobA + " 2 x" + std::string(1, '\0'),    // no tab
      "100644 blob\tx" + std::string(1, '\0'),                    // no object
      "100644 blob " + kBlobA + " -\tx" + std::string(1, '\0'),   // a blob without a size
      "040000 tree " + kBlobA + " 1\tx" + std::string(1, '\0'),   // a tree with a size
      "100644 blob xyz 2\tx" + std::string(1, '\0'),              // not hex
      "100644 file " + kBlobA + " 2\tx" + std::string(1, '\0'),   // no such type
      "100644 blob " + kBlobA + " 2\t" + std::string(1, '\0'),    // no path
      "100644 blob " + kBlobA + " 2 9\tx" + std::string(1, '\0'),  // a field too many
  };
  for (const std::string& odd : kOdd) {
    EXPECT_TRUE(git::ParseLsTree(odd, &records)) << odd;
    // A failed parse leaves the records empty, not partly filled.
    EXPECT_TRUE(records.empty());
  }
}

TEST(GitOutputTest, CatFileBatch) {
  std::vector<git::Span> spans;
  // The first blob's three bytes "a\nb" contain a newline, so the parser must count bytes rather
  // than split on lines; the zero-size blob is its header followed straight by the closing "\n".
  const std::string out = kBlobA + " blob 3\na\nb\n" + kBlobB + " blob 0\n\n";
  ASSERT_FALSE(git::ParseCatFileBatch(out, {kBlobA, kBlobB}, &spans));
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(out.substr(spans[0].Offset, spans[0].Size), "a\nb");
  EXPECT_EQ(spans[1].Size, 0u);
  const struct {
    std::string out;
    std::string message;
  } kOdd[] = {
      {kBlobA + " missing\n", "unexpected output of git cat-file: " + kBlobA + " missing"},
      {kBlobA + " tree 3\nabc\n", "unexpected output of git cat-file: \"" + kBlobA + " tree 3\""},
      {kBlobA + " blob 9\nabc\n", "unexpected output of git cat-file: cut short in " + kBlobA},
      {kBlobA + " blob 3\nabcd", "unexpected output of git cat-file: cut short in " + kBlobA},
      {"", "unexpected output of git cat-file: cut short before " + kBlobA},
      {kBlobA + " blob 1\na\nmore", "unexpected output of git cat-file: more than was asked for"},
  };
  for (const auto& c : kOdd) {
    // Each malformed output is parsed as the answer to kBlobA alone, so any byte past its closing
    // newline is more than was asked for.
    EXPECT_EQ(git::ParseCatFileBatch(c.out, {kBlobA}, &spans).message(), c.message) << c.out;
    EXPECT_TRUE(spans.empty());
  }
}

}  // namespace
}  // namespace layouts
