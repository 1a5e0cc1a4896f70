// migration-plan: prints the migration plan of a directory of SQL
// migration scripts.
#include "cmd/migration-plan/run.h"
#include "internal/platform/host/host.h"

int main(int argc, char** argv) {
  host::Host& native = host::Native();
  cli::Env env{native.fs,  host::kNativeStyle, native.clock,
               native.out, native.err,         &host::ExecutablePath};
  return cli::Run(host::CommandLine(argc, argv), env);
}
