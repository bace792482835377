// The texts of a scheduled task's systemd user units: a timer that fires on calendar events and
// a service that starts the program through its launcher link. Pure functions of their inputs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/TaskScheduler.h"

namespace vornel::common::systemd {

// Where the launcher links live, below the user's configuration folder ($XDG_CONFIG_HOME), which a
// user unit names as "%E" whatever characters the folder's path holds.
inline constexpr std::string_view kLauncherFolder = "vornel/launchers";

// Letters, digits, "_", "-" and "." (not first), at most 200: usable unchanged as unit and file
// names.
bool IsSafeTaskName(std::string_view taskName);

// The OnCalendar= expressions of a task: daily at the start's time, weekly on its weekday, monthly
// on its day of the month, and on the last day of months too short for that day.
std::vector<std::string> CalendarExpressions(ScheduleRepeat repeat, const ScheduleStart& start);

// The start as the digits "YYYYMMDDHHMM", the form the start check compares.
std::string StartStamp(const ScheduleStart& start);

// The program and arguments that exit 0 from the start's minute on and 1 before it.
std::vector<std::string> StartCheckCommand(const ScheduleStart& start);

// One word of an Exec*= line that systemd reads back as exactly `word`: quoted, with specifiers,
// variables, quotes, backslashes and control characters escaped. `word` holds no NUL.
std::string ExecWord(std::string_view word);

// The longest line systemd reads from a unit file, without its newline; a longer one makes the
// whole unit fail to load ("No buffer space available").
inline constexpr std::size_t kLongestUnitLine = 1024 * 1024 - 1;

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF), as
// systemd requires of every assignment; it ignores a line that is not.
bool IsValidUtf8(std::string_view text);

// `text` for a message: bytes that are not printable UTF-8 as \xNN, at most 200 bytes of it.
std::string PrintableText(std::string_view text);

// Why systemd would not take the unit `unitName` as written in `text`, naming the first line it
// would refuse or ignore (not UTF-8, too long, a control character); empty when it would.
std::string UnitTextProblem(std::string_view unitName, std::string_view text);

std::string ServiceUnitName(std::string_view taskName);
std::string TimerUnitName(std::string_view taskName);

std::string ServiceUnitText(std::string_view taskName, const ScheduledCommand& command, ScheduleRepeat repeat,
                            const ScheduleStart& start);
std::string TimerUnitText(std::string_view taskName, ScheduleRepeat repeat, const ScheduleStart& start);

}  // namespace vornel::common::systemd
