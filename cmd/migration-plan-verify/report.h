// The verify report: the findings of one comparison, as text or as one
// indented JSON document.
#ifndef MIGRATION_PLAN_CMD_MIGRATION_PLAN_VERIFY_REPORT_H_
#define MIGRATION_PLAN_CMD_MIGRATION_PLAN_VERIFY_REPORT_H_

#include <string>
#include <vector>

#include "cmd/migration-plan-verify/compare.h"
#include "internal/platform/errors/error.h"
#include "internal/platform/host/host.h"

namespace migration_plan_verify {

struct Report {
  std::string Baseline;           // the -baseline text as given; "-" for standard input;
                                  // empty when the check ran without one
  std::string MigrationsDir;      // the directory text that was planned, as given
  bool Drift = false;             // at least one finding fails the check
  std::vector<Finding> Findings;  // in plan order
  // The path rules of the host that formed the paths, for the renderings
  // that write them with "/" (review_reports.h).
  host::PathStyle Style = host::PathStyle::kPosix;
};

// The report for findings, taken over without copying.
Report BuildReport(std::string baseline, std::string dir, std::vector<Finding> findings);

// Writes the text report to out, in one write:
//   Baseline: FILE             (only with a baseline)
//   Migration directory: DIR
//   Findings: N
// then one line per finding, by kind:
//   - changed VERSION checksum=NOW baseline=THEN
//   - removed VERSION baseline=THEN
//   - inserted VERSION checksum=NOW
//   - added VERSION checksum=NOW
//   - rollback-removed VERSION
//   - rollback-added VERSION
//   - line-endings VERSION checksum=NOW baseline=THEN
//   - duplicate-version VERSION number=N with=OTHER [with=OTHER]...
//   - unnumbered VERSION
//   - rollback-missing VERSION
//   - misnamed NAME
//   - orphan-rollback NAME
// N is the number without leading zeros, one with=OTHER for each other
// version of that number. Texts are written as they are (the JSON report
// is the exact form). Returns the error of the write.
[[nodiscard]] errors::Error WriteTextReport(const Report& report, host::OutputStream& out);

// Writes the report to out as one JSON document in one write, laid out
// and escaped as the plan report is (docs/verify.schema.json describes
// it): baseline (only with a baseline), migrations_dir, drift, and
// findings, an array of objects with kind, then version or name, number
// and with (an array) for duplicate-version, and checksum and
// baseline_checksum where the kind has them. Returns the stream's error, or "short write".
[[nodiscard]] errors::Error WriteJsonReport(const Report& report, host::OutputStream& out);

}  // namespace migration_plan_verify

#endif  // MIGRATION_PLAN_CMD_MIGRATION_PLAN_VERIFY_REPORT_H_
