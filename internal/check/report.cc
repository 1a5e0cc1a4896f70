/*
 * Assembles a Report from one run's findings and moves every argument into it.
 */
#include "internal/check/report.h"

#include <algorithm>
#include <utility>

namespace check {

Report BuildReport(std::string baseline, std::string dir, std::vector<Finding> findings) {
  Report report;
  report.Baseline = std::move(baseline);
  report.MigrationsDir = std::move(dir);
  // Drift is computed before findings is moved into the report, because the moved-from vector must
  // not be read.
  report.Drift = std::any_of(findings.begin(), findings.end(),
                             [](const Finding& finding) { return FailsCheck(finding); });
  report.Findings = std::move(findings);
  return report;
}

}  // namespace check
