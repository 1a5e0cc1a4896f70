/*
 * Implements the default layout's orders: parsing the -order text, taking a version's number,
 * building a RunKey for a version and comparing two keys. RunsBefore compares keys made by
 * MakeRunKey, and NumberLess settles their numbers; OrderingOf hands out one of two
 * DefaultOrdering objects built on MakeRunKey.
 */
#include "internal/check/order.h"

#include <algorithm>

namespace check {

namespace {

constexpr std::string_view kScriptSuffix = ".up.sql";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ParseOrder(std::string_view text, Order* order) {
  if (text == "bytes") {
    *order = Order::kBytes;
    return true;
  }
  if (text == "numeric") {
    *order = Order::kNumeric;
    return true;
  }
  return false;
}

std::string VersionNumber(std::string_view version) {
  std::size_t end = 0;
  while (end < version.size() && IsDigit(version[end])) ++end;
  // No leading digits, digits alone, or digits followed by anything but "_" give no number:
  // "0005", "v5_x" and "5a" all yield empty.
  if (end == 0 || end == version.size() || version[end] != '_') return std::string();
  std::size_t start = 0;
  while (start + 1 < end && version[start] == '0') ++start;
  return std::string(version.substr(start, end - start));
}

RunKey MakeRunKey(Order order, std::string_view version) {
  RunKey key;
  key.Script.reserve(version.size() + kScriptSuffix.size());
  // Script is VERSION.up.sql; std::string compares its chars as unsigned, so "1-a.up.sql" runs
  // before "1.up.sql" because '-' sorts below '.'.
  key.Script.append(version).append(kScriptSuffix);
  // Only the numeric order sets Number and Unnumbered; in the byte order both stay at their
  // defaults, and RunsBefore falls through to Script.
  if (order == Order::kNumeric) {
    key.Number = VersionNumber(version);
    key.Unnumbered = key.Number.empty();
  }
  return key;
}

// Each step compares the parts before the next '.', length first, then text, which orders
// equal-length digit strings as numbers; "9" runs before "12", and "1.9" before "1.10". It relies
// on numbers having no leading zeros.
bool NumberLess(std::string_view a, std::string_view b) {
  while (true) {
    const std::size_t a_end = std::min(a.find('.'), a.size());
    const std::size_t b_end = std::min(b.find('.'), b.size());
    const std::string_view a_part = a.substr(0, a_end);
    const std::string_view b_part = b.substr(0, b_end);
    if (a_part.size() != b_part.size()) return a_part.size() < b_part.size();
    if (a_part != b_part) return a_part < b_part;
    // When one side has run out of parts, the shorter one runs first, e.g. "1" before "1.2"; two
    // equal numbers give false.
    if (a_end == a.size() || b_end == b.size()) return a_end == a.size() && b_end != b.size();
    a.remove_prefix(a_end + 1);
    b.remove_prefix(b_end + 1);
  }
}

bool RunsBefore(const RunKey& a, const RunKey& b) {
  // Repeatable scripts run after all others, unnumbered ones after all numbered ones; ties go to
  // the number, then to Script, e.g. 0008_z before 8_a.
  if (a.Repeatable != b.Repeatable) return b.Repeatable;
  if (a.Unnumbered != b.Unnumbered) return b.Unnumbered;
  if (a.Number != b.Number) return NumberLess(a.Number, b.Number);
  return a.Script < b.Script;
}

namespace {

class DefaultOrdering final : public Ordering {
 public:
  explicit DefaultOrdering(Order order) : order_(order) {}
  RunKey Key(std::string_view version) const override { return MakeRunKey(order_, version); }
  bool Numbered() const override { return order_ == Order::kNumeric; }
  // golang-migrate's schema_migrations holds the number alone.
  bool RecordsNumberOnly() const override { return order_ == Order::kNumeric; }

 private:
  Order order_;
};

}  // namespace

// Function-local statics are built once on first use, so the returned reference stays valid for
// the rest of the program.
const Ordering& OrderingOf(Order order) {
  static const DefaultOrdering bytes(Order::kBytes);
  static const DefaultOrdering numeric(Order::kNumeric);
  return order == Order::kNumeric ? numeric : bytes;
}

}  // namespace check
