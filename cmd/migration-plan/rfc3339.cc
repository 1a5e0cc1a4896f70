#include "cmd/migration-plan/rfc3339.h"

#include <cstdint>

namespace migration_plan {

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

struct CivilDate {
  std::int64_t year;
  int month;  // 1..12
  int day;    // 1..31
};

// The proleptic Gregorian date of the day `days` after 1970-01-01, by
// counting in 400-year eras (146'097 days each) that start on 1 March, so
// the leap day is the last day of an era's year. Exact for every day an
// int64 count of seconds can reach; nothing here overflows.
CivilDate CivilFromDays(std::int64_t days) {
  const std::int64_t z = days + 719'468;  // days since 0000-03-01
  const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const std::int64_t day_of_era = z - era * 146'097;  // 0..146'096
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1'460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);  // 0..365
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;              // 0 is March
  const auto day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const auto month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return CivilDate{year, month, day};
}

// value in exactly `width` decimal digits, zero-padded; value is known to
// fit.
void AppendDigits(std::int64_t value, int width, std::string* out) {
  char digits[20];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out->append(digits, static_cast<std::size_t>(width));
}

}  // namespace

errors::Error FormatRfc3339(host::Instant t, std::string* out) {
  // Floor division: an instant before the epoch belongs to the previous
  // day, at a non-negative second of that day.
  std::int64_t days = t.seconds / kSecondsPerDay;
  std::int64_t second_of_day = t.seconds % kSecondsPerDay;
  if (second_of_day < 0) {
    second_of_day += kSecondsPerDay;
    --days;
  }
  const CivilDate date = CivilFromDays(days);
  // Four digits is all the format has room for; RFC 3339 has no signed or
  // longer years.
  if (date.year < 0 || date.year > 9999) {
    return errors::Error::New("rfc3339 timestamp: year outside of range [0,9999]");
  }

  std::string text;
  text.reserve(30);
  AppendDigits(date.year, 4, &text);
  text.push_back('-');
  AppendDigits(date.month, 2, &text);
  text.push_back('-');
  AppendDigits(date.day, 2, &text);
  text.push_back('T');
  AppendDigits(second_of_day / 3'600, 2, &text);
  text.push_back(':');
  AppendDigits(second_of_day / 60 % 60, 2, &text);
  text.push_back(':');
  AppendDigits(second_of_day % 60, 2, &text);
  if (t.nanos != 0) {
    text.push_back('.');
    std::string fraction;
    AppendDigits(t.nanos, 9, &fraction);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text.append(fraction);
  }
  text.push_back('Z');
  *out = std::move(text);
  return errors::Error();
}

}  // namespace migration_plan
