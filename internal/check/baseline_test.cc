/*
 * Tests of ParseBaseline and ReadBaselineFile. Documents are built either by the report writer
 * itself (PlanDocument) or by hand (WithEntries, EntryObject). The cases check four things: every
 * string the writer emits reads back, each entry records the line of its "version" key, unread
 * members are passed over, and each refusal carries its exact message. A last test reads a large
 * file through the fake host in many chunks, then through a read that fails.
 */
#include "internal/check/baseline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/migration-plan/json_report.h"
#include "cmd/migration-plan/report.h"
#include "internal/platform/fakes/fake_host.h"
#include "internal/platform/fakes/plan_entries.h"
#include "internal/platform/text/utf8.h"

namespace check {
namespace {

// Two checksums the parser accepts, used wherever a well-formed one is needed; kSumA.substr(1)
// gives the short, refused form.
const std::string kSumA = fakes::kSha256OfA;
const std::string kSumB = fakes::kSha256OfB;

using fakes::Entry;

// What migration-plan -format json prints for plan, made with -dir dir.
std::string PlanDocument(std::string dir, std::vector<migrations::PlanEntry> plan) {
  // A fixed instant keeps the written document independent of the clock.
  migration_plan::output report =
      migration_plan::BuildReport(std::move(dir), std::move(plan), host::Instant{1'900'000'000, 5});
  fakes::FakeStream out;
  // EXPECT rather than ASSERT, since gtest's ASSERT macros return from the function and this one
  // returns a string.
  EXPECT_TRUE(migration_plan::WriteJsonReport(report, out).ok());
  return out.text;
}

// A document whose migration_sequence holds the given entry objects.
std::string WithEntries(const std::string& entries) {
  // migrations_dir is fixed at "db", so only the sequence varies; an empty entries string gives
  // the empty array the parser refuses.
  return "{\"migrations_dir\": \"db\", \"migration_sequence\": [" + entries + "]}";
}

// Each argument is raw JSON text, so callers pass quoted strings or, to test type errors, 1, [] or
// "\"true\"".
std::string EntryObject(const std::string& version, const std::string& checksum,
                        const std::string& rollback = "false") {
  return "{\"version\": " + version + ", \"checksum\": " + checksum +
         ", \"rollback_available\": " + rollback + "}";
}

// The report's own writer and this reader must agree on every string:
// escapes, a byte order of versions that is not plan order, invalid UTF-8
// (each bad byte comes back as U+FFFD), backslash paths of a Windows plan.
TEST(BaselineTest, ReadsWhatTheJsonReportWrites) {
  // The versions are out of byte order, and include an empty one, escapes and control bytes, and
  // invalid UTF-8. Entries must come back in document order, not sorted.
  const std::vector<migrations::PlanEntry> plan = {
      Entry("0002_users", "db\\0002_users.up.sql", "", kSumB),
      Entry("0001_init", "db\\0001_init.up.sql", "db\\0001_init.down.sql", kSumA),
      Entry("", "db\\.up.sql", "db\\.down.sql", kSumB),
      Entry("a<b>&\"c\\d\te\x1b\xe2\x80\xa8", "db\\x.up.sql", "", kSumA),
      Entry("bad\xff\xfe\xe2\x82 caf\xc3\xa9", "db\\y.up.sql", "", kSumB),
  };
  Baseline baseline;
  // The directory text, with a leading space, a backslash and angle brackets, must round-trip
  // unchanged.
  ASSERT_TRUE(ParseBaseline("b.json", PlanDocument(" db\\mig <x>", plan), &baseline).ok());
  EXPECT_EQ(baseline.MigrationsDir, " db\\mig <x>");
  ASSERT_EQ(baseline.Entries.size(), plan.size());
  // Each byte that starts no valid sequence reads back as U+FFFD.
  const std::vector<std::string> versions = {
      "0002_users", "0001_init", "", "a<b>&\"c\\d\te\x1b\xe2\x80\xa8",
      "bad\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd caf\xc3\xa9"};
  // In the fifth version the bytes \xff, \xfe, \xe2 and \x82 each start no valid sequence, so four
  // U+FFFD replace them, while the valid \xc3\xa9 stays.
  for (std::size_t i = 0; i < plan.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(baseline.Entries[i].Version, versions[i]);
    // Checksums and rollback flags are compared with the plan itself, since they are expected back
    // exactly as given.
    EXPECT_EQ(baseline.Entries[i].Checksum, plan[i].Checksum);
    EXPECT_EQ(baseline.Entries[i].RollbackAvailable, plan[i].RollbackAvailable);
  }
}

// The line of each entry's "version" member, whatever the layout: as
// migration-plan writes it, on one line, and with "version" as a member
// that is not read (inside up_file's place) before the real one.
TEST(BaselineTest, KnowsTheLineOfEachVersion) {
  const std::vector<migrations::PlanEntry> plan = {
      Entry("0001_init", "db/0001_init.up.sql", "db/0001_init.down.sql", kSumA),
      Entry("0002_users", "db/0002_users.up.sql", "", kSumB),
  };
  const std::string written = PlanDocument("db", plan);
  // The wanted lines come from scanning the written text for the 11-byte key "version": and
  // counting line feeds, so the test follows whatever layout the writer chooses.
  std::vector<std::size_t> want;
  std::size_t line = 1;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (written.compare(i, 11, "\"version\": ") == 0) want.push_back(line);
    if (written[i] == '\n') ++line;
  }
  // Two hits means the writer puts no other "version": key in the text besides one per entry.
  ASSERT_EQ(want.size(), 2u);
  const struct {
    const char* name;
    std::string document;
    std::vector<std::size_t> lines;
  } kCases[] = {
      {"as written", written, want},
      {"one line",
       WithEntries(EntryObject("\"a\"", "\"" + kSumA + "\"") + "," +
                   EntryObject("\"b\"", "\"" + kSumB + "\"")),
       {1, 1}},
      {"CRLF and a nested version",
       "\xEF\xBB\xBF{\"migrations_dir\": \"db\",\r\n\"migration_sequence\": [\r\n{\"x\": "
       "{\"version\": \"no\"},\r\n\r\n\"version\"\r\n: \"a\", \"checksum\": \"" +
           kSumA + "\", \"rollback_available\": false}]}",
       {5}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Baseline baseline;
    ASSERT_TRUE(ParseBaseline("b.json", c.document, &baseline).ok());
    std::vector<std::size_t> lines;
    for (const BaselineEntry& entry : baseline.Entries) lines.push_back(entry.VersionLine);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(BaselineTest, IgnoresWhatItDoesNotRead) {
  // Keys spelled like read members inside unread objects (note, down_file) neither count as
  // duplicates nor override anything. migrations_dir coming last shows that member order is free,
  // and an empty directory text is accepted.
  const std::string document =
      "\xEF\xBB\xBF{\"note\": {\"migration_sequence\": 1, \"version\": [\"x\"]},\n"
      " \"migration_sequence\": [{\"up_file\": null, \"version\": \"v1\", \"extra\": [[{}], 2.5],"
      " \"checksum\": \"" +
      kSumA + "\", \"rollback_available\": true, \"down_file\": {\"version\": 7}}],\n" +
      " \"migrations_dir\": \"\", \"migration_count\": 99, \"rollback_ready\": \"?\"}\n";
  Baseline baseline;
  ASSERT_TRUE(ParseBaseline("b.json", document, &baseline).ok());
  EXPECT_EQ(baseline.MigrationsDir, "");
  ASSERT_EQ(baseline.Entries.size(), 1u);
  EXPECT_EQ(baseline.Entries[0].Version, "v1");
  EXPECT_EQ(baseline.Entries[0].Checksum, kSumA);
  EXPECT_TRUE(baseline.Entries[0].RollbackAvailable);
}

TEST(BaselineTest, RefusesWithTheFileAndTheLineAndColumnOrTheMember) {
  // The expected lines in the truncated and appended cases follow the layout the writer gives this
  // document. For example, 25:1 means the document is 24 lines ending in a line feed, so a change
  // to that layout shifts them.
  const std::string good =
      PlanDocument("db", {Entry("0001_init", "db/0001_init.up.sql", "db/0001_init.down.sql", kSumA),
                          Entry("0002_users", "db/0002_users.up.sql", "", kSumB)});
  // The checksum as a quoted JSON string, ready for EntryObject.
  const std::string a = "\"" + kSumA + "\"";
  // Two worked columns. With a byte order mark of three bytes, '{' is byte 4 and 'x' byte 5,
  // giving 1:5. In {"café": tru} the é takes two bytes, so the closing brace that ends the bad
  // literal is byte 14. The case with migration_sequence 5 shows that a syntax error outranks an
  // earlier shape problem.
  const struct {
    const char* name;
    std::string document;
    std::string message;
  } kCases[] = {
      // --- not JSON: the line and column of the first byte not accepted
      {"empty", "",
       "b.json:1:1: syntax error while parsing value - unexpected end of input; expected '[', "
       "'{', or a literal"},
      {"truncated after a line feed", good.substr(0, good.find("\"migration_sequence\"")),
       "b.json:9:3: syntax error while parsing object key - unexpected end of input; expected "
       "string literal"},
      {"truncated inside a string", good.substr(0, good.find("0002_users") + 4),
       "b.json:7:10: syntax error while parsing value - invalid string: missing closing quote"},
      {"trailing garbage", good + "x\n",
       "b.json:25:1: syntax error while parsing value - invalid literal; expected end of input"},
      {"a second document", good + "{}",
       "b.json:25:1: syntax error while parsing value - unexpected '{'; expected end of input"},
      {"a byte order mark counts in the column", "\xEF\xBB\xBF{x",
       "b.json:1:5: syntax error while parsing object key - invalid literal; expected string "
       "literal"},
      {"columns count bytes", "{\"caf\xc3\xa9\": tru}",
       "b.json:1:14: syntax error while parsing value - invalid literal"},
      {"invalid UTF-8 in a string", "{\"a\": \"\xff\"}",
       "b.json:1:8: syntax error while parsing value - invalid string: ill-formed UTF-8 byte"},
      {"raw line feed in a string", "{\"a\":\n\"b\nc\"}",
       "b.json:2:3: syntax error while parsing value - invalid string: control character "
       "U+000A (LF) must be escaped to \\u000A or \\n"},
      {"number out of range", "{\"n\": 1e999}", "b.json:1:11: number out of range"},
      {"syntax error after a wrong member still reads as not JSON",
       "{\"migration_sequence\": 5, \"x\": }",
       "b.json:1:32: syntax error while parsing value - unexpected '}'; expected '[', '{', or a "
       "literal"},
      // --- JSON, but not a plan: the member
      {"an array", "[]", "b.json: not a JSON object"},
      {"a string", "\"plan\"", "b.json: not a JSON object"},
      {"no migration_sequence", "{\"migrations_dir\": \"db\"}",
       "b.json: migration_sequence: missing"},
      {"no migrations_dir", "{\"migration_sequence\": [" + EntryObject("\"a\"", a) + "]}",
       "b.json: migrations_dir: missing"},
      {"migrations_dir not a string", "{\"migrations_dir\": null, \"migration_sequence\": []}",
       "b.json: migrations_dir: not a string"},
      {"migration_sequence not an array",
       "{\"migrations_dir\": \"db\", \"migration_sequence\": {}}",
       "b.json: migration_sequence: not an array"},
      {"empty migration_sequence", WithEntries(""), "b.json: migration_sequence: empty"},
      {"an entry not an object", WithEntries(EntryObject("\"a\"", a) + ", \"b\""),
       "b.json: migration_sequence[1]: not an object"},
      {"no version", WithEntries("{\"checksum\": " + a + ", \"rollback_available\": true}"),
       "b.json: migration_sequence[0].version: missing"},
      {"version not a string", WithEntries(EntryObject("1", a)),
       "b.json: migration_sequence[0].version: not a string"},
      {"no checksum", WithEntries("{\"version\": \"a\", \"rollback_available\": true}"),
       "b.json: migration_sequence[0].checksum: missing"},
      {"no rollback_available", WithEntries("{\"version\": \"a\", \"checksum\": " + a + "}"),
       "b.json: migration_sequence[0].rollback_available: missing"},
      {"rollback_available a string", WithEntries(EntryObject("\"a\"", a, "\"true\"")),
       "b.json: migration_sequence[0].rollback_available: not true or false"},
      {"upper-case checksum",
       WithEntries(EntryObject("\"a\"", a) + "," +
                   EntryObject("\"b\"",
                               "\"CA978112CA1BBDCAFAC231B39A23DC4DA786EFF8147C4E72B98077"
                               "85AFEE48BB\"")),
       "b.json: migration_sequence[1].checksum: not 64 lower-case hexadecimal digits"},
      {"short checksum", WithEntries(EntryObject("\"a\"", "\"" + kSumA.substr(1) + "\"")),
       "b.json: migration_sequence[0].checksum: not 64 lower-case hexadecimal digits"},
      {"checksum not a string", WithEntries(EntryObject("\"a\"", "[]")),
       "b.json: migration_sequence[0].checksum: not a string"},
      {"a version twice",
       WithEntries(EntryObject("\"a\"", a) + "," + EntryObject("\"b\"", a) + "," +
                   EntryObject("\"a\"", a)),
       "b.json: migration_sequence[2].version: \"a\" twice, first at migration_sequence[0]"},
      {"an escaped version twice",
       WithEntries(EntryObject("\"\\u00e9\\n\"", a) + "," + EntryObject("\"\xc3\xa9\\n\"", a)),
       "b.json: migration_sequence[1].version: \"\xc3\xa9\\n\" twice, first at "
       "migration_sequence[0]"},
      {"a member twice in an entry",
       WithEntries("{\"version\": \"a\", \"checksum\": " + a + ", \"checksum\": " + a +
                   ", \"rollback_available\": true}"),
       "b.json: migration_sequence[0].checksum: given twice"},
      {"migration_sequence twice",
       "{\"migrations_dir\": \"db\", \"migration_sequence\": [" + EntryObject("\"a\"", a) +
           "], \"migration_sequence\": []}",
       "b.json: migration_sequence: given twice"},
      {"the first problem is the one reported",
       WithEntries(EntryObject("\"a\"", "\"x\"") + "," + EntryObject("2", a)),
       "b.json: migration_sequence[0].checksum: not 64 lower-case hexadecimal digits"},
  };
  // Every case must fail with the "invalid baseline " prefix, and must clear the fields seeded
  // here, as the header promises.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Baseline baseline;
    // A stale value shows that failure empties *baseline rather than leaving it as it was.
    baseline.MigrationsDir = "stale";
    errors::Error err = ParseBaseline("b.json", c.document, &baseline);
    ASSERT_FALSE(err.ok());
    EXPECT_EQ(err.message(), "invalid baseline " + c.message);
    EXPECT_EQ(baseline.MigrationsDir, "");
    EXPECT_TRUE(baseline.Entries.empty());
  }
}

TEST(BaselineTest, ReadsAFileWholeOrSaysWhyNot) {
  // At 7,000 bytes per read, 200,000 bytes take 28 full reads and one of 4,000. The reader must
  // therefore loop to the end of the file, not stop after one read.
  const std::string big(200'000, 'x');
  fakes::FakeFileSystem fs;
  fs.AddFile("plan.json", big);
  fs.SetReadChunk(7'000);
  fs.FailRead("broken.json", errors::Error::New("read broken.json: input/output error"), 10);
  fs.AddFile("broken.json", big);

  std::unique_ptr<host::ReadableFile> file;
  ASSERT_TRUE(fs.OpenFile("plan.json", &file).ok());
  // The document starts stale so the test shows it is replaced whole; on failure it is left empty.
  std::string document = "stale";
  ASSERT_TRUE(ReadBaselineFile("plan.json", *file, &document).ok());
  EXPECT_EQ(document, big);

  ASSERT_TRUE(fs.OpenFile("broken.json", &file).ok());
  errors::Error err = ReadBaselineFile("broken.json", *file, &document);
  // The host's own message follows the "read baseline NAME: " prefix unchanged.
  EXPECT_EQ(err.message(), "read baseline broken.json: read broken.json: input/output error");
  EXPECT_EQ(document, "");
}

}  // namespace
}  // namespace check
