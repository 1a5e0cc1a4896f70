// Plan records and digests that tests of several folders build their
// expectations from.
#ifndef MIGRATION_PLAN_INTERNAL_PLATFORM_FAKES_PLAN_ENTRIES_H_
#define MIGRATION_PLAN_INTERNAL_PLATFORM_FAKES_PLAN_ENTRIES_H_

#include <string>

#include "internal/platform/migrations/plan.h"

namespace fakes {

// SHA-256 digests of known bytes, as the plan writes them.
inline constexpr char kSha256OfNothing[] =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
inline constexpr char kSha256OfA[] =  // "a"
    "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb";
inline constexpr char kSha256OfB[] =  // "b"
    "3e23e8160039594a33894f6564e1b1348bbd7a0088d42c4acb73eeaed59c009d";

// A plan entry as the catalogue forms one: the rollback is available
// exactly when down names a script.
migrations::PlanEntry Entry(std::string version, std::string up, std::string down,
                            std::string checksum);

}  // namespace fakes

#endif  // MIGRATION_PLAN_INTERNAL_PLATFORM_FAKES_PLAN_ENTRIES_H_
