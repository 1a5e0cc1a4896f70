#include "cmd/migration-plan/json_report.h"

namespace cli {

errors::Error WriteJsonReport(const output&, host::OutputStream&) {
  return errors::Error::New("json report not built yet");
}

}  // namespace cli
