#include "cmd/migration-plan-verify/run.h"

#include <algorithm>
#include <cstdint>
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
#include "internal/layouts/layout.h"
#include "internal/platform/cli/command.h"
#include "internal/platform/cli/json_writer.h"
#include "internal/platform/migrations/plan.h"
#include "internal/platform/text/quote.h"

namespace migration_plan_verify {

using check::Baseline;
using check::Finding;
using check::Order;
using check::Report;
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

// The default layout's name.
constexpr std::string_view kDefaultLayout = "golang-migrate";

// What to add to the failure of layout to read dir when the directory
// reads as another layout instead: "; it reads as -layout NAME", for the
// layout that finds migrations there and refuses the fewest of its files
// (goose and dbmate both take NUMBER_name.sql, each refusing the other's
// annotations), the first of those in AllLayouts order; nothing when none
// finds any, or when the directory itself could not be listed (cause), as
// no layout reads it then.
std::string Suggestion(host::Host& host, const layouts::Layout& layout, const std::string& dir,
                       std::string_view cause) {
  if (cause.substr(0, 26) == "read migrations directory ") return std::string();
  std::string_view best;
  std::size_t fewest = 0;
  for (const layouts::Layout* other : layouts::AllLayouts()) {
    if (other->Name() == layout.Name()) continue;
    layouts::Scan scan;
    if (other->ReadWorking(host, dir, &scan) || scan.Entries.empty()) continue;
    const auto refused = static_cast<std::size_t>(std::count_if(
        scan.Findings.begin(), scan.Findings.end(), [](const check::Finding& finding) {
          return finding.Kind == check::FindingKind::kMalformed;
        }));
    if (best.empty() || refused < fewest) {
      best = other->Name();
      fewest = refused;
    }
    if (fewest == 0) break;
  }
  return best.empty() ? std::string() : "; it reads as -layout " + std::string(best);
}

// The baseline of dir as layout read it into scan: a plan document without
// a time, so that the same tree gives the same bytes; the entries in run
// order.
std::string BaselineDocument(const layouts::Layout& layout, const std::string& dir,
                             const layouts::Scan& scan) {
  std::vector<const migrations::PlanEntry*> entries;
  entries.reserve(scan.Entries.size());
  for (const migrations::PlanEntry& entry : scan.Entries) entries.push_back(&entry);
  std::stable_sort(entries.begin(), entries.end(),
                   [&layout](const migrations::PlanEntry* a, const migrations::PlanEntry* b) {
                     return check::RunsBefore(layout.Key(a->Version), layout.Key(b->Version));
                   });
  std::vector<std::string> missing;
  for (const migrations::PlanEntry* entry : entries) {
    if (layout.HasRollbacks() && !entry->RollbackAvailable &&
        !layout.Key(entry->Version).Repeatable) {
      missing.push_back(entry->Version);
    }
  }
  cli::json::Writer w;
  w.BeginObject();
  w.Key("layout");
  w.String(layout.Name());
  w.Key("migrations_dir");
  w.String(dir);
  w.Key("migration_count");
  w.Number(static_cast<std::int64_t>(entries.size()));
  w.Key("rollback_ready");
  w.Bool(layout.HasRollbacks() && missing.empty());
  if (!missing.empty()) {
    w.Key("missing_rollbacks");
    w.BeginArray();
    for (const std::string& version : missing) w.String(version);
    w.EndArray();
  }
  w.Key("migration_sequence");
  w.BeginArray();
  for (const migrations::PlanEntry* entry : entries) {
    w.BeginObject();
    w.Key("version");
    w.String(entry->Version);
    w.Key("up_file");
    w.String(entry->UpFile);
    if (!entry->DownFile.empty()) {
      w.Key("down_file");
      w.String(entry->DownFile);
    }
    w.Key("checksum");
    w.String(entry->Checksum);
    w.Key("rollback_available");
    w.Bool(entry->RollbackAvailable);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return w.Finish();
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
  const auto usage = [&](const std::string& message) {
    Diagnose(host, message + "\n");
    Diagnose(host, UsageText(program));
    return kStatusUsage;
  };
  // An empty value names no file: "-baseline $PLAN" with PLAN unset is a
  // mistake in the command line, not a baseline that cannot be read.
  const bool with_baseline = parsed.Given("baseline");
  if (with_baseline && options.baseline.empty()) {
    return usage("flag required but not provided: -baseline");
  }
  Order order = Order::kBytes;
  if (!check::ParseOrder(options.order, &order)) {
    return usage("invalid value " + text::Quote(options.order) +
                 " for flag -order: must be bytes or numeric");
  }
  const layouts::Layout* layout = nullptr;
  if (parsed.Given("layout")) {
    layout = layouts::FindLayout(options.layout);
    if (layout == nullptr) {
      return usage("invalid value " + text::Quote(options.layout) +
                   " for flag -layout: must be one of " + layouts::LayoutNames());
    }
  }
  if (parsed.Given("order") && layout != nullptr && layout->Name() != kDefaultLayout) {
    return usage("flag -order applies to -layout golang-migrate only: -layout " +
                 std::string(layout->Name()) + " orders as its runner does");
  }
  if (options.require_rollback && layout != nullptr && !layout->HasRollbacks()) {
    return usage("flag -require-rollback does not apply to -layout " +
                 std::string(layout->Name()) + ": its runner has no rollback scripts");
  }
  // Checked before anything is read, so a mistyped format costs nothing.
  const Writer write = WriterOf(options.format);
  if (write == nullptr && !options.print_baseline) {
    Diagnose(host, "unsupported format " + text::Quote(options.format) + "\n");
    return kStatusFailure;
  }

  Baseline baseline;
  if (with_baseline) {
    if (errors::Error err = LoadBaseline(host, options.baseline, &baseline)) {
      Diagnose(host, err.message() + "\n");
      return kStatusFailure;
    }
    const std::string_view named =
        options.baseline == "-" ? kStandardInputName : std::string_view(options.baseline);
    if (!baseline.Layout.empty()) {
      const layouts::Layout* recorded = layouts::FindLayout(baseline.Layout);
      if (recorded == nullptr || (layout != nullptr && layout != recorded &&
                                  layout->Name() != recorded->Name())) {
        Diagnose(host, "baseline " + std::string(named) + " was made for -layout " +
                           text::Quote(baseline.Layout) + ", not -layout " +
                           std::string(layout != nullptr ? layout->Name() : kDefaultLayout) +
                           "\n");
        return kStatusFailure;
      }
      if (layout == nullptr) layout = recorded;
    }
  }
  if (layout == nullptr || layout->Name() == kDefaultLayout) {
    layout = &layouts::GolangMigrate(order);
  }
  if (options.require_rollback && !layout->HasRollbacks()) {
    return usage("flag -require-rollback does not apply to -layout " +
                 std::string(layout->Name()) + ": its runner has no rollback scripts");
  }

  std::string dir = parsed.Given("dir") ? std::move(options.dir)
                    : with_baseline     ? std::move(baseline.MigrationsDir)
                                        : std::string(layout->DefaultDir());
  layouts::Scan scan;
  if (errors::Error err = layout->ReadWorking(host, dir, &scan)) {
    Diagnose(host, "migration plan error: " + err.message() +
                       Suggestion(host, *layout, dir, err.message()) + "\n");
    return kStatusFailure;
  }
  if (options.print_baseline) {
    errors::Error written = host::WriteAll(host.out, BaselineDocument(*layout, dir, scan));
    if (written) {
      Diagnose(host, "write baseline: " + written.message() + "\n");
      return kStatusFailure;
    }
    return kStatusOk;
  }
  std::vector<Finding> findings;
  if (with_baseline) {
    if (errors::Error err = check::Compare(baseline, scan.Entries, dir, *layout, &findings)) {
      Diagnose(host, err.message() + "\n");
      return kStatusFailure;
    }
    if (errors::Error err = check::ResolveLineEndings(host, &findings)) {
      Diagnose(host, "migration plan error: " + err.message() + "\n");
      return kStatusFailure;
    }
  } else {
    check::CompareWithoutBaseline(scan.Entries, *layout, &findings);
  }
  check::ApplyRules(scan.Entries, *layout, options.require_rollback, std::move(scan.Findings),
                    &findings);
  const host::PathStyle style = host.style;
  check::LocateRemoved(
      [&](const std::string& version, bool rollback) {
        return layout->PathOf(style, dir, version, rollback);
      },
      &findings);

  Report report =
      check::BuildReport(std::move(options.baseline), std::move(dir), std::move(findings));
  report.Style = host.style;
  errors::Error written = write(report, host.out);
  if (written) {
    Diagnose(host, "write verify report: " + written.message() + "\n");
    return kStatusFailure;
  }
  return report.Drift ? kStatusDrift : kStatusOk;
}

}  // namespace migration_plan_verify
