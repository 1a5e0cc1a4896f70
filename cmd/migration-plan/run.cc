/*
 * Runs the command as a chain: scan the flags, plan the directory, build the report at one clock
 * reading, render it in the chosen format, then apply the rollback gate. Any stage can end the run
 * early with its own exit status. Each diagnostic goes to standard error through cli::Diagnose.
 */
#include "cmd/migration-plan/run.h"

#include <optional>

#include "cmd/migration-plan/json_report.h"
#include "cmd/migration-plan/options.h"
#include "cmd/migration-plan/report.h"
#include "internal/platform/cli/command.h"
#include "internal/platform/migrations/plan.h"
#include "internal/platform/text/quote.h"

namespace migration_plan {

namespace {

// The exit statuses this file returns itself.
constexpr int kStatusOk = 0;
constexpr int kStatusFailure = 1;
constexpr int kStatusMissingRollback = 2;

}  // namespace

int Run(const std::vector<std::string>& args, host::Host& host) {
  const std::string program = cli::ProgramName(args, host);
  ParseResult parsed = ParseOptions(cli::FlagArguments(args));
  // A value here ends the run before any planning. Per the tests, a help request yields 0 and a
  // bad flag 2.
  if (std::optional<int> answered =
          cli::AnswerScan(parsed.status, parsed.diagnostic, program, &UsageText, host)) {
    return *answered;
  }
  Options& options = parsed.options;

  std::vector<migrations::PlanEntry> plan;
  if (errors::Error err = migrations::Plan(host, options.dir, &plan)) {
    cli::Diagnose(host, "migration plan error: " + err.message() + "\n");
    return kStatusFailure;
  }
  // The clock is read only once planning has succeeded. The dir text is moved in because
  // options.dir is not read again.
  output report = BuildReport(std::move(options.dir), std::move(plan), host.clock.Now());

  // The format is checked only after planning and the clock read, so a planning failure is
  // reported ahead of an unsupported format.
  if (options.format == "json") {
    // Only a JSON write failure is fatal. The text writer discards write errors, and a failed JSON
    // write returns before the gate.
    if (errors::Error err = WriteJsonReport(report, host.out)) {
      cli::Diagnose(host, "encode migration plan: " + err.message() + "\n");
      return kStatusFailure;
    }
  } else if (options.format == "text") {
    WriteTextReport(report, host.out);
  } else {
    cli::Diagnose(host, "unsupported format " + text::Quote(options.format) + "\n");
    return kStatusFailure;
  }

  // The gate runs after the report is written, so the full report still goes out when the exit
  // status is 2.
  if (options.require_rollback && !report.RollbackReady) {
    cli::Diagnose(host, MissingRollbacksLine(report));
    return kStatusMissingRollback;
  }
  return kStatusOk;
}

}  // namespace migration_plan
