/*
 * Builds a migrations::PlanEntry for tests, moving each given string into its field.
 */
#include "internal/platform/fakes/plan_entries.h"

#include <utility>

namespace fakes {

migrations::PlanEntry Entry(std::string version, std::string up, std::string down,
                            std::string checksum) {
  migrations::PlanEntry entry;
  entry.Version = std::move(version);
  entry.UpFile = std::move(up);
  // This is tested before down is moved away on the next line; an empty down gives false.
  entry.RollbackAvailable = !down.empty();
  entry.DownFile = std::move(down);
  entry.Checksum = std::move(checksum);
  return entry;
}

}  // namespace fakes
