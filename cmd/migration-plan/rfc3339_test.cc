/*
 * Checks FormatRfc3339 against a table of instants, each paired with its expected text or with
 * nullopt where the year falls outside 0..9999. On failure the output string must keep its
 * sentinel.
 */
#include "cmd/migration-plan/rfc3339.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace migration_plan {
namespace {

TEST(Rfc3339Test, UtcWithTrimmedFraction) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* name;
    host::Instant at;
    std::optional<std::string> text;  // nullopt: the year is out of range
  };
  // The cases cover trimmed fractions (250'000'000 nanoseconds gives ".25"), a negative second
  // with positive nanoseconds (-1 s plus 0.5 s is 23:59:59.5 on the previous day), the leap day of
  // 2000 against its absence in 1900, both edges of years 0 and 9999, and the int64 extremes.
  const Case cases[] = {
      {"whole second", {1'898'587'800, 0}, "2030-03-01T09:30:00Z"},
      {"quarter second", {1'898'587'800, 250'000'000}, "2030-03-01T09:30:00.25Z"},
      {"one nanosecond", {1'898'587'800, 1}, "2030-03-01T09:30:00.000000001Z"},
      {"epoch", {0, 0}, "1970-01-01T00:00:00Z"},
      {"half a second before the epoch", {-1, 500'000'000}, "1969-12-31T23:59:59.5Z"},
      {"leap day of a 400th year", {951'868'799, 0}, "2000-02-29T23:59:59Z"},
      {"no leap day in 1900", {-2'203'891'200, 0}, "1900-03-01T00:00:00Z"},
      {"first instant of year 0", {-62'167'219'200, 0}, "0000-01-01T00:00:00Z"},
      {"leap day of year 0", {-62'162'121'600, 0}, "0000-02-29T00:00:00Z"},
      {"last instant of year 9999",
       {253'402'300'799, 999'999'999},
       "9999-12-31T23:59:59.999999999Z"},
      {"first instant of year 10000", {253'402'300'800, 0}, std::nullopt},
      {"last instant of year -1", {-62'167'219'201, 999'999'999}, std::nullopt},
      {"largest instant", {kMax, 999'999'999}, std::nullopt},
      {"smallest instant", {kMin, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sentinel shows whether a failing call left the output untouched.
    std::string text = "untouched";
    errors::Error err = FormatRfc3339(c.at, &text);
    if (c.text) {
      ASSERT_FALSE(err) << err.message();
      EXPECT_EQ(text, *c.text);
    } else {
      ASSERT_TRUE(err);
      EXPECT_EQ(err.message(), "rfc3339 timestamp: year outside of range [0,9999]");
      EXPECT_EQ(text, "untouched");
    }
  }
}

}  // namespace
}  // namespace migration_plan
