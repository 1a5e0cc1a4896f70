#include "cmd/migration-plan/run.h"

#include "cmd/migration-plan/json_report.h"
#include "cmd/migration-plan/options.h"
#include "cmd/migration-plan/report.h"
#include "internal/platform/migrations/plan.h"
#include "internal/platform/text/quote.h"

namespace cli {

namespace {

constexpr int kStatusOk = 0;
constexpr int kStatusFailure = 1;
constexpr int kStatusUsage = 2;
constexpr int kStatusMissingRollback = 2;

// Diagnostics are best effort: with standard error gone there is nobody to
// tell, and the exit status still says what happened.
void Diagnose(host::Host& host, const std::string& line) { (void)host::WriteAll(host.err, line); }

}  // namespace

int Run(const std::vector<std::string>& args, host::Host& host) {
  std::string program = args.empty() ? std::string() : args.front();
  if (program.empty() && host.executable_path != nullptr) program = host.executable_path();

  ParseResult parsed =
      ParseOptions(args.empty() ? std::vector<std::string>()
                                : std::vector<std::string>(args.begin() + 1, args.end()));
  switch (parsed.status) {
    case ParseStatus::kHelp:
      Diagnose(host, UsageText(program));
      return kStatusOk;
    case ParseStatus::kError:
      Diagnose(host, parsed.diagnostic + "\n");
      Diagnose(host, UsageText(program));
      return kStatusUsage;
    case ParseStatus::kOk:
      break;
  }
  Options& options = parsed.options;

  std::vector<migrations::PlanEntry> plan;
  if (errors::Error err = migrations::Plan(host, options.dir, &plan)) {
    Diagnose(host, "migration plan error: " + err.message() + "\n");
    return kStatusFailure;
  }
  output report = BuildReport(std::move(options.dir), std::move(plan), host.clock.Now());

  if (options.format == "json") {
    if (errors::Error err = WriteJsonReport(report, host.out)) {
      Diagnose(host, "encode migration plan: " + err.message() + "\n");
      return kStatusFailure;
    }
  } else if (options.format == "text") {
    WriteTextReport(report, host.out);
  } else {
    Diagnose(host, "unsupported format " + text::Quote(options.format) + "\n");
    return kStatusFailure;
  }

  if (options.require_rollback && !report.RollbackReady) {
    Diagnose(host, MissingRollbacksLine(report));
    return kStatusMissingRollback;
  }
  return kStatusOk;
}

}  // namespace cli
