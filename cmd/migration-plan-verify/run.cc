#include "cmd/migration-plan-verify/run.h"

#include <memory>
#include <optional>
#include <utility>

#include "internal/check/baseline.h"
#include "internal/check/compare.h"
#include "cmd/migration-plan-verify/options.h"
#include "internal/check/order.h"
#include "internal/check/report.h"
#include "internal/reports/reports.h"
#include "internal/check/rules.h"
#include "internal/platform/cli/command.h"
#include "internal/platform/migrations/plan.h"
#include "internal/platform/text/quote.h"

namespace migration_plan_verify {

using check::Baseline;
using check::Finding;
using check::Order;
using check::Report;
using check::Rules;
using cli::Diagnose;

namespace {

constexpr int kStatusOk = 0;
constexpr int kStatusFailure = 1;
constexpr int kStatusUsage = 2;
constexpr int kStatusDrift = 3;

// The name standard input goes by in diagnostics, as the host names the
// other standard streams.
constexpr std::string_view kStandardInputName = "/dev/stdin";

// Reads the baseline named by the -baseline text into *baseline.
errors::Error LoadBaseline(host::Host& host, const std::string& path, Baseline* baseline) {
  std::string document;
  std::string_view name = path;
  if (path == "-") {
    name = kStandardInputName;
    if (errors::Error err = check::ReadBaselineFile(name, host.in, &document)) return err;
  } else {
    std::unique_ptr<host::ReadableFile> file;
    if (errors::Error err = host.fs.OpenFile(path, &file)) {
      return errors::Error::Wrap("read baseline " + path, std::move(err));
    }
    if (errors::Error err = check::ReadBaselineFile(name, *file, &document)) return err;
  }
  return check::ParseBaseline(name, document, baseline);
}

using Writer = errors::Error (*)(const Report&, host::OutputStream&);

// The writer of a -format value; null for an unknown one.
Writer WriterOf(std::string_view format) {
  if (format == "text") return &reports::WriteTextReport;
  if (format == "json") return &reports::WriteJsonReport;
  if (format == "sarif") return &reports::WriteSarifReport;
  if (format == "github") return &reports::WriteGithubReport;
  if (format == "markdown") return &reports::WriteMarkdownReport;
  if (format == "codequality") return &reports::WriteCodeQualityReport;
  return nullptr;
}

}  // namespace

int Run(const std::vector<std::string>& args, host::Host& host) {
  const std::string program = cli::ProgramName(args, host);
  ParseResult parsed = ParseOptions(cli::FlagArguments(args));
  if (std::optional<int> answered =
          cli::AnswerScan(parsed.status, parsed.diagnostic, program, &UsageText, host)) {
    return *answered;
  }
  Options& options = parsed.options;
  // An empty value names no file: "-baseline $PLAN" with PLAN unset is a
  // mistake in the command line, not a baseline that cannot be read.
  const bool with_baseline = parsed.Given("baseline");
  if (with_baseline && options.baseline.empty()) {
    Diagnose(host, "flag required but not provided: -baseline\n");
    Diagnose(host, UsageText(program));
    return kStatusUsage;
  }
  Rules rules;
  rules.require_rollback = options.require_rollback;
  if (!check::ParseOrder(options.order, &rules.order)) {
    Diagnose(host, "invalid value " + text::Quote(options.order) +
                       " for flag -order: must be bytes or numeric\n");
    Diagnose(host, UsageText(program));
    return kStatusUsage;
  }
  // Checked before anything is read, so a mistyped format costs nothing.
  const Writer write = WriterOf(options.format);
  if (write == nullptr) {
    Diagnose(host, "unsupported format " + text::Quote(options.format) + "\n");
    return kStatusFailure;
  }

  Baseline baseline;
  if (with_baseline) {
    if (errors::Error err = LoadBaseline(host, options.baseline, &baseline)) {
      Diagnose(host, err.message() + "\n");
      return kStatusFailure;
    }
  }

  std::string dir = parsed.Given("dir") ? std::move(options.dir)
                    : with_baseline     ? std::move(baseline.MigrationsDir)
                                        : std::string("migrations");
  std::vector<migrations::PlanEntry> plan;
  std::vector<migrations::OtherEntry> others;
  if (errors::Error err = migrations::Plan(host, dir, &plan, &others)) {
    Diagnose(host, "migration plan error: " + err.message() + "\n");
    return kStatusFailure;
  }
  std::vector<Finding> findings;
  if (with_baseline) {
    if (errors::Error err = check::Compare(baseline, plan, dir, &findings, rules.order)) {
      Diagnose(host, err.message() + "\n");
      return kStatusFailure;
    }
    if (errors::Error err = check::ResolveLineEndings(host, &findings)) {
      Diagnose(host, "migration plan error: " + err.message() + "\n");
      return kStatusFailure;
    }
  } else {
    check::CompareWithoutBaseline(plan, &findings, rules.order);
  }
  check::ApplyRules(plan, others, rules, &findings);
  check::LocateRemoved(host.style, dir, &findings);

  Report report = check::BuildReport(std::move(options.baseline), std::move(dir), std::move(findings));
  report.Style = host.style;
  errors::Error written = write(report, host.out);
  if (written) {
    Diagnose(host, "write verify report: " + written.message() + "\n");
    return kStatusFailure;
  }
  return report.Drift ? kStatusDrift : kStatusOk;
}

}  // namespace migration_plan_verify
