// migration-plan: prints the migration plan of a directory of SQL
// migration scripts.
#include "cmd/migration-plan/run.h"
#include "internal/platform/host/host.h"

int main(int argc, char** argv) {
  return migration_plan::Run(host::CommandLine(argc, argv), host::Native());
}
