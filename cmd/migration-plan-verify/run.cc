#include "cmd/migration-plan-verify/run.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "internal/check/baseline.h"
#include "internal/check/compare.h"
#include "cmd/migration-plan-verify/options.h"
#include "internal/check/order.h"
#include "internal/check/report.h"
#include "internal/reports/reports.h"
#include "internal/check/rules.h"
#include "internal/layouts/git_tree.h"
#include "internal/layouts/layout.h"
#include "internal/platform/cli/command.h"
#include "internal/platform/cli/json_writer.h"
#include "internal/platform/migrations/plan.h"
#include "internal/platform/text/quote.h"
#include "internal/platform/text/utf8.h"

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

// Whether dir, trimmed, is default_dir or ends in "/" or "\\" and it.
bool NamesDefault(std::string_view dir, std::string_view default_dir) {
  const std::string planned = layouts::PlannedDir(dir, default_dir);
  if (planned == default_dir) return true;
  if (planned.size() <= default_dir.size()) return false;
  const char before = planned[planned.size() - default_dir.size() - 1];
  return (before == '/' || before == '\\') &&
         std::string_view(planned).substr(planned.size() - default_dir.size()) == default_dir;
}

// What to add to the failure of layout to read dir when the directory
// reads as another layout instead: "; it reads as -layout NAME", for the
// layout that finds migrations there and refuses the fewest of its files
// (goose and dbmate both take NUMBER_name.sql, each refusing the other's
// annotations), one whose own directory dir names before others, the
// longest first (sqlx's migrations and Supabase's supabase/migrations take
// the same names), then the first in AllLayouts order.
// When the directory itself could not be listed (cause) and was not named
// (guessed), the first other layout that finds migrations in its own
// directory: "; -layout NAME finds migrations in DIR". Nothing otherwise.
std::string Suggestion(host::Host& host, const layouts::Layout& layout, const std::string& dir,
                       std::string_view cause, bool guessed) {
  // A journal or a sum file that cannot be read is this layout's own.
  if (cause.substr(0, 8) == "invalid " || cause.substr(0, 13) == "read journal " ||
      cause.substr(0, 14) == "read sum file ") {
    return std::string();
  }
  if (cause.substr(0, 26) == "read migrations directory ") {
    if (!guessed) return std::string();
    for (const layouts::Layout* other : layouts::AllLayouts()) {
      if (other->Name() == layout.Name() || other->DefaultDir() == layout.DefaultDir()) continue;
      layouts::Scan scan;
      if (other->ReadWorking(host, "", &scan) || scan.Entries.empty()) continue;
      return "; -layout " + std::string(other->Name()) + " finds migrations in " +
             std::string(other->DefaultDir());
    }
    return std::string();
  }
  std::string_view best;
  std::size_t fewest = 0;
  std::size_t best_named = 0;  // the length of the own directory dir names
  for (const layouts::Layout* other : layouts::AllLayouts()) {
    if (other->Name() == layout.Name()) continue;
    layouts::Scan scan;
    if (other->ReadWorking(host, dir, &scan) || scan.Entries.empty()) continue;
    const auto refused = static_cast<std::size_t>(std::count_if(
        scan.Findings.begin(), scan.Findings.end(), [](const check::Finding& finding) {
          return finding.Kind == check::FindingKind::kMalformed;
        }));
    const std::size_t named = NamesDefault(dir, other->DefaultDir()) ? other->DefaultDir().size() : 0;
    if (best.empty() || refused < fewest || (refused == fewest && named > best_named)) {
      best = other->Name();
      fewest = refused;
      best_named = named;
    }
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

// The baseline a scan of the base makes: its versions, checksums and
// rollbacks, the paths left out as a baseline file leaves them out.
Baseline BaselineOf(const layouts::Scan& scan, const std::string& dir, std::string_view layout) {
  Baseline baseline;
  baseline.MigrationsDir = dir;
  baseline.Layout = std::string(layout);
  baseline.Entries.reserve(scan.Entries.size());
  for (const migrations::PlanEntry& entry : scan.Entries) {
    check::BaselineEntry out;
    out.Version = text::ReplaceInvalidUtf8(entry.Version);
    out.Checksum = entry.Checksum;
    out.RollbackAvailable = entry.RollbackAvailable;
    baseline.Entries.push_back(std::move(out));
  }
  return baseline;
}

// What the base has of one directory: its scan, or why it could not be
// read, and whether that was a failure of git rather than absence.
struct BaseSide {
  layouts::Scan scan;
  errors::Error err;
  bool failed = false;
};

// The findings of the directory's own rules on a scan of the base.
std::vector<Finding> RulesAtBase(const layouts::Layout& layout, bool require_rollback,
                                 layouts::Scan scan) {
  std::vector<Finding> found;
  check::CompareWithoutBaseline(scan.Entries, layout, &found);
  check::ApplyRules(scan.Entries, layout, require_rollback, std::move(scan.Findings), &found);
  return found;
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
  const bool with_base = parsed.Given("base");
  if (with_base && options.base.empty()) return usage("flag required but not provided: -base");
  if (with_base && options.base.front() == '-') {
    return usage("invalid value " + text::Quote(options.base) +
                 " for flag -base: a revision does not start with -");
  }
  if (with_base && with_baseline) {
    return usage("flags -base and -baseline cannot be given together");
  }
  if (parsed.Given("dir") && !parsed.positional.empty()) {
    return usage(
        "flag -dir names the one directory: give it or directories after the options, not both");
  }
  if (with_baseline && parsed.positional.size() > 1) {
    return usage("flag -baseline compares one directory, not " +
                 std::to_string(parsed.positional.size()));
  }
  if (options.print_baseline && (with_base || parsed.positional.size() > 1)) {
    return usage("flag -print-baseline prints the baseline of one directory as it is now");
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

  const bool guessed = !parsed.Given("dir") && !with_baseline && !parsed.Given("layout") &&
                       parsed.positional.empty();
  // The directories: those after the options, else -dir, else the
  // baseline's, else the layout's own.
  std::vector<std::string> dirs = std::move(parsed.positional);
  if (dirs.empty()) {
    dirs.push_back(parsed.Given("dir") ? std::move(options.dir)
                   : with_baseline     ? std::move(baseline.MigrationsDir)
                                       : std::string(layout->DefaultDir()));
  }
  const bool several = dirs.size() > 1;

  // The base is found and read by git while the work tree is read here:
  // the two touch nothing in common (git the host's processes, the work
  // tree its file system), so git's time is mostly hidden. Its failures
  // come first all the same: without the base there is no check to make.
  std::optional<layouts::GitTree> base_tree;
  layouts::MergeBase merge_base;
  errors::Error base_failure;  // a whole message
  std::vector<BaseSide> base_sides(with_base ? dirs.size() : 0);
  std::jthread base_reader;
  if (with_base) {
    base_reader = std::jthread([&] {
      if ((base_failure = layouts::FindMergeBase(host, options.base, &merge_base))) return;
      base_tree.emplace(host, merge_base.Commit, merge_base.Prefix, merge_base.Top,
                        "the merge base " + merge_base.Commit.substr(0, 12));
      std::vector<std::string> planned;
      for (const std::string& dir : dirs) {
        planned.push_back(layouts::PlannedDir(dir, layout->DefaultDir()));
      }
      if (errors::Error err = base_tree->Preload(planned)) {
        base_failure = errors::Error::New("-base: " + err.message());
        return;
      }
      for (std::size_t i = 0; i < dirs.size(); ++i) {
        base_sides[i].err = layout->Read(*base_tree, dirs[i], &base_sides[i].scan);
        base_sides[i].failed = base_tree->Failed();
        if (base_sides[i].failed) return;
      }
    });
  }
  const auto base_failed = [&] {
    if (!with_base) return false;
    base_reader.join();
    if (!base_failure) return false;
    Diagnose(host, base_failure.message() + "\n");
    return true;
  };

  std::vector<layouts::Scan> scans(dirs.size());
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    const std::string& dir = dirs[i];
    layouts::Scan& scan = scans[i];
    if (errors::Error err = layout->ReadWorking(host, dir, &scan)) {
      if (base_failed()) return kStatusFailure;
      Diagnose(host, "migration plan error: " + err.message() +
                         Suggestion(host, *layout, dir, err.message(), guessed) + "\n");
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
  }
  if (base_failed()) return kStatusFailure;

  std::vector<Finding> findings;
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    const std::string& dir = dirs[i];
    layouts::Scan& scan = scans[i];
    std::vector<Finding> found;
    std::vector<Finding> at_base;
    if (with_base) {
      // The directory as the base has it; none there (or no migrations in
      // it) is a first commit of migrations, every script new.
      layouts::Scan base_scan = std::move(base_sides[i].scan);
      if (base_sides[i].err) {
        if (base_sides[i].failed) {
          Diagnose(host, "-base: " + base_sides[i].err.message() + "\n");
          return kStatusFailure;
        }
        base_scan = layouts::Scan();
      }
      baseline = BaselineOf(base_scan, dir, layout->Name());
      at_base = RulesAtBase(*layout, options.require_rollback, std::move(base_scan));
    }
    if (with_baseline || with_base) {
      if (errors::Error err = check::Compare(baseline, scan.Entries, dir, *layout, &found)) {
        Diagnose(host, err.message() + "\n");
        return kStatusFailure;
      }
      if (errors::Error err = layout->CountsLineEndings()
                                  ? errors::Error()
                                  : check::ResolveLineEndings(host, &found)) {
        Diagnose(host, "migration plan error: " + err.message() + "\n");
        return kStatusFailure;
      }
    } else {
      check::CompareWithoutBaseline(scan.Entries, *layout, &found);
    }
    check::ApplyRules(scan.Entries, *layout, options.require_rollback, std::move(scan.Findings),
                      &found);
    const host::PathStyle style = host.style;
    check::LocateRemoved(
        [&](const std::string& version, bool rollback) {
          return layout->PathOf(style, dir, version, rollback);
        },
        &found);
    if (with_base) check::MarkKnown(at_base, &found);
    for (Finding& finding : found) {
      if (several) finding.Dir = dir;
      findings.push_back(std::move(finding));
    }
  }

  Report report =
      check::BuildReport(std::move(options.baseline), dirs.front(), std::move(findings));
  if (several) report.Dirs = std::move(dirs);
  if (with_base) {
    report.Base = std::move(options.base);
    report.MergeBase = std::move(merge_base.Commit);
  }
  report.Style = host.style;
  errors::Error written = write(report, host.out);
  if (written) {
    Diagnose(host, "write verify report: " + written.message() + "\n");
    return kStatusFailure;
  }
  return report.Drift ? kStatusDrift : kStatusOk;
}

}  // namespace migration_plan_verify
