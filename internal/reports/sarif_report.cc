#include "internal/reports/finding_notes.h"
#include "internal/reports/reports.h"
#include "internal/platform/cli/json_writer.h"

namespace reports {

namespace {

constexpr std::string_view kSchema = "https://json.schemastore.org/sarif-2.1.0.json";
constexpr std::string_view kFingerprintKey = "migrationPlanVerify/v1";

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

void Result(cli::json::Writer& w, const Report& report, const Finding& finding) {
  const KindRule& rule = RuleOf(finding.Kind);
  const Place place = PlaceOf(report, finding);
  bool relative = true;
  const std::string uri = UriReference(report.Style, place.Path, &relative);
  w.BeginObject();
  w.Key("ruleId");
  w.String(rule.Id);
  w.Key("ruleIndex");
  w.Number(static_cast<std::int64_t>(KindIndex(finding.Kind)));
  w.Key("level");
  w.String(LevelName(LevelOf(finding)));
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
    w.String("%SRCROOT%");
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
  w.String(Fingerprint(finding));
  w.EndObject();
  // Against a base revision, whether the base had the finding already.
  if (!report.Base.empty()) {
    w.Key("baselineState");
    w.String(finding.Known ? "unchanged" : "new");
  }
  if (!finding.Dir.empty()) {
    w.Key("properties");
    w.BeginObject();
    w.Key("migrationsDir");
    w.String(finding.Dir);
    w.EndObject();
  }
  w.EndObject();
}

}  // namespace

std::string_view ProgramVersion() { return MIGRATION_PLAN_VERSION; }

errors::Error WriteSarifReport(const Report& report, host::OutputStream& out) {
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
  w.BeginArray();
  for (std::size_t i = 0; i < kKindCount; ++i) Rule(w, RuleOf(KindAt(i)));
  w.EndArray();
  w.EndObject();
  w.EndObject();
  w.Key("results");
  w.BeginArray();
  for (const Finding& finding : report.Findings) Result(w, report, finding);
  w.EndArray();
  w.EndObject();
  w.EndArray();
  w.EndObject();
  return host::WriteAll(out, w.Finish());
}

}  // namespace reports
