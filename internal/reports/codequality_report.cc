/*
 * Writes the report as a JSON array with one object per finding, holding its message, kind name,
 * fingerprint, a severity of "major" when the finding fails the check and "info" otherwise, and
 * its slash-separated path and first line; the finished text goes to out through one WriteAll
 * call, whose error is returned.
 */
#include "internal/reports/finding_notes.h"
#include "internal/reports/reports.h"
#include "internal/platform/cli/json_writer.h"

namespace reports {

errors::Error WriteCodeQualityReport(const Report& report, host::OutputStream& out) {
  cli::json::Writer w;
  w.BeginArray();
  for (const Finding& finding : report.Findings) {
    const Place place = PlaceOf(report, finding);
    w.BeginObject();
    w.Key("description");
    w.String(Message(finding));
    w.Key("check_name");
    w.String(KindName(finding.Kind));
    w.Key("fingerprint");
    w.String(Fingerprint(finding));
    w.Key("severity");
    w.String(check::FailsCheck(finding) ? "major" : "info");
    w.Key("location");
    w.BeginObject();
    w.Key("path");
    w.String(SlashPath(report.Style, place.Path));
    w.Key("lines");
    w.BeginObject();
    w.Key("begin");
    w.Number(static_cast<std::int64_t>(place.Line));
    w.EndObject();
    w.EndObject();
    w.EndObject();
  }
  w.EndArray();
  return host::WriteAll(out, w.Finish());
}

}  // namespace reports
