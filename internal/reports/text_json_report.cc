#include "internal/reports/reports.h"

#include <algorithm>
#include <utility>

#include "internal/platform/cli/json_writer.h"
#include "internal/platform/text/quote.h"

namespace reports {

namespace {

// A version, a name or a path as one word of a line: as it is, or quoted
// when it holds what would break the line or hide in it.
void AppendText(std::string_view s, std::string* line) { line->append(text::QuoteWhenUnclear(s)); }

// The file or the directory at the end of a line of the head: as a word,
// or nothing when it is empty.
void AppendPath(std::string_view s, std::string* line) {
  if (!s.empty()) AppendText(s, line);
}

}  // namespace

errors::Error WriteTextReport(const Report& report, host::OutputStream& out) {
  std::string text;
  if (!report.Baseline.empty()) {
    text.append("Baseline: ");
    AppendPath(report.Baseline, &text);
    text.append("\n");
  }
  text.append("Migration directory: ");
  AppendPath(report.MigrationsDir, &text);
  text.append("\n");
  text.append("Findings: ").append(std::to_string(report.Findings.size())).append("\n");
  for (const Finding& finding : report.Findings) {
    text.append("- ").append(KindName(finding.Kind)).append(" ");
    AppendText(check::IsEntryKind(finding.Kind) ? finding.Name : finding.Version, &text);
    if (!finding.Number.empty()) text.append(" number=").append(finding.Number);
    for (const std::string& other : finding.With) {
      text.append(" with=");
      AppendText(other, &text);
    }
    if (!finding.Detail.empty()) {
      text.append(" detail=");
      AppendText(finding.Detail, &text);
    }
    if (!finding.Checksum.empty()) text.append(" checksum=").append(finding.Checksum);
    if (!finding.BaselineChecksum.empty())
      text.append(" baseline=").append(finding.BaselineChecksum);
    text.append("\n");
  }
  return host::WriteAll(out, text);
}

errors::Error WriteJsonReport(const Report& report, host::OutputStream& out) {
  cli::json::Writer w;
  w.BeginObject();
  if (!report.Baseline.empty()) {
    w.Key("baseline");
    w.String(report.Baseline);
  }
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
    if (check::IsEntryKind(finding.Kind)) {
      w.Key("name");
      w.String(finding.Name);
    } else {
      w.Key("version");
      w.String(finding.Version);
    }
    if (finding.Kind == FindingKind::kDuplicateVersion) {
      w.Key("number");
      w.String(finding.Number);
      w.Key("with");
      w.BeginArray();
      for (const std::string& other : finding.With) w.String(other);
      w.EndArray();
    }
    if (!finding.Detail.empty()) {
      w.Key("detail");
      w.String(finding.Detail);
    }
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

}  // namespace reports
