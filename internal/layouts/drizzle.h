// The journal of a drizzle migration directory, meta/_journal.json: what
// drizzle's migrator reads of it, and the reader the drizzle layout and
// its fuzz target share.
#ifndef MIGRATION_PLAN_INTERNAL_LAYOUTS_DRIZZLE_H_
#define MIGRATION_PLAN_INTERNAL_LAYOUTS_DRIZZLE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/errors/error.h"

namespace layouts {

// One member of the journal's "entries", in the journal's order.
struct JournalEntry {
  std::string Tag;   // the script is TAG.sql beside meta/
  std::string When;  // the "when" number as the journal writes it
  double WhenValue = 0;  // and as the migrator compares it
  // "idx": HasIdx when the member is there and a whole number, in Idx.
  bool HasIdx = false;
  std::int64_t Idx = 0;
};

// Reads journal (the bytes of meta/_journal.json) into *entries: a JSON
// object whose "entries" member is an array of objects, each with a
// string "tag" and a number "when"; other members are not read, and of a
// member given twice the last counts, as for the migrator. Fails with
// "LINE:COLUMN: REASON" (both from 1, at the byte at fault), leaving
// *entries empty.
[[nodiscard]] errors::Error ParseDrizzleJournal(std::string_view journal,
                                                std::vector<JournalEntry>* entries);

}  // namespace layouts

#endif  // MIGRATION_PLAN_INTERNAL_LAYOUTS_DRIZZLE_H_
