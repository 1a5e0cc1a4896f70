// The order in which a migration runner takes the scripts of a directory:
// for the default layout that of their names as bytes, or that of the
// number each version starts with; for the other layouts their runner's
// (internal/layouts), behind the same Ordering.
#ifndef MIGRATION_PLAN_INTERNAL_CHECK_ORDER_H_
#define MIGRATION_PLAN_INTERNAL_CHECK_ORDER_H_

#include <string>
#include <string_view>

namespace check {

enum class Order {
  kBytes,    // VERSION.up.sql compared as unsigned bytes: the plan order
  kNumeric,  // by the version's number, then by script name
};

// "bytes" and "numeric"; false for any other text.
[[nodiscard]] bool ParseOrder(std::string_view text, Order* order);

// The number of a version: the run of ASCII digits it starts with, which
// must be followed by "_" ("0005_users" has 5, "0005", "v5_x" and "_5"
// have none). Stored without leading zeros, so that two numbers are equal
// exactly when their digits are; zero itself is "0". Empty when the
// version has no number.
std::string VersionNumber(std::string_view version);

// The position of one version in a run, compared as the runner compares:
// a key made once and compared cheaply. Two versions are the same version
// exactly when their Scripts are equal.
struct RunKey {
  bool Repeatable = false;  // run after every versioned script, again on each change
  bool Unnumbered = false;  // in a numbered order: sorts after every number, never runs
  // In a numbered order: the version's number, one or more parts of
  // decimal digits without leading zeros joined by "." ("5", "1.10").
  std::string Number;
  std::string Script;  // what tells versions apart, and orders them last: VERSION.up.sql
};

RunKey MakeRunKey(Order order, std::string_view version);

// Whether a runs before b: versioned scripts by number (part by part, any
// length: a longer part is the greater one; a number that is a prefix of
// another runs first), then by Script; then those without a number, then
// the repeatable scripts, each by Script. In the byte order every key is
// versioned with no number, so Script alone decides.
bool RunsBefore(const RunKey& a, const RunKey& b);

// Numbers as RunKey holds them, compared as numbers part by part.
bool NumberLess(std::string_view a, std::string_view b);

// How one runner orders the versions of a directory. The key of a version
// is made from its text alone, as the baseline holds nothing else.
class Ordering {
 public:
  virtual ~Ordering() = default;
  virtual RunKey Key(std::string_view version) const = 0;
  // Whether the runner tells versions apart by their numbers: two versions
  // of one number are then duplicates, and a new version is inserted when
  // its number is below the highest number that shipped. Otherwise a new
  // version is inserted when its Script sorts before the last one's.
  virtual bool Numbered() const = 0;
  // Whether the runner records a migration it ran by its number alone, so
  // that a script renamed with its number kept is the same migration to it
  // (a renamed finding that does not fail). False by default: a runner
  // that records the name, or the description beside the number, takes the
  // new name for a migration it has not run.
  virtual bool RecordsNumberOnly() const { return false; }
};

// The default layout's orders, -order bytes and -order numeric.
const Ordering& OrderingOf(Order order);

}  // namespace check

#endif  // MIGRATION_PLAN_INTERNAL_CHECK_ORDER_H_
