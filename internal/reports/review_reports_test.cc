/*
 * Tests the pull-request renderings against each other. One report holding a finding of every
 * kind, with names that need escaping, is written as SARIF, workflow commands and Code Quality.
 * Each document is parsed back into Located records, which must agree on path, line, level,
 * message and fingerprint. Helpers undo each format's escapes so that comparisons are made on the
 * original text. Further tests pin exact workflow-command and Markdown output, code spans, the
 * summary's size budget, URI references, fingerprint and line-hash stability, the SARIF result
 * cap, and a failed write.
 */
#include "internal/reports/reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "internal/reports/finding_notes.h"
#include "internal/platform/fakes/fake_host.h"

namespace reports {
namespace {

using check::BuildReport;

using host::PathStyle;
using Json = nlohmann::json;

// Two fixed 64-digit checksums used as current and baseline values; the tests only compare them as
// literal text.
const std::string kNow = "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb";
const std::string kThen = "3e23e8160039594a33894f6564e1b1348bbd7a0088d42c4acb73eeaed59c009d";

// Fills the finding's first four members in declaration order. For entry kinds the text is moved
// into Name and Version is cleared, matching what Subject reads for those kinds.
Finding Make(FindingKind kind, std::string version, std::string path, std::string now = "",
             std::string then = "") {
  Finding finding{kind, std::move(version), std::move(now), std::move(then)};
  finding.Path = std::move(path);
  if (check::IsEntryKind(kind)) {
    finding.Name = std::move(finding.Version);
    finding.Version.clear();
  }
  return finding;
}

// One finding of every kind, with names the formats must escape, as a
// report of the baseline plan.json.
Report EveryKind(PathStyle style = PathStyle::kPosix, std::string baseline = "plan.json") {
  // The separator follows the style, so the Windows run exercises SlashPath's conversion of "\".
  const std::string sep = style == PathStyle::kWindows ? "\\" : "/";
  std::vector<Finding> findings = {
      Make(FindingKind::kInserted, "0000 pre", "db" + sep + "0000 pre.up.sql", kNow),
      Make(FindingKind::kChanged, "0001_a%b,c:d", "db" + sep + "0001_a%b,c:d.up.sql", kNow, kThen),
      Make(FindingKind::kRollbackRemoved, "0001_a%b,c:d", "db" + sep + "0001_a%b,c:d.down.sql"),
      Make(FindingKind::kRollbackAdded, "0002_x|y<z>", "db" + sep + "0002_x|y<z>.down.sql"),
      Make(FindingKind::kRemoved, "0003_new\nline", "db" + sep + "0003_new\nline.up.sql", "",
           kThen),
      Make(FindingKind::kAdded, "0005_\u2028sep", "db" + sep + "0005_\u2028sep.up.sql", kNow),
      Make(FindingKind::kLineEndings, "0006_`tick`", "db" + sep + "0006_`tick`.up.sql", kNow,
           kThen),
      Make(FindingKind::kDuplicateVersion, "0007_a", "db" + sep + "0007_a.up.sql"),
      Make(FindingKind::kUnnumbered, "init", "db" + sep + "init.up.sql"),
      Make(FindingKind::kRollbackMissing, "0008_&amp;", "db" + sep + "0008_&amp;.up.sql"),
      Make(FindingKind::kMisnamed, "0009.UP.SQL", "db" + sep + "0009.UP.SQL"),
      Make(FindingKind::kOrphanRollback, "0010_x.down.sql", "db" + sep + "0010_x.down.sql"),
  };
  // Baseline lines for the rollback-removed finding (index 2) and the removed finding (index 4),
  // the two kinds PlaceOf points into the baseline.
  findings[2].BaselineLine = 9;
  findings[4].BaselineLine = 21;
  // The duplicate-version finding (index 7) gets two other versions, so its message ends "'0007_b'
  // and '07_c' have.".
  findings[7].Number = "7";
  findings[7].With = {"0007_b", "07_c"};
  Report report = BuildReport(std::move(baseline), "db", std::move(findings));
  // The style is set after BuildReport, which takes only the baseline, the directory and the
  // findings.
  report.Style = style;
  return report;
}

// Runs one writer against a fake stream and checks both that it succeeded and that the whole
// document went out in exactly one write.
std::string Written(errors::Error (*write)(const Report&, host::OutputStream&),
                    const Report& report) {
  fakes::FakeStream out;
  EXPECT_TRUE(write(report, out).ok());
  EXPECT_EQ(out.writes.size(), 1u);
  return out.text;
}

// %XX back to bytes.
std::string PercentDecoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A "%" with two characters after it is read as hex, so "a%20b" gives "a b"; SARIF URIs are
    // decoded this way to compare them with host paths.
    if (s[i] == '%' && i + 2 < s.size()) {
      out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The workflow commands' escapes undone.
std::string CommandDecoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const std::string_view rest = s.substr(i);
    // Each escape is three bytes long, skipped by the i += 2 below plus the loop's ++i. Only the
    // five escapes Escape makes are recognised; any other "%" is kept.
    if (rest.starts_with("%25")) {
      out += '%';
    } else if (rest.starts_with("%0D")) {
      out += '\r';
    } else if (rest.starts_with("%0A")) {
      out += '\n';
    } else if (rest.starts_with("%3A")) {
      out += ':';
    } else if (rest.starts_with("%2C")) {
      out += ',';
    } else {
      out += s[i];
      // A plain byte must skip the i += 2, so it leaves the loop step early.
      continue;
    }
    i += 2;
  }
  return out;
}

// Where each format puts a finding, read back from its document.
struct Located {
  std::string path;  // with "/"
  std::size_t line = 0;
  std::string level;  // error, warning or note
  std::string message;
  std::string fingerprint;
  // Left empty by FromGithub and FromCodeQuality, which have no line hash.
  std::string line_hash{};  // SARIF's primaryLocationLineHash
};

std::vector<Located> FromSarif(const std::string& text) {
  const Json doc = Json::parse(text);
  EXPECT_EQ(doc["version"].get<std::string>(), "2.1.0");
  EXPECT_EQ(doc["runs"].size(), 1u);
  const Json& run = doc["runs"][0];
  const Json& driver = run["tool"]["driver"];
  EXPECT_EQ(driver["name"].get<std::string>(), "migration-plan-verify");
  EXPECT_EQ(driver["version"].get<std::string>(), MIGRATION_PLAN_TEST_VERSION);
  EXPECT_EQ(driver["semanticVersion"].get<std::string>(), MIGRATION_PLAN_TEST_VERSION);
  const Json& rules = driver["rules"];
  // One rule per finding kind, each with a distinct id and non-empty texts.
  EXPECT_EQ(rules.size(), kKindCount);
  std::set<std::string> ids;
  for (const Json& rule : rules) {
    ids.insert(rule["id"].get<std::string>());
    for (const char* member : {"shortDescription", "fullDescription", "help"}) {
      EXPECT_FALSE(rule[member]["text"].get<std::string>().empty())
          << rule["id"].get<std::string>() << member;
    }
  }
  EXPECT_EQ(ids.size(), kKindCount);
  EXPECT_FALSE(
      run["originalUriBaseIds"]["%SRCROOT%"]["description"]["text"].get<std::string>().empty());
  EXPECT_FALSE(run["originalUriBaseIds"]["%SRCROOT%"].contains("uri"));
  EXPECT_EQ(run["invocations"].size(), 1u);
  EXPECT_TRUE(run["invocations"][0]["executionSuccessful"].get<bool>());
  // Every finding is either a result or counted in resultsLeftOut.
  EXPECT_EQ(run["properties"]["resultsLeftOut"].get<std::size_t>() + run["results"].size(),
            run["properties"]["findings"].get<std::size_t>());
  std::vector<Located> out;
  for (const Json& result : run["results"]) {
    const Json& rule = rules[result["ruleIndex"].get<std::size_t>()];
    EXPECT_EQ(result["ruleId"].get<std::string>(), rule["id"].get<std::string>());
    // In these reports each result is expected at its rule's default level.
    EXPECT_EQ(result["level"].get<std::string>(),
              rule["defaultConfiguration"]["level"].get<std::string>());
    EXPECT_EQ(result["locations"].size(), 1u);
    const Json& where = result["locations"][0]["physicalLocation"];
    const std::string uri = where["artifactLocation"]["uri"];
    EXPECT_EQ(where["artifactLocation"].value("uriBaseId", std::string()), "%SRCROOT%");
    // Every URI byte must be printable ASCII, with "|" and "<" absent, which shows the
    // percent-encoding reached the document.
    for (char c : uri) EXPECT_TRUE(c > ' ' && c < 0x7F && c != '|' && c != '<') << uri;
    const Json& prints = result["partialFingerprints"];
    const std::string fingerprint = prints["migrationPlanVerify/v1"];
    EXPECT_TRUE(prints["primaryLocationLineHash"].get<std::string>().starts_with(fingerprint + ":"))
        << prints.dump();
    // The URI is percent-decoded so it can be compared with the host path in "/" form.
    out.push_back({PercentDecoded(uri), where["region"]["startLine"],
                   result["level"].get<std::string>(), result["message"]["text"], fingerprint,
                   prints["primaryLocationLineHash"]});
  }
  return out;
}

std::vector<Located> FromGithub(const std::string& text) {
  std::vector<Located> out;
  std::size_t start = 0;
  std::vector<std::string> lines;
  // Splits on line feeds; start reaches text.size() only when the last line is terminated.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "the last line ends in a line feed";
  EXPECT_FALSE(lines.empty());
  // All lines but the last are commands; the last is the summary line.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    EXPECT_EQ(line.find('\r'), std::string::npos);
    const std::size_t blank = line.find(' ');
    // The data starts at the first "::" after the leading one. Escaping ":" in property values
    // keeps it from turning up earlier.
    const std::size_t data = line.find("::", 2);
    EXPECT_TRUE(line.starts_with("::") && blank != std::string::npos && data != std::string::npos)
        << line;
    std::string level = line.substr(2, blank - 2);
    // Commands say notice where the reports say note, so the level is mapped back before
    // comparing.
    if (level == "notice") level = "note";
    Located located{"", 0, level, CommandDecoded(line.substr(data + 2)), ""};
    std::string properties = line.substr(blank + 1, data - blank - 1);
    // Properties are split at raw commas, which Escape never leaves inside a value.
    for (std::size_t from = 0;;) {
      const std::size_t comma = properties.find(',', from);
      const std::string property = properties.substr(from, comma - from);
      const std::size_t equals = property.find('=');
      const std::string key = property.substr(0, equals);
      const std::string value = CommandDecoded(property.substr(equals + 1));
      if (key == "file") located.path = value;
      if (key == "line") located.line = std::stoul(value);
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    out.push_back(located);
  }
  EXPECT_TRUE(lines.back().starts_with("migration-plan-verify: ")) << lines.back();
  return out;
}

std::vector<Located> FromCodeQuality(const std::string& text) {
  std::vector<Located> out;
  for (const Json& issue : Json::parse(text)) {
    const std::string severity = issue["severity"];
    EXPECT_TRUE(severity == "major" || severity == "info") << severity;
    EXPECT_FALSE(issue["check_name"].get<std::string>().empty());
    // Code Quality has no level: major maps to "error" and info to an empty string, which the test
    // checks against Fails.
    out.push_back({issue["location"]["path"], issue["location"]["lines"]["begin"],
                   severity == "major" ? "error" : "", issue["description"], issue["fingerprint"]});
  }
  return out;
}

// The same findings in each format, each in place: the script at line 1,
// removed and rollback-removed in the baseline at their entry's line.
TEST(ReviewReportsTest, EachFormatLocatesEveryFinding) {
  // Every finding is checked under both path styles.
  for (const PathStyle style : {PathStyle::kPosix, PathStyle::kWindows}) {
    SCOPED_TRACE(style == PathStyle::kPosix ? "posix" : "windows");
    const Report report = EveryKind(style);
    const std::vector<Located> sarif = FromSarif(Written(&WriteSarifReport, report));
    const std::vector<Located> github = FromGithub(Written(&WriteGithubReport, report));
    const std::vector<Located> quality = FromCodeQuality(Written(&WriteCodeQualityReport, report));
    ASSERT_EQ(sarif.size(), report.Findings.size());
    ASSERT_EQ(github.size(), report.Findings.size());
    ASSERT_EQ(quality.size(), report.Findings.size());
    std::set<std::string> fingerprints;
    for (std::size_t i = 0; i < report.Findings.size(); ++i) {
      const Finding& finding = report.Findings[i];
      SCOPED_TRACE(KindName(finding.Kind));
      const bool old =
          finding.Kind == FindingKind::kRemoved || finding.Kind == FindingKind::kRollbackRemoved;
      // The Windows conversion is used for both styles. The POSIX paths here hold no "\", so the
      // conversion leaves them unchanged.
      const std::string path = old ? "plan.json" : SlashPath(PathStyle::kWindows, finding.Path);
      const std::size_t line = old ? finding.BaselineLine : 1;
      // The expected level is the rule's severity, and exactly the failing kinds are errors.
      const std::string level(LevelName(RuleOf(finding.Kind).Severity));
      EXPECT_EQ(level == "error", Fails(finding.Kind));
      for (const auto* got : {&sarif[i], &github[i]}) {
        EXPECT_EQ(got->path, path);
        EXPECT_EQ(got->line, line);
        EXPECT_EQ(got->level, level);
        EXPECT_EQ(got->message, Message(finding));
      }
      EXPECT_EQ(quality[i].path, path);
      EXPECT_EQ(quality[i].line, line);
      EXPECT_EQ(quality[i].level, Fails(finding.Kind) ? "error" : "");
      EXPECT_EQ(quality[i].message, Message(finding));
      EXPECT_EQ(quality[i].fingerprint, sarif[i].fingerprint);
      // No kind and subject repeat in EveryKind, so every line hash ends in ":1".
      EXPECT_EQ(sarif[i].line_hash, sarif[i].fingerprint + ":1");
      // Message quotes the subject raw, so its bytes appear in the message even with a line feed
      // or U+2028.
      EXPECT_NE(Message(finding).find(Subject(finding)), std::string::npos);
      fingerprints.insert(sarif[i].fingerprint);
    }
    // Twelve distinct fingerprints, one per finding.
    EXPECT_EQ(fingerprints.size(), report.Findings.size());
  }
}

// From standard input there is no baseline file to point at: the old
// script's path instead.
TEST(ReviewReportsTest, ABaselineFromStandardInputPointsAtTheOldScript) {
  const Report report = EveryKind(PathStyle::kPosix, "-");
  const std::vector<Located> github = FromGithub(Written(&WriteGithubReport, report));
  EXPECT_EQ(github[2].path, "db/0001_a%b,c:d.down.sql");
  EXPECT_EQ(github[2].line, 1u);
  // The decoded path keeps its raw line feed, which shows %0A was undone.
  EXPECT_EQ(github[4].path, "db/0003_new\nline.up.sql");
  EXPECT_EQ(github[4].line, 1u);
}

TEST(ReviewReportsTest, NoFindings) {
  const Report report = BuildReport("plan.json", "db", {});
  // With no findings each writer still writes one document: the summary line, the passing
  // headline, an empty JSON array, and a SARIF log with no results.
  EXPECT_EQ(Written(&WriteGithubReport, report), "migration-plan-verify: no findings\n");
  EXPECT_EQ(Written(&WriteMarkdownReport, report),
            "**migration-plan-verify: the check passes.** No findings in `db`.\n");
  EXPECT_EQ(Written(&WriteCodeQualityReport, report), "[]\n");
  EXPECT_TRUE(FromSarif(Written(&WriteSarifReport, report)).empty());
}

TEST(ReviewReportsTest, WorkflowCommandsAsTheRunnerReadsThem) {
  Report report = BuildReport(
      "plan.json", "db",
      {Make(FindingKind::kChanged, "1_a:b,c%d\r\ne", "db/1_a:b,c%d\r\ne.up.sql", kNow, kThen),
       Make(FindingKind::kAdded, "2", "db/2.up.sql", kNow)});
  // In the file and title properties ":" and "," become %3A and %2C, while in the message they
  // stay raw; "%" and CR LF are escaped in both places.
  EXPECT_EQ(Written(&WriteGithubReport, report),
            "::error file=db/1_a%3Ab%2Cc%25d%0D%0Ae.up.sql,line=1,title=changed%3A A script that "
            "shipped has been edited.::Script '1_a:b,c%25d%0D%0Ae' changed after it shipped: its "
            "checksum is " +
                kNow + ", the baseline's " + kThen +
                ".\n"
                "::notice file=db/2.up.sql,line=1,title=added%3A A new script runs after the "
                "scripts that shipped.::Script '2' is new (checksum " +
                kNow +
                ") and runs after the baseline's last script.\n"
                "migration-plan-verify: 2 findings, 1 fails the check\n");
}

TEST(ReviewReportsTest, MarkdownPutsTheFailingKindsFirstAndCountsEachKind) {
  // The directory "d|b" appears only in the headline, outside the table, so its "|" is left
  // unescaped.
  Report report = BuildReport(
      "plan.json", "d|b",
      {Make(FindingKind::kAdded, "0001_a|b", "db/0001_a|b.up.sql", kNow),
       Make(FindingKind::kChanged, "0002_<b>&`x`", "db/0002_<b>&`x`.up.sql", kNow, kThen),
       Make(FindingKind::kAdded, "0003", "db/0003.up.sql", kNow),
       Make(FindingKind::kMisnamed, "3\n| x |", "db/3\n| x |")});
  // changed leads though it is second in the report. Its version ends with a backtick, so it gets
  // a padded two-backtick fence. Its path, with backticks only inside, gets an unpadded one. The
  // misnamed entry's line feed makes both its cells quoted, and its "|" are escaped.
  EXPECT_EQ(
      Written(&WriteMarkdownReport, report),
      "**migration-plan-verify: the check fails.** 4 findings in `d|b`, 1 failing: 1 changed, "
      "2 added, 1 misnamed.\n"
      "\n"
      "| kind | version | script | checksum | baseline checksum |\n"
      "| --- | --- | --- | --- | --- |\n"
      "| changed | `` 0002_<b>&`x` `` | ``db/0002_<b>&`x`.up.sql`` | `" +
          kNow + "` | `" + kThen +
          "` |\n"
          "| added | `0001_a\\|b` | `db/0001_a\\|b.up.sql` | `" +
          kNow +
          "` |  |\n"
          "| added | `0003` | `db/0003.up.sql` | `" +
          kNow +
          "` |  |\n"
          "| misnamed | `\"3\\n\\| x \\|\"` | `\"db/3\\n\\| x \\|\"` |  |  |\n");
}

TEST(ReviewReportsTest, MarkdownCodeSpans) {
  const struct {
    std::string text;
    bool in_table;
    std::string want;
  } kCases[] = {
      {"0001_init", true, "`0001_init`"},
      {"www.example.com *b* _i_ [x](y) <b>&amp;", true,
       "`www.example.com *b* _i_ [x](y) <b>&amp;`"},
      {"a|b\\|c", true, "`a\\|b\\\\|c`"},
      {"a|b", false, "`a|b`"},
      {"`a``b", true, "``` `a``b ```"},
      {"a`", true, "`` a` ``"},
      {" a ", true, "`  a  `"},
      {"a ", true, "` a  `"},
      {"  ", true, "`  `"},
      {"", true, "`\"\"`"},
      // Each of these would read as the others once rendered, as they did
      // as <br>: quoted, they show their escapes.
      {"a\nb", true, "`\"a\\nb\"`"},
      {"a\r\nb", true, "`\"a\\r\\nb\"`"},
      {"a\u2028b", true, "`\"a\\u2028b\"`"},
      {"a\\nb", true, "`a\\nb`"},
      {"\"a\\nb\"", true, "`\"\\\"a\\\\nb\\\"\"`"},
      {"bad \xff byte", true, "`\"bad \\xff byte\"`"},
      {"tab\t|", true, "`\"tab\\t\\|\"`"},
  };
  // "a`" ends with a backtick, so it is padded. " a " starts and ends with a space, so it gets one
  // more at each side, which a renderer takes off. "  " is all spaces and stays unpadded. "" shows
  // quoted as "\"\"". "a\\nb" stays as typed, unlike the quoted "a\nb".
  for (const auto& c : kCases) EXPECT_EQ(MarkdownCode(c.text, c.in_table), c.want) << c.text;
}

// However many findings, the summary stays within its budget, far below
// the 1 MiB GitHub takes: the failing ones first, the count of every kind
// above the table, and a last line that says what is left out and where
// it is.
TEST(ReviewReportsTest, MarkdownOfManyFindingsStaysWithinItsBudget) {
  std::vector<Finding> findings;
  const std::string padding(120, 'x');
  // 25000 added findings with versions over 120 bytes make rows of a few hundred bytes each,
  // several megabytes in all, far past the 512 KiB budget.
  for (int i = 0; i < 25000; ++i) {
    const std::string version = std::to_string(100000 + i) + "_" + padding;
    findings.push_back(Make(FindingKind::kAdded, version, "db/" + version + ".up.sql", kNow));
  }
  // The one failing finding is last in the report but must lead the table.
  findings.push_back(Make(FindingKind::kChanged, "2_last", "db/2_last.up.sql", kNow, kThen));
  const Report report = BuildReport("plan.json", "db", std::move(findings));
  const std::string markdown = Written(&WriteMarkdownReport, report);
  EXPECT_LE(markdown.size(), kMarkdownBudget);
  EXPECT_LT(markdown.size(), 1048576u);
  EXPECT_TRUE(markdown.starts_with(
      "**migration-plan-verify: the check fails.** 25001 findings in `db`, 1 failing: 1 changed, "
      "25000 added.\n"))
      << markdown.substr(0, 200);
  const std::size_t head = markdown.find("| --- |");
  ASSERT_NE(head, std::string::npos);
  EXPECT_TRUE(markdown.substr(head).find("\n| changed | `2_last` |") != std::string::npos);
  // Six line feeds are not rows: the headline, the blank line, the header, the separator row, and
  // the tail's blank line and text.
  const auto rows = static_cast<std::size_t>(std::count(markdown.begin(), markdown.end(), '\n')) - 6;
  ASSERT_LT(rows, report.Findings.size());
  // The tail says 0 failing because the only failing row was shown first.
  EXPECT_TRUE(markdown.ends_with("|\n\n**" + std::to_string(report.Findings.size() - rows) +
                                 " findings more, 0 of them failing, are not shown here.** The "
                                 "job log and the JSON report (`-format json`) list every "
                                 "finding.\n"))
      << markdown.substr(markdown.size() - 300);
}

TEST(ReviewReportsTest, UriReferences) {
  const struct {
    PathStyle style;
    std::string path, want;
    bool relative;
  } kCases[] = {
      {PathStyle::kPosix, "db/0001_init.up.sql", "db/0001_init.up.sql", true},
      {PathStyle::kPosix, "db/a b%c.up.sql", "db/a%20b%25c.up.sql", true},
      {PathStyle::kPosix, "db/caf\xC3\xA9 \xFF.up.sql", "db/caf%C3%A9%20%FF.up.sql", true},
      {PathStyle::kPosix, "db/a|b<c>#?[]\\.up.sql", "db/a%7Cb%3Cc%3E%23%3F%5B%5D%5C.up.sql", true},
      {PathStyle::kPosix, "db/keep!$&'()*+,;=:@~", "db/keep!$&'()*+,;=:@~", true},
      {PathStyle::kPosix, "a:b/c:d", "a%3Ab/c:d", true},
      {PathStyle::kPosix, "/srv/db/a b", "file:///srv/db/a%20b", false},
      {PathStyle::kPosix, "./db/x", "./db/x", true},
      {PathStyle::kWindows, "db\\sub\\a b.up.sql", "db/sub/a%20b.up.sql", true},
      {PathStyle::kWindows, "C:\\work\\db\\x.up.sql", "file:///C:/work/db/x.up.sql", false},
      {PathStyle::kWindows, "\\\\srv\\share\\db\\x", "file://srv/share/db/x", false},
      {PathStyle::kWindows, "C:db\\x", "C%3Adb/x", true},
  };
  for (const auto& c : kCases) {
    // relative starts as the opposite of the expected value, so a case passes only if UriReference
    // actually sets it.
    bool relative = !c.relative;
    EXPECT_EQ(UriReference(c.style, c.path, &relative), c.want) << c.path;
    EXPECT_EQ(relative, c.relative) << c.path;
  }
}

// The fingerprints are what code scanning and GitLab match findings by from
// one push to the next: they follow the kind and the version, never the
// path, and never change between releases.
TEST(ReviewReportsTest, FingerprintsAreStable) {
  Finding here = Make(FindingKind::kChanged, "0002_users", "db/0002_users.up.sql", kNow, kThen);
  // Same kind and version as here, but another path and swapped checksums.
  Finding there =
      Make(FindingKind::kChanged, "0002_users", "C:\\x\\0002_users.up.sql", kThen, kNow);
  EXPECT_EQ(Fingerprint(here), Fingerprint(there));
  // A fixed value: any change to the hashed bytes or their order breaks this, and would also
  // change the identity of every alert.
  EXPECT_EQ(Fingerprint(here), "81cc753fc852a412");
  EXPECT_NE(Fingerprint(here),
            Fingerprint(Make(FindingKind::kRemoved, "0002_users", "db/0002_users.up.sql")));
  EXPECT_NE(Fingerprint(here),
            Fingerprint(Make(FindingKind::kChanged, "0002_user", "db/0002_user.up.sql")));
}

// Code scanning matches alerts from one run to the next by the line hash:
// the same when the directory is renamed, the baseline moved or its entry
// on another line; told apart by its order for a second finding of one
// kind and subject.
TEST(ReviewReportsTest, SarifLineHashesFollowTheFindingNotItsPlace) {
  // Builds the same four findings under a given baseline, directory and baseline line, and returns
  // their SARIF line hashes in result order.
  auto hashes = [](std::string baseline, std::string dir, std::size_t line) {
    std::vector<Finding> findings = {
        Make(FindingKind::kChanged, "0001_a", dir + "/0001_a.up.sql", kNow, kThen),
        Make(FindingKind::kRemoved, "0002_b", dir + "/0002_b.up.sql", "", kThen),
        Make(FindingKind::kMalformed, "x.sql", dir + "/x.sql"),
        Make(FindingKind::kMalformed, "x.sql", dir + "/sub/x.sql"),
    };
    findings[1].BaselineLine = line;
    std::vector<std::string> out;
    const Report report = BuildReport(std::move(baseline), dir, std::move(findings));
    for (const Located& got : FromSarif(Written(&WriteSarifReport, report))) {
      out.push_back(got.line_hash);
    }
    return out;
  };
  const std::vector<std::string> here = hashes("plan.json", "db", 9);
  ASSERT_EQ(here.size(), 4u);
  EXPECT_EQ(here[0], "7ccf1517636039a4:1");
  // The first 17 characters are the 16 hex digits and the ":". The two malformed findings share
  // kind and name, so they share the fingerprint and differ only in their count.
  EXPECT_EQ(here[2].substr(0, 17), here[3].substr(0, 17));
  EXPECT_TRUE(here[2].ends_with(":1") && here[3].ends_with(":2")) << here[2] << " " << here[3];
  EXPECT_EQ(std::set<std::string>(here.begin(), here.end()).size(), 4u);
  // Moving the baseline, renaming the directory and shifting the entry's line change none of the
  // four hashes.
  EXPECT_EQ(hashes("ci/plan.json", "services/api/db", 40), here);
}

// Above the cap: the failing findings first, then the others, each in
// report order; the invocation says how many are left out.
TEST(ReviewReportsTest, SarifKeepsTheFailingFindingsUnderTheCap) {
  // Added, changed, misnamed, removed and line-endings, of which changed "2" and removed "4" are
  // the failing kinds.
  const Report report =
      BuildReport("plan.json", "db",
                  {Make(FindingKind::kAdded, "1", "db/1.up.sql", kNow),
                   Make(FindingKind::kChanged, "2", "db/2.up.sql", kNow, kThen),
                   Make(FindingKind::kMisnamed, "3.UP.sql", "db/3.UP.sql"),
                   Make(FindingKind::kRemoved, "4", "db/4.up.sql", "", kThen),
                   Make(FindingKind::kLineEndings, "5", "db/5.up.sql", kNow, kThen)});
  // Caps 5 and 9 fit all five in report order. Cap 4 gives the failing 2 and 4, then 1 and 3, with
  // 5 cut. Caps 2 and 1 hold failing findings only, and cap 0 holds none.
  const struct {
    std::size_t cap;
    std::vector<std::string> subjects;
  } kCases[] = {
      {5, {"1", "2", "3.UP.sql", "4", "5"}},
      {9, {"1", "2", "3.UP.sql", "4", "5"}},
      {4, {"2", "4", "1", "3.UP.sql"}},
      {2, {"2", "4"}},
      {1, {"2"}},
      {0, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.cap);
    std::vector<std::string> subjects;
    for (const Finding* finding : SarifResults(report, c.cap)) subjects.push_back(Subject(*finding));
    EXPECT_EQ(subjects, c.subjects);
    fakes::FakeStream out;
    ASSERT_TRUE(WriteSarifReportUpTo(report, c.cap, out).ok());
    const std::vector<Located> results = FromSarif(out.text);
    ASSERT_EQ(results.size(), c.subjects.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
      EXPECT_NE(results[i].message.find("'" + c.subjects[i] + "'"), std::string::npos);
    }
    const Json run = Json::parse(out.text)["runs"][0];
    // properties always count all five findings and however many were left out.
    EXPECT_EQ(run["properties"], Json::parse(R"({"findings": 5, "resultsLeftOut": )" +
                                             std::to_string(5 - c.subjects.size()) + "}"));
    const Json& invocation = run["invocations"][0];
    // A notification appears only when some finding is left out.
    if (c.subjects.size() == 5) {
      EXPECT_FALSE(invocation.contains("toolExecutionNotifications"));
      continue;
    }
    ASSERT_EQ(invocation["toolExecutionNotifications"].size(), 1u);
    const Json& notification = invocation["toolExecutionNotifications"][0];
    EXPECT_EQ(notification["level"], "warning");
    const std::string text = notification["message"]["text"];
    EXPECT_TRUE(text.starts_with(std::to_string(5 - c.subjects.size()) + " of 5 findings are left out"))
        << text;
    EXPECT_NE(text.find("-format json"), std::string::npos) << text;
  }
}

TEST(ReviewReportsTest, FailedWrites) {
  const Report report = EveryKind();
  for (auto write :
       {&WriteSarifReport, &WriteGithubReport, &WriteMarkdownReport, &WriteCodeQualityReport}) {
    fakes::FakeStream out;
    // Each writer must hand back the stream's failure message unchanged.
    out.fail_after_writes = 0;
    out.failure = errors::Error::New("write /dev/stdout: broken pipe");
    EXPECT_EQ(write(report, out).message(), "write /dev/stdout: broken pipe");
  }
}

}  // namespace
}  // namespace reports
