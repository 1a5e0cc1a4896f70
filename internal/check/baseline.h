// The baseline: a plan document written earlier by migration-plan
// -format json, read back for comparison with a directory as it is now.
#ifndef MIGRATION_PLAN_INTERNAL_CHECK_BASELINE_H_
#define MIGRATION_PLAN_INTERNAL_CHECK_BASELINE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/errors/error.h"
#include "internal/platform/host/host.h"

namespace check {

// One entry of the baseline's migration_sequence: what the comparison
// needs of it. Paths are not kept; they differ between hosts and
// checkouts and are never compared.
struct BaselineEntry {
  std::string Version;   // valid UTF-8, as the JSON string decodes
  std::string Checksum;  // 64 lower-case hexadecimal digits
  bool RollbackAvailable = false;
  std::size_t VersionLine = 0;  // the line (from 1) of the entry's "version" member
};

struct Baseline {
  std::string MigrationsDir;           // the -dir text the plan was made with
  std::string Layout;                  // the layout it was made for; empty: not said
  std::vector<BaselineEntry> Entries;  // in document order; at least one
};

// Reads document, the bytes of the baseline named name, into *baseline.
// The document must be one JSON text (RFC 8259, UTF-8; a leading byte
// order mark is skipped) whose top-level object holds
//   migrations_dir       a string
//   layout               optional: a string, the layout the plan was made for
//   migration_sequence   a non-empty array of objects, each holding
//     version              a string, no two alike
//     checksum             64 lower-case hexadecimal digits
//     rollback_available   true or false
// Other members are ignored, so documents with members added later still
// read. Each member read here may appear only once in its object.
//
// On failure *baseline is left empty and the message is one line:
//   "invalid baseline NAME:LINE:COLUMN: REASON"  not JSON; LINE and COLUMN
//       (from 1; the column counts bytes) locate the first byte the parser
//       could not accept, the end of the input counting as one byte past
//       the last
//   "invalid baseline NAME: MEMBER: PROBLEM"     JSON, but not a plan, such as
//       "migration_sequence: missing" or
//       "migration_sequence[2].checksum: not 64 lower-case hexadecimal digits"
//   "invalid baseline NAME: not a JSON object"
// A document that is not JSON is reported as such even when a problem of
// the second kind comes before the syntax error.
[[nodiscard]] errors::Error ParseBaseline(std::string_view name, std::string_view document,
                                          Baseline* baseline);

// Reads the whole of file, which fs opened for the baseline named name.
// A failure reads "read baseline NAME: CAUSE", CAUSE being the host's error.
[[nodiscard]] errors::Error ReadBaselineFile(std::string_view name, host::ReadableFile& file,
                                             std::string* document);

}  // namespace check

#endif  // MIGRATION_PLAN_INTERNAL_CHECK_BASELINE_H_
