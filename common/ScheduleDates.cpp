/*
 * Checks a scheduled first start and derives its weekday and display text from the same fields.
 * Each date goes through DayOf, so WeekdayOf relies on the caller having passed
 * IsValidScheduleStart first.
 */
#include "common/ScheduleDates.h"

#include <chrono>
#include <cstdio>

namespace vornel::common {

namespace {

// Builds the date with no range check; the result may be a day that does not exist, which only
// ok() reveals.
std::chrono::year_month_day DayOf(const ScheduleStart& start) {
  return std::chrono::year_month_day{std::chrono::year{start.year},
                                     std::chrono::month{static_cast<unsigned>(start.month)},
                                     std::chrono::day{static_cast<unsigned>(start.day)}};
}

}  // namespace

bool IsValidScheduleStart(const ScheduleStart& start) {
  // Field ranges are checked first, so the unsigned casts in DayOf never see a negative month or
  // day.
  if (start.year < 1970 || start.year > 9999 || start.month < 1 || start.month > 12 || start.day < 1 || start.day > 31)
    return false;
  if (start.hour < 0 || start.hour > 23 || start.minute < 0 || start.minute > 59) return false;
  // Catches days the month lacks: 2027-02-29 and 2027-04-31 pass the range checks but fail here.
  return DayOf(start).ok();
}

unsigned WeekdayOf(const ScheduleStart& start) {
  return std::chrono::weekday{std::chrono::sys_days{DayOf(start)}}.c_encoding();
}

std::string ScheduleStartText(const ScheduleStart& start) {
  // Five ints of at most 11 characters each, four separators and the terminator need 60 bytes, so
  // the text is never cut.
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", start.year, start.month, start.day, start.hour,
                start.minute);
  return text;
}

const char* RepeatName(ScheduleRepeat repeat) {
  switch (repeat) {
    case ScheduleRepeat::Daily:
      return "daily";
    case ScheduleRepeat::Weekly:
      return "weekly";
    case ScheduleRepeat::Monthly:
      return "monthly";
  }
  // Reached only for a value outside the three enumerators.
  return "unknown";
}

}  // namespace vornel::common
