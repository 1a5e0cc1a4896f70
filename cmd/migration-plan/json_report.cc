#include "cmd/migration-plan/json_report.h"

#include <string>

#include "cmd/migration-plan/rfc3339.h"
#include "internal/platform/cli/json_writer.h"

namespace migration_plan {

namespace {

void WriteEntry(const migrations::PlanEntry& entry, cli::json::Writer& w) {
  w.BeginObject();
  // The version is written even when empty: it names the entry. The
  // rollback path is left out when there is none, as consumers test for
  // its presence.
  w.Key("version");
  w.String(entry.Version);
  w.Key("up_file");
  w.String(entry.UpFile);
  if (!entry.DownFile.empty()) {
    w.Key("down_file");
    w.String(entry.DownFile);
  }
  w.Key("checksum");
  w.String(entry.Checksum);
  w.Key("rollback_available");
  w.Bool(entry.RollbackAvailable);
  w.EndObject();
}

}  // namespace

errors::Error WriteJsonReport(const output& report, host::OutputStream& out) {
  // The timestamp is the only part that can fail; doing it first means a
  // failure leaves the stream untouched rather than holding half a document.
  std::string generated_at;
  if (errors::Error err = FormatRfc3339(report.GeneratedAt, &generated_at)) return err;

  cli::json::Writer w;
  w.BeginObject();
  w.Key("generated_at");
  w.String(generated_at);
  w.Key("migrations_dir");
  w.String(report.MigrationsDir);
  w.Key("migration_count");
  w.Number(report.MigrationCount);
  w.Key("rollback_ready");
  w.Bool(report.RollbackReady);
  // Counted by elements, not by content: a list holding one empty version
  // still names a migration without its rollback.
  if (!report.MissingRollbacks.empty()) {
    w.Key("missing_rollbacks");
    w.BeginArray();
    for (const std::string& version : report.MissingRollbacks) w.String(version);
    w.EndArray();
  }
  w.Key("migration_sequence");
  w.BeginArray();
  for (const migrations::PlanEntry& entry : report.MigrationSequence) WriteEntry(entry, w);
  w.EndArray();
  w.EndObject();

  // One request for the whole document, so a reader never sees it split by
  // anything this program did; WriteAll only goes on if the host took less.
  return host::WriteAll(out, w.Finish());
}

}  // namespace migration_plan
