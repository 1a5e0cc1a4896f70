// migration-plan-verify: compares a directory of SQL migration scripts
// with a plan of it written earlier, and fails when a script that shipped
// was edited, removed or had another put before it.
#include "cmd/migration-plan-verify/run.h"
#include "internal/platform/host/host.h"

int main(int argc, char** argv) {
  return migration_plan_verify::Run(host::CommandLine(argc, argv), host::Native());
}
