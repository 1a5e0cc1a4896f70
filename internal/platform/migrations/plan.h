// The migration catalogue: turns a directory of SQL migration scripts into
// a plan. A forward script is named VERSION.up.sql; its rollback script,
// when there is one, VERSION.down.sql in the same directory.
#ifndef MIGRATION_PLAN_INTERNAL_PLATFORM_MIGRATIONS_PLAN_H_
#define MIGRATION_PLAN_INTERNAL_PLATFORM_MIGRATIONS_PLAN_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/errors/error.h"
#include "internal/platform/host/host.h"

namespace migrations {

using errors::Error;

// One forward script of the plan.
struct PlanEntry {
  std::string Version;   // the file name without its final ".up.sql"; may be empty
  std::string UpFile;    // the forward script's path
  std::string DownFile;  // the rollback script's path; empty when there is none
  std::string Checksum;  // SHA-256 of the forward script, 64 lower-case hex digits
  bool RollbackAvailable = false;
};

// An entry of the listed directory that is not a forward script, as the
// listing gave it.
struct OtherEntry {
  std::string Name;
  bool IsDirectory = false;
};

// Plans the migration directory dir through host (its file system, path
// rules and SHA-256). dir is as the user typed it: white space is trimmed
// from both ends, and an empty result means "migrations".
// The forward scripts are the entries that are not directories (links are
// not followed for that test) and whose names end in ".up.sql"; they are
// ordered by their paths as unsigned bytes, each one read and checksummed
// in turn, and paired with its rollback script by a status query. The
// scripts are read and queried in the directory that was listed, held open
// meanwhile, while the paths that name them stay lexical.
//
// On success *plan holds at least one entry. On failure *plan is empty and
// the error is one of
//   "read migrations directory DIR: CAUSE"  the listing failed
//   "no .up.sql migrations found in DIR"    nothing qualified
//   "read migration PATH: CAUSE"            a forward script could not be read
// where CAUSE is the host's error, kept as the error's cause.
//
// When others is not null, the same listing also fills it with the
// directory's other entries, in the host's order (on failure it is left
// empty); migration-plan passes none.
[[nodiscard]] Error Plan(host::Host& host, std::string_view dir, std::vector<PlanEntry>* plan,
                         std::vector<OtherEntry>* others = nullptr);

}  // namespace migrations

#endif  // MIGRATION_PLAN_INTERNAL_PLATFORM_MIGRATIONS_PLAN_H_
