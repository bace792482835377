#include "common/TaskTriggers.h"

#include <chrono>
#include <cstdio>

namespace vornel::common {
namespace {

std::string StartBoundary(const ScheduleStart& start) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00", start.year, start.month, start.day, start.hour,
                start.minute);
  return text;
}

unsigned WeekdayOf(const ScheduleStart& start) {
  const std::chrono::year_month_day date{std::chrono::year(start.year),
                                         std::chrono::month(static_cast<unsigned>(start.month)),
                                         std::chrono::day(static_cast<unsigned>(start.day))};
  return std::chrono::weekday(std::chrono::sys_days(date)).c_encoding();  // 0 Sunday
}

constexpr std::uint16_t kEveryMonth = 0x0FFF;
constexpr std::uint16_t kFebruary = 1u << 1;

}  // namespace

std::vector<TaskTrigger> TriggersFor(ScheduleRepeat repeat, const ScheduleStart& start) {
  TaskTrigger trigger;
  trigger.startBoundary = StartBoundary(start);
  switch (repeat) {
    case ScheduleRepeat::Daily:
      trigger.kind = TriggerKind::Daily;
      return {trigger};
    case ScheduleRepeat::Weekly:
      trigger.kind = TriggerKind::Weekly;
      trigger.daysOfWeek = static_cast<std::uint16_t>(1u << WeekdayOf(start));
      return {trigger};
    case ScheduleRepeat::Monthly:
      break;
  }
  trigger.kind = TriggerKind::Monthly;
  if (start.day == 31) {
    // The 31st where there is one, else the month's last day: every month's last day.
    trigger.monthsOfYear = kEveryMonth;
    trigger.runOnLastDayOfMonth = true;
    return {trigger};
  }
  trigger.daysOfMonth = 1u << (start.day - 1);
  if (start.day < 29) {
    trigger.monthsOfYear = kEveryMonth;
    return {trigger};
  }
  // The 29th or 30th: every month but February on that day, February on its last day (the 29th
  // of a leap year, else the 28th).
  trigger.monthsOfYear = kEveryMonth & ~kFebruary;
  TaskTrigger february = trigger;
  february.daysOfMonth = 0;
  february.monthsOfYear = kFebruary;
  february.runOnLastDayOfMonth = true;
  return {trigger, february};
}

std::string WindowsArguments(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
      line += argument;
      continue;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (const char c : argument) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      // Backslashes before a quote are doubled, and the quote escaped; elsewhere they stand as they are.
      line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, '\\');  // before the closing quote
    line += '"';
  }
  return line;
}

}  // namespace vornel::common
