/*
 * Turns the findings of one comparison into a Report and writes it out, either as text lines or as
 * one JSON document. BuildReport fixes Drift from the findings' kinds. Both writers only read the
 * report and leave out a checksum field whenever it is empty.
 */
#include "cmd/migration-plan-verify/report.h"

#include <algorithm>
#include <utility>

#include "internal/platform/cli/json_writer.h"

namespace migration_plan_verify {

Report BuildReport(std::string baseline, std::string dir, std::vector<Finding> findings) {
  Report report;
  report.Baseline = std::move(baseline);
  report.MigrationsDir = std::move(dir);
  // Drift is computed before findings is moved into the report on the next line, because after the
  // move the vector may be empty and any_of would see nothing.
  report.Drift = std::any_of(findings.begin(), findings.end(),
                             [](const Finding& finding) { return Fails(finding.Kind); });
  report.Findings = std::move(findings);
  return report;
}

// Each line is its own write. The first failure returns at once, leaving the earlier lines
// written, and its error is passed back unwrapped.
errors::Error WriteTextReport(const Report& report, host::OutputStream& out) {
  if (errors::Error err = host::WriteAll(out, "Baseline: " + report.Baseline + "\n")) return err;
  if (errors::Error err =
          host::WriteAll(out, "Migration directory: " + report.MigrationsDir + "\n")) {
    return err;
  }
  if (errors::Error err =
          host::WriteAll(out, "Findings: " + std::to_string(report.Findings.size()) + "\n")) {
    return err;
  }
  for (const Finding& finding : report.Findings) {
    std::string line = "- ";
    line.append(KindName(finding.Kind)).append(" ").append(finding.Version);
    // Each checksum is added only when present, so a removed finding prints just baseline=THEN and
    // a rollback finding prints neither.
    if (!finding.Checksum.empty()) line.append(" checksum=").append(finding.Checksum);
    if (!finding.BaselineChecksum.empty())
      line.append(" baseline=").append(finding.BaselineChecksum);
    line.append("\n");
    if (errors::Error err = host::WriteAll(out, line)) return err;
  }
  return errors::Error();
}

errors::Error WriteJsonReport(const Report& report, host::OutputStream& out) {
  // The whole document is built in memory and then handed to a single WriteAll, so the result is
  // that call's error alone.
  cli::json::Writer w;
  w.BeginObject();
  w.Key("baseline");
  w.String(report.Baseline);
  w.Key("migrations_dir");
  w.String(report.MigrationsDir);
  w.Key("drift");
  w.Bool(report.Drift);
  w.Key("findings");
  w.BeginArray();
  for (const Finding& finding : report.Findings) {
    w.BeginObject();
    w.Key("kind");
    w.String(KindName(finding.Kind));
    w.Key("version");
    w.String(finding.Version);
    // Each kind has a fixed set of checksums, and a checksum is never
    // empty, so presence follows the kind.
    if (!finding.Checksum.empty()) {
      w.Key("checksum");
      w.String(finding.Checksum);
    }
    if (!finding.BaselineChecksum.empty()) {
      w.Key("baseline_checksum");
      w.String(finding.BaselineChecksum);
    }
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return host::WriteAll(out, w.Finish());
}

}  // namespace migration_plan_verify
