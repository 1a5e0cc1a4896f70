#include "internal/check/order.h"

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
  if (end == 0 || end == version.size() || version[end] != '_') return std::string();
  std::size_t start = 0;
  while (start + 1 < end && version[start] == '0') ++start;
  return std::string(version.substr(start, end - start));
}

RunKey MakeRunKey(Order order, std::string_view version) {
  RunKey key;
  key.Script.reserve(version.size() + kScriptSuffix.size());
  key.Script.append(version).append(kScriptSuffix);
  if (order == Order::kNumeric) {
    key.Number = VersionNumber(version);
    key.Unnumbered = key.Number.empty();
  }
  return key;
}

bool NumberLess(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool RunsBefore(const RunKey& a, const RunKey& b) {
  if (a.Unnumbered != b.Unnumbered) return b.Unnumbered;
  if (a.Number != b.Number) return NumberLess(a.Number, b.Number);
  return a.Script < b.Script;
}

}  // namespace check
