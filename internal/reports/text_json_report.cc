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

namespace {

void AppendFinding(const Finding& finding, std::string* text) {
  text->append("- ").append(KindName(finding.Kind)).append(" ");
  AppendText(check::IsEntryKind(finding.Kind) ? finding.Name : finding.Version, text);
  if (!finding.Number.empty()) text->append(" number=").append(finding.Number);
  for (const std::string& other : finding.With) {
    text->append(" with=");
    AppendText(other, text);
  }
  if (!finding.Detail.empty()) {
    text->append(" detail=");
    AppendText(finding.Detail, text);
  }
  if (!finding.Checksum.empty()) text->append(" checksum=").append(finding.Checksum);
  if (!finding.BaselineChecksum.empty()) text->append(" baseline=").append(finding.BaselineChecksum);
  if (finding.Known) text->append(" known");
  text->append("\n");
}

}  // namespace

errors::Error WriteTextReport(const Report& report, host::OutputStream& out) {
  std::string text;
  if (!report.Baseline.empty()) {
    text.append("Baseline: ");
    AppendPath(report.Baseline, &text);
    text.append("\n");
  }
  if (!report.Base.empty()) {
    text.append("Base: ");
    AppendText(report.Base, &text);
    text.append("\n");
    text.append("Merge base: ").append(report.MergeBase).append("\n");
  }
  if (report.Dirs.empty()) {
    text.append("Migration directory: ");
    AppendPath(report.MigrationsDir, &text);
    text.append("\n");
    text.append("Findings: ").append(std::to_string(report.Findings.size())).append("\n");
    for (const Finding& finding : report.Findings) AppendFinding(finding, &text);
    return host::WriteAll(out, text);
  }
  // Several directories: a group each, in the order given; the findings
  // are in that order already.
  std::size_t next = 0;
  for (const std::string& dir : report.Dirs) {
    std::size_t end = next;
    while (end < report.Findings.size() && report.Findings[end].Dir == dir) ++end;
    text.append("Migration directory: ");
    AppendPath(dir, &text);
    text.append("\n");
    text.append("Findings: ").append(std::to_string(end - next)).append("\n");
    for (; next < end; ++next) AppendFinding(report.Findings[next], &text);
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
  if (!report.Base.empty()) {
    w.Key("base");
    w.String(report.Base);
    w.Key("merge_base");
    w.String(report.MergeBase);
  }
  if (report.Dirs.empty()) {
    w.Key("migrations_dir");
    w.String(report.MigrationsDir);
  } else {
    w.Key("migrations_dirs");
    w.BeginArray();
    for (const std::string& dir : report.Dirs) w.String(dir);
    w.EndArray();
  }
  w.Key("drift");
  w.Bool(report.Drift);
  w.Key("findings");
  w.BeginArray();
  for (const Finding& finding : report.Findings) {
    w.BeginObject();
    if (!report.Dirs.empty()) {
      w.Key("migrations_dir");
      w.String(finding.Dir);
    }
    w.Key("kind");
    w.String(KindName(finding.Kind));
    if (check::IsEntryKind(finding.Kind)) {
      w.Key("name");
      w.String(finding.Name);
    } else {
      w.Key("version");
      w.String(finding.Version);
    }
    if (finding.Kind == FindingKind::kDuplicateVersion ||
        (finding.Kind == FindingKind::kRenamed && !finding.Number.empty())) {
      w.Key("number");
      w.String(finding.Number);
    }
    if (finding.Kind == FindingKind::kDuplicateVersion || finding.Kind == FindingKind::kRenamed) {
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
    if (finding.Known) {
      w.Key("known");
      w.Bool(true);
    }
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return host::WriteAll(out, w.Finish());
}

}  // namespace reports
