// What the Windows Task Scheduler is given for a scheduled start, worked out without the system so
// that it is tested everywhere: the triggers of a repetition (in the Task Scheduler's own masks),
// and the arguments string of the task's action, quoted so that the program reads back exactly
// the arguments it was given. The program itself is the action's path, never part of a string.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/TaskScheduler.h"

namespace vornel::common {

enum class TriggerKind { Daily, Weekly, Monthly };

struct TaskTrigger {
  TriggerKind kind = TriggerKind::Daily;
  std::string startBoundary;         // local time "YYYY-MM-DDTHH:MM:SS", no zone
  std::uint16_t daysOfWeek = 0;      // weekly: bit 0 Sunday .. bit 6 Saturday
  std::uint32_t daysOfMonth = 0;     // monthly: bit 0 the 1st .. bit 30 the 31st
  std::uint16_t monthsOfYear = 0;    // monthly: bit 0 January .. bit 11 December
  bool runOnLastDayOfMonth = false;  // monthly
  friend bool operator==(const TaskTrigger&, const TaskTrigger&) = default;
};

// Every day; every week on the start's weekday; every month on the start's day of the month, or
// on the last day of a month too short for it (as the systemd timers do): a start on the 29th or
// 30th gets a second trigger for February's last day, one on the 31st runs on each month's last day.
std::vector<TaskTrigger> TriggersFor(ScheduleRepeat repeat, const ScheduleStart& start);

// The arguments as one string that Windows' CommandLineToArgvW (and the C runtime) splits back
// into exactly these arguments: each quoted where it is empty or holds a space, tab or quote,
// backslashes doubled only before a quote.
std::string WindowsArguments(const std::vector<std::string>& arguments);

}  // namespace vornel::common
