/*
 * Writes a report as one SARIF 2.1.0 log with a single run holding the tool driver and its rules,
 * one invocation, the source-root base, the results and counts in properties. SarifResults picks
 * which findings fit under a cap, failing ones first when it must cut. WriteSarifReportUpTo writes
 * each picked finding through Result, whose ruleIndex must match the order in which Rules lays out
 * the rules. The rules text is built once and pasted raw at the writer's current depth.
 */
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal/reports/finding_notes.h"
#include "internal/reports/reports.h"
#include "internal/platform/cli/json_writer.h"

namespace reports {

namespace {

constexpr std::string_view kSchema = "https://json.schemastore.org/sarif-2.1.0.json";
constexpr std::string_view kFingerprintKey = "migrationPlanVerify/v1";
constexpr std::string_view kLineHashKey = "primaryLocationLineHash";
// The base id that relative uris name, declared with a description under originalUriBaseIds.
constexpr std::string_view kSourceRoot = "%SRCROOT%";

// Writes key: {"text": text}, the shape SARIF uses for descriptions and messages.
void Text(cli::json::Writer& w, std::string_view key, std::string_view text) {
  w.Key(key);
  w.BeginObject();
  w.Key("text");
  w.String(text);
  w.EndObject();
}

void Rule(cli::json::Writer& w, const KindRule& rule) {
  w.BeginObject();
  w.Key("id");
  w.String(rule.Id);
  w.Key("name");
  w.String(rule.Name);
  Text(w, "shortDescription", rule.Description);
  Text(w, "fullDescription", rule.Full);
  Text(w, "help", rule.Help);
  w.Key("defaultConfiguration");
  w.BeginObject();
  w.Key("level");
  w.String(LevelName(rule.Severity));
  w.EndObject();
  w.EndObject();
}

// The rules array, one rule per kind in FindingKind order, laid out for
// the depth of driver.rules: the same in every log, so laid out once.
const std::string& Rules(std::size_t depth) {
  // The static is built on the first call only, so that call's depth fixes the indentation for
  // every later call; each caller must pass the depth of driver.rules.
  static const std::string kRules = [depth] {
    cli::json::Writer w(depth);
    w.BeginArray();
    for (std::size_t i = 0; i < kKindCount; ++i) Rule(w, RuleOf(KindAt(i)));
    w.EndArray();
    return w.Text();
  }();
  return kRules;
}

void Result(cli::json::Writer& w, const Report& report, const Finding& finding,
            const std::string& fingerprint, std::size_t occurrence) {
  const KindRule& rule = RuleOf(finding.Kind);
  const Place place = PlaceOf(report, finding);
  // Only when this flag is still set after UriReference does the uri get a uriBaseId, so that it
  // resolves against %SRCROOT%.
  bool relative = true;
  const std::string uri = UriReference(report.Style, place.Path, &relative);
  w.BeginObject();
  w.Key("ruleId");
  w.String(rule.Id);
  w.Key("ruleIndex");
  // This indexes into driver.rules, which lists rules in KindAt order, so KindIndex must agree
  // with that order.
  w.Number(static_cast<std::int64_t>(KindIndex(finding.Kind)));
  w.Key("level");
  w.String(LevelName(rule.Severity));
  Text(w, "message", Message(finding));
  w.Key("locations");
  w.BeginArray();
  w.BeginObject();
  w.Key("physicalLocation");
  w.BeginObject();
  w.Key("artifactLocation");
  w.BeginObject();
  w.Key("uri");
  w.String(uri);
  if (relative) {
    w.Key("uriBaseId");
    w.String(kSourceRoot);
  }
  w.EndObject();
  w.Key("region");
  w.BeginObject();
  w.Key("startLine");
  w.Number(static_cast<std::int64_t>(place.Line));
  w.EndObject();
  w.EndObject();
  w.EndObject();
  w.EndArray();
  w.Key("partialFingerprints");
  w.BeginObject();
  w.Key(kFingerprintKey);
  w.String(fingerprint);
  w.Key(kLineHashKey);
  // The line hash is the fingerprint plus its 1-based occurrence among the shown findings with
  // that fingerprint, e.g. the second finding with fingerprint F gets "F:2".
  w.String(fingerprint + ":" + std::to_string(occurrence));
  w.EndObject();
  w.EndObject();
}

// What the run says of the results it leaves out: a warning of the
// invocation, and the counts in the run's properties.
void Invocation(cli::json::Writer& w, std::size_t findings, std::size_t shown) {
  w.Key("invocations");
  w.BeginArray();
  w.BeginObject();
  w.Key("executionSuccessful");
  w.Bool(true);
  // The warning appears only when results were cut, e.g. 12 findings with 10 shown reads "2 of 12
  // findings are left out ... at most 10 results".
  if (shown < findings) {
    w.Key("toolExecutionNotifications");
    w.BeginArray();
    w.BeginObject();
    w.Key("level");
    w.String("warning");
    Text(w, "message",
         std::to_string(findings - shown) + " of " + std::to_string(findings) +
             " findings are left out of this log, which holds at most " +
             std::to_string(shown) +
             " results (code scanning refuses more): the failing ones first, then the others, "
             "in report order. The JSON report (-format json) has every finding.");
    w.EndObject();
    w.EndArray();
  }
  w.EndObject();
  w.EndArray();
}

}  // namespace

// Written as both version and semanticVersion of the driver.
std::string_view ProgramVersion() { return MIGRATION_PLAN_VERSION; }

std::vector<const Finding*> SarifResults(const Report& report, std::size_t max_results) {
  std::vector<const Finding*> shown;
  // The pointers point into report.Findings, so the report must outlive the returned vector.
  shown.reserve(std::min(report.Findings.size(), max_results));
  // At or under the cap, every finding is kept in report order.
  if (report.Findings.size() <= max_results) {
    for (const Finding& finding : report.Findings) shown.push_back(&finding);
    return shown;
  }
  // Otherwise the findings are scanned twice, failing kinds first and then the rest, stopping at
  // the cap; with a cap of 3 and A(pass), B(fail), C(pass), D(fail), the result is B, D, A.
  for (const bool failing : {true, false}) {
    for (const Finding& finding : report.Findings) {
      if (shown.size() == max_results) return shown;
      if (Fails(finding.Kind) == failing) shown.push_back(&finding);
    }
  }
  return shown;
}

errors::Error WriteSarifReportUpTo(const Report& report, std::size_t max_results,
                                   host::OutputStream& out) {
  const std::vector<const Finding*> shown = SarifResults(report, max_results);
  cli::json::Writer w;
  w.BeginObject();
  w.Key("version");
  w.String("2.1.0");
  w.Key("$schema");
  w.String(kSchema);
  w.Key("runs");
  w.BeginArray();
  w.BeginObject();
  w.Key("tool");
  w.BeginObject();
  w.Key("driver");
  w.BeginObject();
  w.Key("name");
  w.String("migration-plan-verify");
  w.Key("version");
  w.String(ProgramVersion());
  w.Key("semanticVersion");
  w.String(ProgramVersion());
  w.Key("rules");
  // The depth is passed so that the pre-built rules text lines up with the indentation at this
  // key.
  w.Raw(Rules(w.Depth()));
  w.EndObject();
  w.EndObject();
  Invocation(w, report.Findings.size(), shown.size());
  w.Key("originalUriBaseIds");
  w.BeginObject();
  w.Key(kSourceRoot);
  w.BeginObject();
  Text(w, "description",
       "The directory migration-plan-verify ran in, which the relative paths of the -dir and "
       "-baseline options start from: the root of the checkout in a CI job.");
  w.EndObject();
  w.EndObject();
  w.Key("results");
  w.BeginArray();
  // Two findings of one identity (the same kind and subject) tell their
  // line hashes apart by their order, as code scanning's own do.
  std::unordered_map<std::string, std::size_t> seen;
  for (const Finding* finding : shown) {
    std::string fingerprint = Fingerprint(*finding);
    // A new fingerprint starts at zero, so its first finding gets occurrence 1.
    const std::size_t occurrence = ++seen[fingerprint];
    Result(w, report, *finding, fingerprint, occurrence);
  }
  w.EndArray();
  w.Key("properties");
  w.BeginObject();
  w.Key("findings");
  w.Number(static_cast<std::int64_t>(report.Findings.size()));
  w.Key("resultsLeftOut");
  // The subtraction never wraps, since SarifResults never keeps more findings than the report has.
  w.Number(static_cast<std::int64_t>(report.Findings.size() - shown.size()));
  w.EndObject();
  w.EndObject();
  w.EndArray();
  w.EndObject();
  return host::WriteAll(out, w.Finish());
}

errors::Error WriteSarifReport(const Report& report, host::OutputStream& out) {
  // Uses kSarifMaxResults as the cap.
  return WriteSarifReportUpTo(report, kSarifMaxResults, out);
}

}  // namespace reports
