// The order in which a migration runner takes the scripts of a directory:
// that of their names as bytes, or that of the number each version starts
// with.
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
// a key made once and compared cheaply.
struct RunKey {
  bool Unnumbered = false;  // only with kNumeric: sorts after every number
  std::string Number;       // only with kNumeric, as VersionNumber gives it
  std::string Script;       // VERSION.up.sql
};

RunKey MakeRunKey(Order order, std::string_view version);

// Whether a runs before b: with kBytes by script name; with kNumeric by
// number (any length: a longer number is the greater one), then by script
// name, versions without a number after all others.
bool RunsBefore(const RunKey& a, const RunKey& b);

// Numbers as VersionNumber gives them, compared as numbers.
bool NumberLess(std::string_view a, std::string_view b);

}  // namespace check

#endif  // MIGRATION_PLAN_INTERNAL_CHECK_ORDER_H_
