// Timestamps as RFC 3339 text.
#ifndef MIGRATION_PLAN_CMD_MIGRATION_PLAN_RFC3339_H_
#define MIGRATION_PLAN_CMD_MIGRATION_PLAN_RFC3339_H_

#include <string>

#include "internal/platform/errors/error.h"
#include "internal/platform/host/host.h"

namespace migration_plan {

// Stores in *out the instant t in UTC as YYYY-MM-DDTHH:MM:SS[.F]Z on the
// proleptic Gregorian calendar, the year in four digits. F is the
// nanoseconds as nine digits without their trailing zeros; on a whole
// second it is left out with its full stop. t.nanos must be in
// 0..999'999'999, as host::Instant promises.
//
// Fails, leaving *out alone, when the year is outside 0..9999: the message
// is "rfc3339 timestamp: year outside of range [0,9999]".
[[nodiscard]] errors::Error FormatRfc3339(host::Instant t, std::string* out);

}  // namespace migration_plan

#endif  // MIGRATION_PLAN_CMD_MIGRATION_PLAN_RFC3339_H_
