// Checks and derived values of a scheduled task's first start, shared by every system's scheduler.
#pragma once

#include <string>

#include "common/TaskScheduler.h"

namespace vornel::common {

// A real minute of a real day between the years 1970 and 9999.
bool IsValidScheduleStart(const ScheduleStart& start);

// 0 Sunday .. 6 Saturday; the start must be valid.
unsigned WeekdayOf(const ScheduleStart& start);

// "2027-03-01 02:30", for messages and descriptions.
std::string ScheduleStartText(const ScheduleStart& start);

// "daily", "weekly", "monthly".
const char* RepeatName(ScheduleRepeat repeat);

}  // namespace vornel::common
