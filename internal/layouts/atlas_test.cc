/*
 * Checks the Atlas sum helpers against sum text Atlas itself wrote, then the atlas layout and the
 * verify command over in-memory trees. SumOf runs an AtlasSumWriter over a name-ordered map of
 * files and renders the result with AtlasSumText, so one helper covers writer, header and text
 * together. The parser is checked on its own, then tied back to the writer by recomputing the
 * header from parsed lines. The layout tests read a fakes::MemoryTree and compare findings with
 * the subject they name, and the command test builds a FakeHost tree whose directory listings
 * AddTree derives from the file paths.
 */
#include "internal/layouts/atlas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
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

// atlas.sum of the three scripts below, as `atlas migrate hash` writes it
// (made with Atlas's own sql/migrate package).
const Files kScripts = {
    {"1_a.sql", "CREATE TABLE a (id int);\n"},
    {"2_b.sql", "CREATE TABLE b (id int);\n"},
    {"3_c.sql", "CREATE TABLE c (id int);\n"},
};
// The header and the three lines are exactly the lines of kSum. Later cases take kLineX.substr(11)
// as the bare hash: "1_a.sql" is 7 bytes, then a space and "h1:" make 11.
const std::string kHeader = "h1:uq9DeTAbRfju3Y4raZQB+/1+9DcdszgJGRRQ3gk8CW8=";
const std::string kLineA = "1_a.sql h1:e72Wd39UNYY4sGrVkNYkCs4GRrWBQ0ASXh73rS+WpU4=";
const std::string kLineB = "2_b.sql h1:LYBzMWp8I1J0wb5WVXG/rhd1DXb0uUx/zp1eAIICVlY=";
const std::string kLineC = "3_c.sql h1:9/G4phs214G5+Duheex1Txk/agaOAQuoOADdnxL+sjA=";
const std::string kSum = kHeader + "\n" + kLineA + "\n" + kLineB + "\n" + kLineC + "\n";

// A fresh digest for each call; the result has no "h1:" prefix, which is why it is compared with
// kHeader.substr(3).
std::string Header(const std::vector<AtlasSumLine>& lines) {
  std::unique_ptr<host::Sha256> digest = host::NewSha256();
  return AtlasSumHeader(lines, *digest);
}

// Files is a std::map, so the loop feeds names in byte order, the order Add requires. The writer
// and the text rendering use separate digests. The result is the whole atlas.sum text, header line
// included.
std::string SumOf(const Files& files) {
  AtlasSumWriter writer(host::NewSha256());
  for (const auto& [name, bytes] : files) writer.Add(name, bytes);
  std::unique_ptr<host::Sha256> digest = host::NewSha256();
  return AtlasSumText(writer.lines(), *digest);
}

// Takes files by value and overwrites any name also in more, so one call can both edit a script
// and add atlas.sum.
Files With(Files files, const Files& more) {
  for (const auto& [name, bytes] : more) files[name] = bytes;
  return files;
}

// Each expected sum is literal text, so any change in hashing order, skipped files or line format
// shows up as a text difference.
TEST(AtlasSumTest, MakesTheSumsAtlasMakes) {
  const struct {
    const char* name;
    Files files;
    std::string sum;
  } kCases[] = {
      {"three scripts", kScripts, kSum},
      {"no scripts", {}, "h1:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=\n"},
      // An ignored file has no line, but its name goes into the running
      // digest: the line of 3_c.sql is not the one above.
      {"an ignored file between",
       With(kScripts, {{"2_i.sql", "-- atlas:sum ignore\nSELECT 1;\n"}}),
       "h1:XYSFxytX20t7ZfbIQFA6MZQKWSEwwiawk1Qd2FgJly0=\n" + kLineA + "\n" + kLineB +
           "\n3_c.sql h1:eg+3ierYUdZ8WyjoyGUthLWXCB6rdzYByMUcvO77CWQ=\n"},
      // Byte order of names (dot files count), bytes hashed as they are
      // (CRLF kept), a directive line ending in CR is no directive, and the
      // directive may follow a statement.
      {"names in byte order, line ends as they are",
       {{"10_x.sql", "x;\n"},
        {"2_x.sql", "y;\n"},
        {".hidden.sql", "h;\n"},
        {"B.sql", "SELECT 1;\r\n"},
        {"a.sql", "-- atlas:sum ignore\r\nSELECT 2;\r\n"},
        {"b.sql", "SELECT 3; -- atlas:sum ignore"}},
       "h1:sOU7tylovf1Cm/a/y0Ynr68A4RhAG2zeuRSZYRX/Mec=\n"
       ".hidden.sql h1:ipdudYWMuie4+G7U6fOOyrIx1vfyUkYXGYcJkWeKUZU=\n"
       "10_x.sql h1:ZeaKKIIuqrqvzPCywWBizyWh5iNejx6ook4Q9ploSOw=\n"
       "2_x.sql h1:e6kVbdkIBMBZVQkrVkN2PYM7kSDZe8RnolmBJPLH4j4=\n"
       "B.sql h1:xuSd9VdSGQUTN+g+ZrEzVARMpYohFugE3g40s5itRPk=\n"
       "a.sql h1:NJECESqrB3LcR1ffTYou9UCWD72swklrAHqbmqcg1oc=\n"},
  };
  // The case name is streamed into a failure, because the table rows share one assertion.
  for (const auto& c : kCases) {
    EXPECT_EQ(SumOf(c.files), c.sum) << c.name;
  }
}

// The true rows include a bare directive with no comment marker, a directive after a statement,
// and one after another directive. The false rows include a directive on the second line, a
// trailing space or CR, an uppercase argument, a tab separator and an extra word.
TEST(AtlasSumTest, TheIgnoreDirective) {
  const struct {
    std::string contents;
    bool ignored;
  } kCases[] = {
      {"-- atlas:sum ignore\nSELECT 1;", true},
      {"atlas:sum ignore", true},
      {"# atlas:sum ignore\n", true},
      {"SELECT 1; -- atlas:sum ignore\n", true},
      {"-- atlas:sum  ignore\n", true},
      {"-- atlas:delimiter x atlas:sum ignore\n", true},
      {"SELECT 1;\n-- atlas:sum ignore\n", false},
      {"/* atlas:sum ignore */\n", false},
      {"-- atlas:sum ignore please\n", false},
      {"-- atlas:sum ignore \n", false},
      {"-- atlas:sum IGNORE\n", false},
      {"-- atlas:sum\tignore\n", false},
      {"-- atlas:sum ignore\r\n", false},
      {"-- \xc3\xa9 atlas:sum ignore\n", false},
      {"-- atlas:sum ignore atlas:delimiter x\n", false},
      {"-- atlas:sum ignore -- atlas:\n", false},
      {"-- atlas:summary ignore\n", false},
      {"-- atlas:sum\n", false},
      {"", false},
  };
  // The contents are printed on failure, since the rows have no names.
  for (const auto& c : kCases) {
    EXPECT_EQ(AtlasSumIgnored(c.contents), c.ignored) << c.contents;
  }
}

// An empty error string marks success. Each failing row also expects an empty header and no lines,
// so a failed parse must leave *sum empty.
TEST(AtlasSumTest, ReadsTheSumFileAsAtlasReadsIt) {
  const struct {
    const char* name;
    std::string text;
    std::string header;
    // Only name and hash are compared here; Line is checked after the table.
    std::vector<std::pair<std::string, std::string>> lines;  // name, hash
    std::string error;
  } kCases[] = {
      {"as written", "h1:S\na.sql h1:A\nb.sql h1:B\n", "S", {{"a.sql", "A"}, {"b.sql", "B"}}, ""},
      {"CRLF and no final line end", "h1:S\r\na.sql h1:A\r\nb.sql h1:B", "S",
       {{"a.sql", "A"}, {"b.sql", "B"}}, ""},
      {"a header without h1:", "S\n", "S", {}, ""},
      {"the name trimmed, the hash as it is", "h1:S\n\t a.sql\xc2\xa0h1:A \n", "S",
       {{"a.sql", "A "}}, ""},
      {"no space before h1:", "h1:S\na.sqlh1:A\n", "S", {{"a.sql", "A"}}, ""},
      {"split at the first h1:", "h1:S\n1_h1:x.sql h1:A\n", "S", {{"1_", "x.sql h1:A"}}, ""},
      {"empty", "", "", {}, ""},
      {"a blank line", "h1:S\na.sql h1:A\n\nb.sql h1:B\n", "", {},
       "3: a blank line, which Atlas refuses as a format error"},
      {"a trailing blank line", "h1:S\na.sql h1:A\n\n", "", {},
       "3: a blank line, which Atlas refuses as a format error"},
      {"a line without h1:", "h1:S\na.sql A\n", "", {},
       "2: no h1: hash in the line, which Atlas refuses as a format error"},
      {"a line of CR alone", "h1:S\n\r\n", "", {},
       "2: a blank line, which Atlas refuses as a format error"},
      {"a line longer than Atlas reads", "h1:S\n" + std::string(70000, 'x') + " h1:A\n", "", {},
       "2: longer than the 65536 bytes Atlas reads of a line"},
  };
  // A new AtlasSum for each row, so nothing from a previous row can pass for a parsed line.
  for (const auto& c : kCases) {
    AtlasSum sum;
    const errors::Error err = ParseAtlasSum(c.text, &sum);
    EXPECT_EQ(err.message(), c.error) << c.name;
    EXPECT_EQ(sum.Header, c.header) << c.name;
    std::vector<std::pair<std::string, std::string>> lines;
    for (const AtlasSumLine& line : sum.Lines) lines.emplace_back(line.Name, line.Hash);
    EXPECT_EQ(lines, c.lines) << c.name;
  }
  AtlasSum sum;
  ASSERT_FALSE(ParseAtlasSum(kSum, &sum));
  EXPECT_EQ(sum.Lines[2].Line, 4u);
  EXPECT_EQ(Header(sum.Lines), kHeader.substr(3));
}

// Prefixes each name with dir and "/", giving the paths the fake tree holds.
Files InDir(const std::string& dir, const Files& files) {
  Files out;
  for (const auto& [name, bytes] : files) out[dir + "/" + name] = bytes;
  return out;
}

// A finding reduced to what the cases name: its kind, Name or Version depending on
// check::IsEntryKind, and its path.
struct Found {
  FindingKind kind;
  std::string subject;  // Name for the entry kinds, else Version
  std::string path;
  bool operator==(const Found&) const = default;
};

// Lets gtest print mismatched findings readably.
std::ostream& operator<<(std::ostream& os, const Found& f) {
  return os << check::KindName(f.kind) << " " << f.subject << " @" << f.path;
}

// edited changes only 2_b.sql, so its stored line in kSum no longer matches its bytes.
TEST(AtlasLayoutTest, FindsWhatAtlasRefuses) {
  const std::string sum = "migrations/atlas.sum";
  const Files edited = With(kScripts, {{"2_b.sql", "CREATE TABLE b (id bigint);\n"}});
  const struct {
    const char* name;
    Files files;
    std::vector<Found> found;
  } kCases[] = {
      {"a valid sum", With(kScripts, {{"atlas.sum", kSum}}), {}},
      {"a valid sum in CRLF, other files and directories", With(kScripts, {
           {"atlas.sum", kHeader + "\r\n" + kLineA + "\r\n" + kLineB + "\r\n" + kLineC + "\r\n"},
           {"README.md", "x"}, {"4_d.SQL", "x"}, {"4_d.sql.bak", "x"}, {"sub/5_e.sql", "x"}}),
       {}},
      {"an edited script: only the first changed script is blamed",
       With(With(edited, {{"3_c.sql", "CREATE TABLE c (id bigint);\n"}}), {{"atlas.sum", kSum}}),
       {{FindingKind::kSumMismatch, "2_b.sql", "migrations/2_b.sql"}}},
      {"a script without a line", With(kScripts, {{"2a_x.sql", "x;\n"}, {"atlas.sum", kSum}}),
       {{FindingKind::kUnlisted, "2a_x.sql", "migrations/2a_x.sql"}}},
      {"a line without its script",
       {{"1_a.sql", kScripts.at("1_a.sql")}, {"3_c.sql", kScripts.at("3_c.sql")},
        {"atlas.sum", kSum}},
       {{FindingKind::kMissingScript, "2_b", sum}}},
      {"a renamed script",
       {{"1_a.sql", kScripts.at("1_a.sql")}, {"2_bb.sql", kScripts.at("2_b.sql")},
        {"3_c.sql", kScripts.at("3_c.sql")}, {"atlas.sum", kSum}},
       {{FindingKind::kMissingScript, "2_b", sum},
        {FindingKind::kUnlisted, "2_bb.sql", "migrations/2_bb.sql"}}},
      {"a stale first line",
       With(kScripts, {{"atlas.sum", "h1:uq9DeTAbRfju3Y4raZQB+/1+9DcdszgJGRRQ3gk8CW9=\n" + kLineA +
                                         "\n" + kLineB + "\n" + kLineC + "\n"}}),
       {{FindingKind::kSumMismatch, "atlas.sum", sum}}},
      {"a line hand-edited: the line and the first line",
       With(edited, {{"atlas.sum", kHeader + "\n" + kLineA + "\n" +
                                       "2_b.sql h1:LYBzMWp8I1J0wb5WVXG/rhd1DXb0uUx/zp1eAIICVlZ=\n" +
                                       kLineC + "\n"}}),
       {{FindingKind::kSumMismatch, "2_b.sql", "migrations/2_b.sql"},
        {FindingKind::kSumMismatch, "atlas.sum", sum}}},
      {"lines out of order under a header that matches them",
       With(kScripts,
            {{"atlas.sum", "h1:" +
                               Header({{"2_b.sql", kLineB.substr(11)},
                                               {"1_a.sql", kLineA.substr(11)},
                                               {"3_c.sql", kLineC.substr(11)}}) +
                               "\n" + kLineB + "\n" + kLineA + "\n" + kLineC + "\n"}}),
       {{FindingKind::kSumMismatch, "atlas.sum", sum}}},
      {"a line for a file marked to be left out",
       With(kScripts, {{"2_b.sql", "-- atlas:sum ignore\n"}, {"atlas.sum", kSum}}),
       {{FindingKind::kSumMismatch, "2_b.sql", "migrations/2_b.sql"}}},
      {"an ignored file added: the next script is blamed, as Atlas blames it",
       With(kScripts, {{"2_i.sql", "-- atlas:sum ignore\n"}, {"atlas.sum", kSum}}),
       {{FindingKind::kSumMismatch, "3_c.sql", "migrations/3_c.sql"}}},
      {"no sum beside the scripts", kScripts,
       {{FindingKind::kSumMissing, "migrations", "migrations"}}},
      {"golang-migrate's format: up scripts only, when the sum lists nothing else",
       {{"1_a.up.sql", "a"}, {"1_a.down.sql", "x"}, {"2_b.up.sql", "b"}, {"2_b.down.sql", "y"},
        {"atlas.sum", SumOf({{"1_a.up.sql", "a"}, {"2_b.up.sql", "b"}})}},
       {}},
      {"golang-migrate's format: a new up script without a line",
       {{"1_a.up.sql", "a"}, {"1_a.down.sql", "x"}, {"2_b.up.sql", "b"},
        {"atlas.sum", SumOf({{"1_a.up.sql", "a"}})}},
       {{FindingKind::kUnlisted, "2_b.up.sql", "migrations/2_b.up.sql"}}},
      {"up and down scripts, both hashed",
       {{"1_a.up.sql", "a"}, {"1_a.down.sql", "x"},
        {"atlas.sum", SumOf({{"1_a.up.sql", "a"}, {"1_a.down.sql", "x"}})}},
       {}},
      {"a down script added to a sum of both",
       {{"1_a.up.sql", "a"}, {"1_a.down.sql", "x"}, {"2_b.down.sql", "y"},
        {"atlas.sum", SumOf({{"1_a.up.sql", "a"}, {"1_a.down.sql", "x"}})}},
       {{FindingKind::kUnlisted, "2_b.down.sql", "migrations/2_b.down.sql"}}},
      {"a directory named like a script", With(kScripts, {{"atlas.sum", kSum}, {"d.sql/x", ""}}),
       {{FindingKind::kMalformed, "d.sql", "migrations/d.sql"}}},
  };
  // Each case reads a fresh tree with an empty dir, so the layout falls back to "migrations". Read
  // must succeed even when the sum disagrees: problems come back as findings, each with a detail
  // that has no final period.
  for (const auto& c : kCases) {
    fakes::MemoryTree tree(InDir("migrations", c.files));
    Scan scan;
    ASSERT_FALSE(Atlas().Read(tree, "", &scan)) << c.name;
    std::vector<Found> found;
    for (const check::Finding& f : scan.Findings) {
      found.push_back({f.Kind, check::IsEntryKind(f.Kind) ? f.Name : f.Version, f.Path});
      EXPECT_FALSE(f.Detail.empty()) << c.name;
      EXPECT_FALSE(f.Detail.ends_with(".")) << c.name;
    }
    // Both sides are sorted by subject then path, so the order in which the layout emits findings
    // does not matter. Kind still takes part in the equality check.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
      return std::tie(a.subject, a.path) < std::tie(b.subject, b.path);
    });
    std::vector<Found> want = c.found;
    std::sort(want.begin(), want.end(), [](const Found& a, const Found& b) {
      return std::tie(a.subject, a.path) < std::tie(b.subject, b.path);
    });
    EXPECT_EQ(found, want) << c.name;
  }
}

// The dir " db " has spaces around it and must still resolve to db. Entries follow the script
// names' order, so index 1 is 2_b, and its checksum is the tree's SHA-256 of the script bytes.
TEST(AtlasLayoutTest, EntriesAndFailures) {
  fakes::MemoryTree tree(InDir("db", With(kScripts, {{"atlas.sum", kSum}})));
  Scan scan;
  ASSERT_FALSE(Atlas().Read(tree, " db ", &scan));
  ASSERT_EQ(scan.Entries.size(), 3u);
  EXPECT_EQ(scan.Entries[1].Version, "2_b");
  EXPECT_EQ(scan.Entries[1].UpFile, "db/2_b.sql");
  EXPECT_TRUE(scan.Entries[1].DownFile.empty());
  EXPECT_EQ(scan.Entries[1].Checksum, tree.Sha256(kScripts.at("2_b.sql")));
  // Each script and the sum are read once.
  EXPECT_EQ(tree.reads(), (std::vector<std::string>{"db/atlas.sum", "db/1_a.sql", "db/2_b.sql",
                                                      "db/3_c.sql"}));
  // "10_x" runs before "2_x" because Atlas orders by name bytes and not by number, which is also
  // why Numbered is false. PathOf with an empty dir joins the default directory in Windows style.
  EXPECT_EQ(Atlas().Key("10_x").Script, "10_x.sql");
  EXPECT_TRUE(check::RunsBefore(Atlas().Key("10_x"), Atlas().Key("2_x")));
  EXPECT_FALSE(Atlas().Numbered());
  EXPECT_EQ(Atlas().PathOf(host::PathStyle::kWindows, "", "2_b", false), "migrations\\2_b.sql");

  // scan still holds the three entries from the read above. Each failure must clear it, so stale
  // entries cannot leak past an error.
  const struct {
    const char* name;
    Files files;
    std::string error;
  } kFailures[] = {
      {"a sum that cannot be read", With(kScripts, {{"atlas.sum", "h1:S\n\n"}}),
       "invalid sum file db/atlas.sum:2: a blank line, which Atlas refuses as a format error"},
      {"nothing of Atlas's", {{"README.md", ""}}, "no atlas migrations found in db"},
      {"an empty sum alone", {{"atlas.sum", "h1:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=\n"}},
       "no atlas migrations found in db"},
  };
  // Each failure reads its own tree, and the error message is compared whole, including the path
  // prefix.
  for (const auto& c : kFailures) {
    fakes::MemoryTree failing(InDir("db", c.files));
    EXPECT_EQ(Atlas().Read(failing, "db", &scan).message(), c.error) << c.name;
    EXPECT_TRUE(scan.Entries.empty() && scan.Findings.empty()) << c.name;
  }
  // A directory absent from the tree is a read error, not an empty scan, and the message wraps the
  // open failure.
  EXPECT_EQ(Atlas().Read(tree, "gone", &scan).message(),
            "read migrations directory gone: open gone: no such file or directory");
}

// The working tree of a fake host holding files.
void AddTree(fakes::FakeHost& fake, const Files& files) {
  // Maps each directory to the set of its child names, with a flag that marks subdirectories. The
  // set collapses the same child seen through several files.
  std::map<std::string, std::set<std::pair<std::string, bool>>> listings;
  for (const auto& [path, bytes] : files) {
    fake.fs.AddFile(path, bytes);
    // Walks each path upward one slash at a time. For "a/b/c", listings["a/b"] gets {"c", false},
    // then listings["a"] gets {"b", true}: rest differs from path once it has been cut, so every
    // child above the file is a directory. A path with no slash adds no listing.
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

// Status 0 is a pass, 3 means findings were reported, and 1 is an error that stops the run with
// nothing on stdout.
TEST(AtlasLayoutTest, TheCommand) {
  const struct {
    const char* name;
    Files files;
    int status;
    std::string out;
    std::string err;
  } kCases[] = {
      {"a valid sum passes", InDir("migrations", With(kScripts, {{"atlas.sum", kSum}})), 0,
       "Migration directory: migrations\nFindings: 0\n", ""},
      {"no sum fails with the hint", InDir("migrations", kScripts), 3,
       "Migration directory: migrations\nFindings: 1\n- sum-missing migrations detail=Atlas "
       "refuses scripts without atlas.sum: run atlas migrate hash to write it\n",
       ""},
      {"an edited script fails naming it",
       InDir("migrations",
             With(kScripts, {{"2_b.sql", "CREATE TABLE b (id bigint);\n"}, {"atlas.sum", kSum}})),
       3,
       "Migration directory: migrations\nFindings: 1\n- sum-mismatch 2_b.sql detail=its line 3 "
       "in atlas.sum was hashed from other contents, so it was edited after it was hashed\n",
       ""},
      {"a sum that cannot be read: one line, status 1",
       InDir("migrations", With(kScripts, {{"atlas.sum", kHeader + "\n1_a.sql\n"}})), 1, "",
       "migration plan error: invalid sum file migrations/atlas.sum:2: no h1: hash in the line, "
       "which Atlas refuses as a format error"},
  };
  // A fresh host for each case. The arguments give no directory, so the command uses the layout's
  // default, migrations.
  for (const auto& c : kCases) {
    fakes::FakeHost fake;
    AddTree(fake, c.files);
    EXPECT_EQ(migration_plan_verify::Run({"v", "-layout", "atlas"}, fake.host), c.status)
        << c.name;
    // Stdout may arrive in several writes, so they are joined before comparing.
    std::string out;
    for (const std::string& w : fake.out.writes) out += w;
    EXPECT_EQ(out, c.out) << c.name;
    // One line; the command may add a suggestion of another layout to it.
    EXPECT_TRUE(fake.err.text.starts_with(c.err)) << c.name << ": " << fake.err.text;
    // Exactly one line end on stderr when an error is expected and none otherwise, so a suggestion
    // may only extend that line.
    EXPECT_EQ(std::count(fake.err.text.begin(), fake.err.text.end(), '\n'), c.err.empty() ? 0 : 1)
        << c.name;
  }
}

}  // namespace
}  // namespace layouts
