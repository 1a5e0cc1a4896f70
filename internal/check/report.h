// The verify report: the findings of one run, as every rendering takes them
// (internal/reports).
#ifndef MIGRATION_PLAN_INTERNAL_CHECK_REPORT_H_
#define MIGRATION_PLAN_INTERNAL_CHECK_REPORT_H_

#include <string>
#include <vector>

#include "internal/check/finding.h"
#include "internal/platform/host/path.h"

namespace check {

struct Report {
  std::string Baseline;           // the -baseline text as given; "-" for standard input;
                                  // empty when the check ran without one
  std::string MigrationsDir;      // the directory text that was planned, as given
  // With several directories: each, as given, in the order given (and
  // MigrationsDir the first); empty with one.
  std::vector<std::string> Dirs;
  // With -base: the revision as given, and the merge base compared with.
  std::string Base;
  std::string MergeBase;
  bool Drift = false;             // at least one finding fails the check
  std::vector<Finding> Findings;  // in plan order
  // The path rules of the host that formed the paths, for the renderings
  // that write them with "/" (review_reports.h).
  host::PathStyle Style = host::PathStyle::kPosix;
};

// The report for findings, taken over without copying.
Report BuildReport(std::string baseline, std::string dir, std::vector<Finding> findings);

}  // namespace check

#endif  // MIGRATION_PLAN_INTERNAL_CHECK_REPORT_H_
