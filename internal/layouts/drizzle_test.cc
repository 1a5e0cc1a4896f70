/*
 * Tests the drizzle journal reader and the drizzle layout at three levels: ParseDrizzleJournal on
 * raw JSON text, Drizzle().Read over in-memory trees, and the whole command through Run on a fake
 * host. Journal renders a list of stamps as JSON, and Tree adds a snapshot file and one script per
 * tag beside it, so each case only states how it differs from a clean journal. AddTree builds the
 * file contents and directory listings that a FakeHost needs from the same map. The baseline test
 * reuses one run's printed output as the plan.json of a later run.
 */
#include "internal/layouts/drizzle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cmd/migration-plan-verify/run.h"
#include "internal/layouts/layout.h"
#include "internal/platform/fakes/fake_host.h"
#include "internal/platform/fakes/memory_tree.h"

namespace layouts {
namespace {

using check::FindingKind;
using Files = std::map<std::string, std::string>;

// One journal entry to write; when is text pasted as the bare JSON number, so a case can give any
// spelling, and tag need not have a script.
struct Stamp {
  int idx;
  std::string when;
  std::string tag;
};

// A journal as drizzle-kit writes it.
std::string Journal(const std::vector<Stamp>& stamps) {
  // The top-level "version" and "dialect" and each entry's "version" and "breakpoints" are members
  // the reader skips; they are there so the text matches a real journal.
  std::string text = "{\n  \"version\": \"7\",\n  \"dialect\": \"sqlite\",\n  \"entries\": [";
  for (std::size_t i = 0; i < stamps.size(); ++i) {
    // A comma goes before every element but the first; with no stamps the array is just "[\n  ]",
    // a valid empty array, which the journal-without-entries failure relies on.
    text += i == 0 ? "\n" : ",\n";
    text += "    {\n      \"idx\": " + std::to_string(stamps[i].idx) +
            ",\n      \"version\": \"6\",\n      \"when\": " + stamps[i].when +
            ",\n      \"tag\": \"" + stamps[i].tag + "\",\n      \"breakpoints\": true\n    }";
  }
  return text + "\n  ]\n}";
}

// drizzle/ with a journal of stamps and a script for each of tags.
Files Tree(const std::vector<Stamp>& stamps, const std::vector<std::string>& tags) {
  // The snapshot in meta/ is not a script; the clean case having no findings shows it is ignored.
  // Each script's text names its tag, so no two checksums are equal.
  Files files{{"drizzle/meta/_journal.json", Journal(stamps)},
              {"drizzle/meta/0000_snapshot.json", "{}"}};
  for (const std::string& tag : tags) files["drizzle/" + tag + ".sql"] = "CREATE TABLE " + tag + ";";
  return files;
}

// Three stamps with idx 0 to 2 and strictly rising when values, each with a script in kTags: the
// base that later cases alter one stamp at a time.
const std::vector<Stamp> kClean = {
    {0, "1700000001000", "0000_a"}, {1, "1700000002000", "0001_b"}, {2, "1700000003000", "0002_c"}};
const std::vector<std::string> kTags = {"0000_a", "0001_b", "0002_c"};

TEST(DrizzleJournalTest, ReadsWhatTheMigratorReads) {
  std::vector<JournalEntry> entries;
  // Only the top-level "entries" is read: the "tag" inside "x" and the "entries" inside "extra"
  // are ignored, the second "tag" of entry 1 wins, and a string "idx" leaves HasIdx false instead
  // of failing.
  ASSERT_FALSE(ParseDrizzleJournal(
      R"({"entries": [{"idx": 0, "when": 1700000001000, "tag": "0000_a", "x": [{"tag": 1}]},
                      {"tag": "first", "when": 2.5e3, "tag": "0001_b", "idx": "1"}],
          "extra": {"entries": 5}})",
      &entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Tag, "0000_a");
  // When keeps the journal's spelling while WhenValue holds the double, so "2.5e3" stays text but
  // compares as 2500.
  EXPECT_EQ(entries[0].When, "1700000001000");
  EXPECT_EQ(entries[0].WhenValue, 1700000001000.0);
  EXPECT_TRUE(entries[0].HasIdx);
  EXPECT_EQ(entries[0].Idx, 0);
  EXPECT_EQ(entries[1].Tag, "0001_b");  // the last of a member given twice
  EXPECT_EQ(entries[1].When, "2.5e3");
  EXPECT_EQ(entries[1].WhenValue, 2500.0);
  EXPECT_FALSE(entries[1].HasIdx);

  // The later, empty "entries" replaces the earlier one, so the result is empty and there is no
  // error.
  ASSERT_FALSE(ParseDrizzleJournal(R"({"entries": [{"tag": "x", "when": 1}], "entries": []})", &entries));
  EXPECT_TRUE(entries.empty());
  // What is wrong in a member given again does not count.
  ASSERT_FALSE(ParseDrizzleJournal(
      R"({"entries": [7], "entries": [{"tag": 1, "when": "x", "tag": "a", "when": 5}]})",
      &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Tag, "a");
  EXPECT_EQ(entries[0].When, "5");
  // Escapes, non-ASCII text and long numbers, as the library reads them.
  ASSERT_FALSE(ParseDrizzleJournal(
      "{\"entries\": [{\"tag\": \"caf\\u00e9_\xc3\xa9\", \"when\": 12345678901234567890,"
      " \"idx\": -0}]}",
      &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Tag, "caf\xc3\xa9_\xc3\xa9");
  // All 20 digits survive as text even though the number exceeds int64 and the double cannot hold
  // it exactly; "-0" is still a whole number, giving HasIdx with Idx 0.
  EXPECT_EQ(entries[0].When, "12345678901234567890");
  EXPECT_TRUE(entries[0].HasIdx);
  EXPECT_EQ(entries[0].Idx, 0);

  // A member of the wrong type is reported at its key's closing quote, for example 1:19 for "tag";
  // a missing member is reported at its entry's closing brace, for example 1:24. Input that ends
  // early is reported at the position just past the end, which is 2:1 after a trailing newline.
  const struct {
    std::string journal;
    std::string error;
  } kRefused[] = {
      {"", "1:1: syntax error while parsing value - unexpected end of input; expected '[', '{', or "
           "a literal"},
      {"{\"version\":\n", "2:1: syntax error while parsing value - unexpected end of input; "
                          "expected '[', '{', or a literal"},
      {"{\"entries\": []} x", "1:17: syntax error while parsing value - invalid literal; "
                              "expected end of input"},
      {"[]", "1:1: not a JSON object"},
      {"{\"version\": \"7\",\n \"dialect\": \"sqlite\"}", "2:21: no entries member"},
      {"{\"entries\": {}}", "1:10: entries: not an array"},
      {"{\"entries\": [\n  7]}", "2:4: entries[0]: not an object"},
      {"{\"entries\": [{\"tag\": 1, \"when\": 1}]}", "1:19: entries[0].tag: not a string"},
      {"{\"entries\": [{\"tag\": \"a\", \"when\": \"1\"}]}", "1:32: entries[0].when: not a number"},
      {"{\"entries\": [{\"when\": 1}]}", "1:24: entries[0]: no tag member"},
      {"{\"entries\": [{\"tag\": \"a\"},\n {\"tag\": \"b\"}]}", "1:25: entries[0]: no when member"},
  };
  for (const auto& c : kRefused) {
    // A stale element is pushed before each call, so the check that follows proves a failure
    // clears *entries rather than leaving it unchanged.
    entries.push_back({});
    EXPECT_EQ(ParseDrizzleJournal(c.journal, &entries).message(), c.error) << c.journal;
    EXPECT_TRUE(entries.empty()) << c.journal;
  }
}

// A finding reduced to what the cases compare; subject is the Name for entry kinds and the Version
// otherwise. The operator<< below lets gtest print mismatches.
struct Found {
  FindingKind kind;
  std::string subject;
  std::string path;
  bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Found& f) {
  return os << check::KindName(f.kind) << " " << f.subject << " @" << f.path;
}

TEST(DrizzleLayoutTest, FindsWhatTheMigratorSkipsOrRefuses) {
  const std::string journal = "drizzle/meta/_journal.json";
  // In the case of a stamp later than the one before but not than an earlier one, 0003_d at 2500
  // beats 0002_c's 2000 but not 0001_b's 3000, so each stamp is checked against the latest when so
  // far. With idx 0, 2, 2, 3 and rising when values, the findings come from idx alone. A repeated
  // tag is one entry, leaving the third script unlisted.
  const struct {
    const char* name;
    Files files;
    std::vector<Found> found;
    std::vector<std::string> versions;
  } kCases[] = {
      {"a clean journal", Tree(kClean, kTags), {}, kTags},
      {"a late stamp",
       Tree({kClean[0], kClean[1], {2, "1700000001500", "0002_c"}}, kTags),
       {{FindingKind::kOutOfOrder, "0002_c", journal}}, kTags},
      {"a stamp equal to the one before",
       Tree({kClean[0], kClean[1], {2, "1700000002000", "0002_c"}}, kTags),
       {{FindingKind::kOutOfOrder, "0002_c", journal}}, kTags},
      {"a stamp later than the one before but not than an earlier one",
       Tree({kClean[0], {1, "1700000003000", "0001_b"}, {2, "1700000002000", "0002_c"},
             {3, "1700000002500", "0003_d"}},
            {"0000_a", "0001_b", "0002_c", "0003_d"}),
       {{FindingKind::kOutOfOrder, "0002_c", journal},
        {FindingKind::kOutOfOrder, "0003_d", journal}},
       {"0000_a", "0001_b", "0002_c", "0003_d"}},
      {"an entry without its script", Tree(kClean, {"0000_a", "0002_c"}),
       {{FindingKind::kMissingScript, "0001_b", journal}}, {"0000_a", "0002_c"}},
      {"an unlisted script, beside files that are no scripts",
       [] {
         // Only a .sql file directly in drizzle/ and missing from the journal is reported:
         // README.md is not a script and old/0004_x.sql is in a subdirectory.
         Files files = Tree(kClean, kTags);
         files["drizzle/0003_extra.sql"] = "";
         files["drizzle/README.md"] = "";
         files["drizzle/old/0004_x.sql"] = "";
         return files;
       }(),
       {{FindingKind::kUnlisted, "0003_extra.sql", "drizzle/0003_extra.sql"}}, kTags},
      {"indexes with a gap and a repeat: each break once",
       Tree({{0, "1", "0000_a"}, {2, "2", "0001_b"}, {2, "3", "0002_c"}, {3, "4", "0003_d"}},
            {"0000_a", "0001_b", "0002_c", "0003_d"}),
       {{FindingKind::kOutOfOrder, "0001_b", journal},
        {FindingKind::kOutOfOrder, "0002_c", journal}},
       {"0000_a", "0001_b", "0002_c", "0003_d"}},
      {"one tag twice", Tree({kClean[0], kClean[1], {2, "1700000003000", "0000_a"}}, kTags),
       {{FindingKind::kDuplicateVersion, "0000_a", journal},
        {FindingKind::kUnlisted, "0002_c.sql", "drizzle/0002_c.sql"}},
       {"0000_a", "0001_b"}},
      {"a script directory", [] {
         // The file beneath it makes drizzle/0001_b.sql a directory, which counts as a missing
         // script, not as the script.
         Files files = Tree(kClean, {"0000_a", "0002_c"});
         files["drizzle/0001_b.sql/x"] = "";
         return files;
       }(),
       {{FindingKind::kMissingScript, "0001_b", journal}}, {"0000_a", "0002_c"}},
      {"tags without a number", Tree({{0, "1", "init"}, {1, "2", "users"}}, {"init", "users"}),
       {}, {"init", "users"}},
  };
  for (const auto& c : kCases) {
    fakes::MemoryTree tree(c.files);
    Scan scan;
    // An empty dir makes Read use drizzle, as the expected paths show.
    ASSERT_FALSE(Drizzle().Read(tree, "", &scan)) << c.name;
    std::vector<Found> found;
    for (const check::Finding& f : scan.Findings) {
      found.push_back({f.Kind, check::IsEntryKind(f.Kind) ? f.Name : f.Version, f.Path});
      // Every finding must carry a detail, written without a closing period.
      EXPECT_FALSE(f.Detail.empty()) << c.name;
      EXPECT_FALSE(f.Detail.ends_with(".")) << c.name;
    }
    EXPECT_EQ(found, c.found) << c.name;
    std::vector<std::string> versions;
    for (const migrations::PlanEntry& entry : scan.Entries) versions.push_back(entry.Version);
    EXPECT_EQ(versions, c.versions) << c.name;
  }
}

TEST(DrizzleLayoutTest, EntriesKeysAndFailures) {
  fakes::MemoryTree tree(Tree(kClean, kTags));
  Scan scan;
  ASSERT_FALSE(Drizzle().Read(tree, "drizzle", &scan));
  ASSERT_EQ(scan.Entries.size(), 3u);
  EXPECT_EQ(scan.Entries[0].UpFile, "drizzle/0000_a.sql");
  // The checksum is taken over the script's raw bytes, and drizzle scripts never have a rollback.
  EXPECT_EQ(scan.Entries[0].Checksum, tree.Sha256("CREATE TABLE 0000_a;"));
  EXPECT_FALSE(scan.Entries[0].RollbackAvailable);
  // The journal is read first, then each script once in journal order; the snapshot is never read.
  EXPECT_EQ(tree.reads(), (std::vector<std::string>{"drizzle/meta/_journal.json",
                                                      "drizzle/0000_a.sql", "drizzle/0001_b.sql",
                                                      "drizzle/0002_c.sql"}));

  // Tags order by the number drizzle-kit puts first, whatever its width;
  // tags without one first; one number does not make one version.
  const std::vector<std::string> ordered = {"init", "users", "0009_x", "0010_a", "0010_b",
                                            "9999_x", "10000_a", "20240101000000_a"};
  // Each neighbouring pair is checked in both directions: 0009_x before 0010_a and 9999_x before
  // 10000_a show numbers compare by value, not as text, and 0010_a before 0010_b shows a tie falls
  // back to the tag.
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
    EXPECT_TRUE(check::RunsBefore(Drizzle().Key(ordered[i]), Drizzle().Key(ordered[i + 1])))
        << ordered[i];
    EXPECT_FALSE(check::RunsBefore(Drizzle().Key(ordered[i + 1]), Drizzle().Key(ordered[i])))
        << ordered[i];
  }
  EXPECT_NE(Drizzle().Key("0010_a").Script, Drizzle().Key("010_a").Script);
  EXPECT_FALSE(Drizzle().Numbered());
  // A dir of " " still gives the default drizzle directory, and the path is the tag plus ".sql".
  EXPECT_EQ(Drizzle().PathOf(host::PathStyle::kPosix, " ", "0001_b", false), "drizzle/0001_b.sql");

  // The scan is reused from the successful read above, so the check below proves every failing
  // Read clears it. A broken journal's message prefixes the parser's LINE:COLUMN with the
  // journal's path.
  const struct {
    const char* name;
    Files files;
    std::string error;
  } kFailures[] = {
      {"no journal", {{"drizzle/0000_a.sql", ""}}, "no drizzle migrations found in drizzle"},
      {"meta without a journal", {{"drizzle/meta/0000_snapshot.json", ""}},
       "no drizzle migrations found in drizzle"},
      {"a journal without entries", Tree({}, {}), "no drizzle migrations found in drizzle"},
      {"a broken journal", {{"drizzle/meta/_journal.json", "{\"entries\": [\n  {\"tag\": }"}},
       "invalid journal drizzle/meta/_journal.json:2:11: syntax error while parsing value - "
       "unexpected '}'; expected '[', '{', or a literal"},
  };
  for (const auto& c : kFailures) {
    fakes::MemoryTree failing(c.files);
    EXPECT_EQ(Drizzle().Read(failing, "", &scan).message(), c.error) << c.name;
    EXPECT_TRUE(scan.Entries.empty() && scan.Findings.empty()) << c.name;
  }
  // A missing directory wraps the tree's open error in the directory it tried to list.
  EXPECT_EQ(Drizzle().Read(tree, "gone", &scan).message(),
            "read migrations directory gone: open gone: no such file or directory");
}

// The working tree of a fake host holding files.
void AddTree(fakes::FakeHost& fake, const Files& files) {
  // For each directory, the set of names it lists with whether each is a directory; the set
  // removes repeats across files. For "drizzle/meta/_journal.json", drizzle/meta gets
  // ("_journal.json", false) and drizzle gets ("meta", true), because only the first step, where
  // rest is still the whole path, is a file.
  std::map<std::string, std::set<std::pair<std::string, bool>>> listings;
  for (const auto& [path, bytes] : files) {
    fake.fs.AddFile(path, bytes);
    std::string rest = path;
    for (std::size_t slash = rest.rfind('/'); slash != std::string::npos;
         slash = rest.rfind('/')) {
      const std::string dir = rest.substr(0, slash);
      listings[dir].insert({rest.substr(slash + 1), rest != path});
      rest = dir;
    }
  }
  for (const auto& [dir, names] : listings) {
    std::vector<fakes::DirEntry> entries;
    for (const auto& [name, is_dir] : names) entries.push_back({name, is_dir});
    fake.fs.AddListing(dir, entries);
  }
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome RunOn(const Files& files, std::vector<std::string> args) {
  fakes::FakeHost fake;
  AddTree(fake, files);
  Outcome outcome{migration_plan_verify::Run(args, fake.host), "", fake.err.text};
  // Standard output may arrive in several writes, so they are joined before comparing.
  for (const std::string& w : fake.out.writes) outcome.out += w;
  outcome.err = fake.err.text;
  return outcome;
}

TEST(DrizzleLayoutTest, TheCommand) {
  // The first argument is the program name. Status is 0 for a clean run, 3 when there are
  // findings, and 1 on an error, as the cases below show.
  const std::vector<std::string> args = {"v", "-layout", "drizzle"};
  Outcome clean = RunOn(Tree(kClean, kTags), args);
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "Migration directory: drizzle\nFindings: 0\n");

  Outcome late = RunOn(Tree({kClean[0], kClean[1], {2, "1700000001500", "0002_c"}}, kTags), args);
  EXPECT_EQ(late.status, 3);
  EXPECT_EQ(late.out,
            "Migration directory: drizzle\nFindings: 1\n- out-of-order 0002_c detail=its when "
            "1700000001500 is not later than 1700000002000 of 0001_b before it, so a database that "
            "has 0001_b skips it\n");

  Outcome broken = RunOn({{"drizzle/meta/_journal.json", "{\"entries\": [}"}}, args);
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.out, "");
  EXPECT_EQ(broken.err,
            "migration plan error: invalid journal drizzle/meta/_journal.json:1:14: syntax error "
            "while parsing value - unexpected '}'; expected '[', '{', or a literal\n");
  // With a baseline, keyed by tag: a new entry before shipped ones, an
  // edited script, a new entry after them.
  const std::vector<Stamp> shipped = {{0, "1000", "0000_a"}, {1, "3000", "0002_b"}};
  Outcome printed = RunOn(Tree(shipped, {"0000_a", "0002_b"}),
                          {"v", "-layout", "drizzle", "-print-baseline"});
  ASSERT_EQ(printed.status, 0);
  // With the baseline keyed by tag, 0001_x at 2000 falls between the shipped 1000 and 3000 and so
  // is inserted, 0002_b's new text makes it changed, and 0003_d is added after them.
  Files later = Tree({shipped[0], {1, "2000", "0001_x"}, {2, "3000", "0002_b"},
                      {3, "4000", "0003_d"}},
                     {"0000_a", "0001_x", "0002_b", "0003_d"});
  later["drizzle/0002_b.sql"] = "CREATE TABLE b2;";
  later["plan.json"] = printed.out;
  Outcome compared = RunOn(later, {"v", "-layout", "drizzle", "-baseline", "plan.json"});
  EXPECT_EQ(compared.status, 3);
  std::vector<std::string> kinds;
  // Each finding line starts with "\n- "; the substring runs to the second space after it, keeping
  // kind and subject, so "- out-of-order 0002_c detail=..." yields "out-of-order 0002_c".
  for (std::size_t at = compared.out.find("\n- "); at != std::string::npos;
       at = compared.out.find("\n- ", at + 1)) {
    kinds.push_back(compared.out.substr(at + 3, compared.out.find(' ', compared.out.find(' ', at + 3) + 1) - at - 3));
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"inserted 0001_x", "changed 0002_b", "added 0003_d"}))
      << compared.out;

  // The last migration regenerated under another name: gone, and new.
  later = Tree({shipped[0], {1, "3500", "0002_c"}}, {"0000_a", "0002_c"});
  later["plan.json"] = printed.out;
  compared = RunOn(later, {"v", "-layout", "drizzle", "-baseline", "plan.json"});
  EXPECT_EQ(compared.status, 3);
  kinds.clear();
  for (std::size_t at = compared.out.find("\n- "); at != std::string::npos;
       at = compared.out.find("\n- ", at + 1)) {
    kinds.push_back(compared.out.substr(at + 3, compared.out.find(' ', compared.out.find(' ', at + 3) + 1) - at - 3));
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"removed 0002_b", "added 0002_c"})) << compared.out;
}

}  // namespace
}  // namespace layouts
