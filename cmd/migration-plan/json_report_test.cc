/*
 * Checks WriteJsonReport against complete expected documents built from BuildReport with a fixed
 * generation time, and checks how the writer behaves on fake streams. The cases cover optional
 * members such as missing_rollbacks and down_file, the escaping of markup, quotes and control
 * characters, the RFC 3339 time with its fractional digits and its year limits, and the one-write
 * delivery. The stream tests cap each write, make a write take nothing, or fail after a number of
 * writes, and compare the results with the document an unlimited stream receives.
 */
#include "cmd/migration-plan/json_report.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/platform/fakes/fake_host.h"
#include "internal/platform/fakes/plan_entries.h"

namespace migration_plan {
namespace {

constexpr host::Instant kGeneratedAt{1'898'587'800, 250'000'000};  // 2030-03-01T09:30:00.25Z
// The two checksums differ, so an entry written with the other entry's checksum would show up in
// the expected text.
const std::string kSumInit = fakes::kSha256OfA;
const std::string kSumUsers = fakes::kSha256OfNothing;

using fakes::Entry;

// Every report gets the same generation time, so the expected documents can spell out generated_at
// literally.
output Report(std::string dir, std::vector<migrations::PlanEntry> entries) {
  return BuildReport(std::move(dir), std::move(entries), kGeneratedAt);
}

TEST(JsonReportTest, WritesTheWholeDocumentInOneWrite) {
  struct Case {
    const char* name;
    output report;
    std::string document;
  };
  const Case cases[] = {
      {"one rollback missing",
       Report("db", {Entry("0001_init", "db/0001_init.up.sql", "db/0001_init.down.sql", kSumInit),
                     Entry("0002_users", "db/0002_users.up.sql", "", kSumUsers)}),
       "{\n"
       "  \"generated_at\": \"2030-03-01T09:30:00.25Z\",\n"
       "  \"migrations_dir\": \"db\",\n"
       "  \"migration_count\": 2,\n"
       "  \"rollback_ready\": false,\n"
       "  \"missing_rollbacks\": [\n"
       "    \"0002_users\"\n"
       "  ],\n"
       "  \"migration_sequence\": [\n"
       "    {\n"
       "      \"version\": \"0001_init\",\n"
       "      \"up_file\": \"db/0001_init.up.sql\",\n"
       "      \"down_file\": \"db/0001_init.down.sql\",\n"
       "      \"checksum\": \"" +
           kSumInit +
           "\",\n"
           "      \"rollback_available\": true\n"
           "    },\n"
           "    {\n"
           "      \"version\": \"0002_users\",\n"
           "      \"up_file\": \"db/0002_users.up.sql\",\n"
           "      \"checksum\": \"" +
           kSumUsers +
           "\",\n"
           "      \"rollback_available\": false\n"
           "    }\n"
           "  ]\n"
           "}\n"},
      {"every rollback present",
       Report("db",
              {Entry("0001_init", "db/0001_init.up.sql", "db/0001_init.down.sql", kSumInit),
               Entry("0002_users", "db/0002_users.up.sql", "db/0002_users.down.sql", kSumUsers)}),
       "{\n"
       "  \"generated_at\": \"2030-03-01T09:30:00.25Z\",\n"
       "  \"migrations_dir\": \"db\",\n"
       "  \"migration_count\": 2,\n"
       "  \"rollback_ready\": true,\n"
       "  \"migration_sequence\": [\n"
       "    {\n"
       "      \"version\": \"0001_init\",\n"
       "      \"up_file\": \"db/0001_init.up.sql\",\n"
       "      \"down_file\": \"db/0001_init.down.sql\",\n"
       "      \"checksum\": \"" +
           kSumInit +
           "\",\n"
           "      \"rollback_available\": true\n"
           "    },\n"
           "    {\n"
           "      \"version\": \"0002_users\",\n"
           "      \"up_file\": \"db/0002_users.up.sql\",\n"
           "      \"down_file\": \"db/0002_users.down.sql\",\n"
           "      \"checksum\": \"" +
           kSumUsers +
           "\",\n"
           "      \"rollback_available\": true\n"
           "    }\n"
           "  ]\n"
           "}\n"},
      {"empty version without rollback, empty dir",
       Report("", {Entry("", ".up.sql", "", kSumInit)}),
       "{\n"
       "  \"generated_at\": \"2030-03-01T09:30:00.25Z\",\n"
       "  \"migrations_dir\": \"\",\n"
       "  \"migration_count\": 1,\n"
       "  \"rollback_ready\": false,\n"
       "  \"missing_rollbacks\": [\n"
       "    \"\"\n"
       "  ],\n"
       "  \"migration_sequence\": [\n"
       "    {\n"
       "      \"version\": \"\",\n"
       "      \"up_file\": \".up.sql\",\n"
       "      \"checksum\": \"" +
           kSumInit +
           "\",\n"
           "      \"rollback_available\": false\n"
           "    }\n"
           "  ]\n"
           "}\n"},
      {"up_file is written even when empty", Report("db", {Entry("0001", "", "", kSumInit)}),
       "{\n"
       "  \"generated_at\": \"2030-03-01T09:30:00.25Z\",\n"
       "  \"migrations_dir\": \"db\",\n"
       "  \"migration_count\": 1,\n"
       "  \"rollback_ready\": false,\n"
       "  \"missing_rollbacks\": [\n"
       "    \"0001\"\n"
       "  ],\n"
       "  \"migration_sequence\": [\n"
       "    {\n"
       "      \"version\": \"0001\",\n"
       "      \"up_file\": \"\",\n"
       "      \"checksum\": \"" +
           kSumInit +
           "\",\n"
           "      \"rollback_available\": false\n"
           "    }\n"
           "  ]\n"
           "}\n"},
      {"markup and escapes in names",
       Report("a<b>&c", {Entry("x\"\t\xC3\xA9", "a<b>&c/x\"\t\xC3\xA9.up.sql",
                               "a<b>&c/x\"\t\xC3\xA9.down.sql", kSumInit)}),
       "{\n"
       "  \"generated_at\": \"2030-03-01T09:30:00.25Z\",\n"
       "  \"migrations_dir\": \"a\\u003cb\\u003e\\u0026c\",\n"
       "  \"migration_count\": 1,\n"
       "  \"rollback_ready\": true,\n"
       "  \"migration_sequence\": [\n"
       "    {\n"
       "      \"version\": \"x\\\"\\t\xC3\xA9\",\n"
       "      \"up_file\": \"a\\u003cb\\u003e\\u0026c/x\\\"\\t\xC3\xA9.up.sql\",\n"
       "      \"down_file\": \"a\\u003cb\\u003e\\u0026c/x\\\"\\t\xC3\xA9.down.sql\",\n"
       "      \"checksum\": \"" +
           kSumInit +
           "\",\n"
           "      \"rollback_available\": true\n"
           "    }\n"
           "  ]\n"
           "}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeStream out;
    ASSERT_FALSE(WriteJsonReport(c.report, out));
    EXPECT_EQ(out.text, c.document);
    // Each document, whatever its size, is handed over in exactly one write to a stream that takes
    // everything.
    EXPECT_EQ(out.writes.size(), 1u);
  }
}

// generated_at is the time of the record in RFC 3339 (rfc3339_test.cc has
// the cases); a time that cannot be written fails before anything is.
TEST(JsonReportTest, GeneratedAtOrNothing) {
  struct Case {
    const char* name;
    host::Instant at;
    std::optional<std::string> text;  // nullopt: the year is out of range
  };
  const Case cases[] = {
      {"whole second", {1'898'587'800, 0}, "2030-03-01T09:30:00Z"},
      {"one nanosecond", {1'898'587'800, 1}, "2030-03-01T09:30:00.000000001Z"},
      {"half a second before the epoch", {-1, 500'000'000}, "1969-12-31T23:59:59.5Z"},
      {"first instant of year 10000", {253'402'300'800, 0}, std::nullopt},
      {"smallest instant", {std::numeric_limits<std::int64_t>::min(), 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    output report = Report("db", {Entry("0001", "db/0001.up.sql", "", kSumInit)});
    report.GeneratedAt = c.at;
    fakes::FakeStream out;
    errors::Error err = WriteJsonReport(report, out);
    if (c.text) {
      ASSERT_FALSE(err) << err.message();
      // Compares only the text up to the first ",\n": the opening brace and the generated_at
      // member.
      EXPECT_EQ(out.text.substr(0, out.text.find(",\n")),
                "{\n  \"generated_at\": \"" + *c.text + "\"");
    } else {
      ASSERT_TRUE(err);
      EXPECT_EQ(err.message(), "rfc3339 timestamp: year outside of range [0,9999]");
      // The time is formatted before the stream is touched, so a failed time means no write at
      // all.
      EXPECT_TRUE(out.writes.empty());
      EXPECT_EQ(out.text, "");
    }
  }
}

class JsonReportStreamTest : public ::testing::Test {
 protected:
  // One entry with a rollback and one without, so the document includes missing_rollbacks and both
  // kinds of entry.
  output report_ =
      Report("db", {Entry("0001_init", "db/0001_init.up.sql", "db/0001_init.down.sql", kSumInit),
                    Entry("0002_users", "db/0002_users.up.sql", "", kSumUsers)});

  // The document as a stream that takes everything receives it.
  std::string Document() {
    // The reference text, taken from a stream with no limit on writes.
    fakes::FakeStream whole;
    EXPECT_FALSE(WriteJsonReport(report_, whole));
    return whole.text;
  }
};

TEST_F(JsonReportStreamTest, PartialWritesStillDeliverEveryByte) {
  fakes::FakeStream out;
  out.max_per_write = 7;
  ASSERT_FALSE(WriteJsonReport(report_, out));
  const std::string document = Document();
  EXPECT_EQ(out.text, document);
  // WriteAll keeps writing until every byte is delivered, so the write count is the ceiling of
  // size/7; for example, a 20-byte document would need (20 + 6) / 7 = 3 writes.
  EXPECT_EQ(out.writes.size(), (document.size() + 6) / 7);
}

TEST_F(JsonReportStreamTest, WriteThatTakesNothingIsAShortWrite) {
  fakes::FakeStream out;
  // A write that accepts zero bytes and reports no error makes WriteAll stop with "short write"
  // instead of retrying.
  out.take_nothing = true;
  errors::Error err = WriteJsonReport(report_, out);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "short write");
}

TEST_F(JsonReportStreamTest, RefusedWriteReturnsTheStreamError) {
  struct Case {
    const char* name;
    long fail_after_writes;
  };
  const Case cases[] = {{"first write", 0}, {"after part of the document", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeStream out;
    out.max_per_write = 10;
    out.fail_after_writes = c.fail_after_writes;
    out.failure = errors::Error::Host("write", "/dev/stdout", "broken pipe", 32);
    errors::Error err = WriteJsonReport(report_, out);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message(), "write /dev/stdout: broken pipe");
    EXPECT_EQ(err.code(), 32);
    // With 10 bytes per write and fail_after_writes 2, two writes deliver 20 bytes and the third
    // returns the stream's error with its message and code unchanged; with 0, nothing is
    // delivered.
    EXPECT_EQ(out.text.size(), 10u * static_cast<std::size_t>(c.fail_after_writes));
  }
}

}  // namespace
}  // namespace migration_plan
