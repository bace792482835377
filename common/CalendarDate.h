// A local calendar date, as the summary lines write it ("yyyy-mm-dd").
#pragma once

#include <optional>
#include <string_view>

namespace vornel::common {

struct CalendarDate {
  int year = 0;
  unsigned month = 0;  // 1..12
  unsigned day = 0;    // 1..31
};

// Exactly four digits, "-", two digits, "-", two digits, naming a real day; nothing else.
std::optional<CalendarDate> ParseIsoDate(std::string_view text);

// `later` minus `earlier` in whole days (negative when `later` is the earlier day).
long DaysBetween(const CalendarDate& earlier, const CalendarDate& later);

// Today's date in the machine's local time zone.
CalendarDate LocalToday();

}  // namespace vornel::common
