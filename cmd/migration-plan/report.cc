/*
 * Turns a planned migration sequence into the report record, then renders its text form and the
 * rollback gate's one-line diagnostic. BuildReport comes first, since the other two read only what
 * it recorded.
 */
#include "cmd/migration-plan/report.h"

#include <utility>

namespace migration_plan {

output BuildReport(std::string dir_text, std::vector<migrations::PlanEntry> plan,
                   host::Instant generated_at) {
  output report;
  report.GeneratedAt = generated_at;
  report.MigrationsDir = std::move(dir_text);
  report.MigrationCount = static_cast<std::int64_t>(plan.size());
  report.MigrationSequence = std::move(plan);
  // The loop walks the moved-into MigrationSequence, since plan is moved-from by now.
  // RollbackReady starts true and any entry without a rollback sets it false.
  for (const migrations::PlanEntry& entry : report.MigrationSequence) {
    if (entry.RollbackAvailable) continue;
    report.RollbackReady = false;
    report.MissingRollbacks.push_back(entry.Version);
  }
  return report;
}

void WriteTextReport(const output& report, host::OutputStream& out) {
  // Each line goes out whole in a write of its own, so whatever was
  // written before a failure is complete lines.
  auto line = [&out](const std::string& text) { (void)host::WriteAll(out, text); };
  line("Migration directory: " + report.MigrationsDir + "\n");
  line("Migration count: " + std::to_string(report.MigrationCount) + "\n");
  line(std::string("Rollback ready: ") + (report.RollbackReady ? "true" : "false") + "\n");
  for (const migrations::PlanEntry& entry : report.MigrationSequence) {
    std::string text = "- ";
    text.append(entry.Version)
        .append(" checksum=")
        .append(entry.Checksum)
        .append(" up=")
        .append(entry.UpFile)
        .append(" rollback=")
        .append(entry.RollbackAvailable ? entry.DownFile : "missing")
        .append("\n");
    line(text);
  }
}

std::string MissingRollbacksLine(const output& report) {
  std::string text = "missing rollback files for: [";
  for (std::size_t i = 0; i < report.MissingRollbacks.size(); ++i) {
    // Versions are joined by single spaces, so an empty version still leaves its space: "3" and ""
    // give "[3 ]".
    if (i > 0) text.push_back(' ');
    text.append(report.MissingRollbacks[i]);
  }
  text.append("]\n");
  return text;
}

}  // namespace migration_plan
