#include "common/posix/SystemdUnits.h"

#include <cstdio>

#include "common/ScheduleDates.h"

namespace vornel::common::systemd {

namespace {

constexpr const char* kWeekdayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

std::string TimeOfDay(const ScheduleStart& start) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:00", start.hour, start.minute);
  return text;
}

std::string TwoDigits(int value) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

std::string Describe(std::string_view taskName, ScheduleRepeat repeat, const ScheduleStart& start) {
  return "Scheduled task " + std::string(taskName) + ", " + RepeatName(repeat) + " from " + ScheduleStartText(start);
}

}  // namespace

bool IsSafeTaskName(std::string_view taskName) {
  if (taskName.empty() || taskName.size() > 200 || taskName.front() == '.' || taskName.front() == '-') return false;
  for (char c : taskName) {
    const bool safe =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!safe) return false;
  }
  return true;
}

std::vector<std::string> CalendarExpressions(ScheduleRepeat repeat, const ScheduleStart& start) {
  const std::string time = TimeOfDay(start);
  switch (repeat) {
    case ScheduleRepeat::Daily:
      return {"*-*-* " + time};
    case ScheduleRepeat::Weekly:
      return {std::string(kWeekdayNames[WeekdayOf(start)]) + " *-*-* " + time};
    case ScheduleRepeat::Monthly:
      // A task started on the 29th to 31st runs once in every month too: on the month's last day
      // when the month has no such day ("~01" counts from the month's end).
      if (start.day == 31) return {"*-*~01 " + time};
      if (start.day >= 29) return {"*-*-" + TwoDigits(start.day) + " " + time, "*-02~01 " + time};
      return {"*-*-" + TwoDigits(start.day) + " " + time};
  }
  return {};
}

std::string StartStamp(const ScheduleStart& start) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d", start.year, start.month, start.day, start.hour,
                start.minute);
  return text;
}

std::vector<std::string> StartCheckCommand(const ScheduleStart& start) {
  // The script is fixed; the start arrives as its first argument. Both are digits of local time,
  // so comparing them as numbers compares the minutes.
  return {"/bin/sh", "-c", "test \"$(date +%Y%m%d%H%M)\" -ge \"$1\"", "vornel-start-check", StartStamp(start)};
}

std::string ExecWord(std::string_view word) {
  // A lone ";" separates commands unless escaped; inside quotes it would still be one.
  if (word == ";") return "\\;";
  std::string out = "\"";
  for (char c : word) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '%':
        out += "%%";  // specifiers are expanded before the words are split
        break;
      case '$':
        out += "$$";  // variables are expanded when the command runs
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          char escaped[16];
          std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += "\"";
  return out;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;  // a continuation byte first, an overlong two-byte lead, or past U+10FFFF
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const char32_t smallest = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::string PrintableText(std::string_view text) {
  constexpr std::size_t kShown = 200;
  std::string out;
  std::size_t i = 0;
  while (i < text.size() && out.size() < kShown) {
    // The longest well-formed character starting here, if any.
    std::size_t length = 0;
    for (std::size_t n = 1; n <= 4 && i + n <= text.size() && length == 0; ++n)
      if (IsValidUtf8(text.substr(i, n))) length = n;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (length == 0 || (length == 1 && (byte < 0x20 || byte == 0x7F))) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  if (i < text.size()) out += "...";
  return out;
}

std::string UnitTextProblem(std::string_view unitName, std::string_view text) {
  std::size_t number = 0;
  for (std::size_t begin = 0; begin < text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(begin, end - begin);
    ++number;
    const std::string where = "line " + std::to_string(number) + " of " + std::string(unitName);
    if (line.size() > kLongestUnitLine) {
      return where + " would be " + std::to_string(line.size()) + " bytes long, and systemd reads lines of at most " +
             std::to_string(kLongestUnitLine);
    }
    if (!IsValidUtf8(line)) return where + " would not be valid UTF-8, which systemd ignores";
    for (const char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte < 0x20 && c != '\t') || byte == 0x7F) return where + " would hold a control character";
    }
    begin = end + 1;
  }
  return {};
}

std::string ServiceUnitName(std::string_view taskName) { return std::string(taskName) + ".service"; }
std::string TimerUnitName(std::string_view taskName) { return std::string(taskName) + ".timer"; }

std::string ServiceUnitText(std::string_view taskName, const ScheduledCommand& command, ScheduleRepeat repeat,
                            const ScheduleStart& start) {
  std::string text = "# Written by the program's scheduler; it replaces and removes this file.\n[Unit]\n";
  text += "Description=" + Describe(taskName, repeat, start) + "\n";
  if (command.opensWindow) {
    // The program opens a window: it runs inside the user's graphical session, whose display the
    // session hands to the user manager's environment, and only while a display is known.
    text += "After=graphical-session.target\nPartOf=graphical-session.target\n";
    text += "ConditionEnvironment=|DISPLAY\nConditionEnvironment=|WAYLAND_DISPLAY\n";
  }
  text += "\n[Service]\nType=exec\n";
  // A calendar event has no first day: runs before the start are skipped, not failed.
  text += "ExecCondition=";
  const std::vector<std::string> check = StartCheckCommand(start);
  for (std::size_t i = 0; i < check.size(); ++i) text += (i ? " " : "") + ExecWord(check[i]);
  text += "\n";
  // The link's path has only safe characters, whatever the program's path holds.
  text += "ExecStart=%E/" + std::string(kLauncherFolder) + "/" + std::string(taskName);
  for (const std::string& argument : command.arguments) text += " " + ExecWord(argument);
  text += "\n";
  return text;
}

std::string TimerUnitText(std::string_view taskName, ScheduleRepeat repeat, const ScheduleStart& start) {
  std::string text = "# Written by the program's scheduler; it replaces and removes this file.\n[Unit]\n";
  text += "Description=" + Describe(taskName, repeat, start) + "\n\n[Timer]\n";
  for (const std::string& expression : CalendarExpressions(repeat, start)) text += "OnCalendar=" + expression + "\n";
  // A start missed while the machine was off runs at the next boot.
  text += "Persistent=true\nUnit=" + ServiceUnitName(taskName) + "\n\n[Install]\nWantedBy=timers.target\n";
  return text;
}

}  // namespace vornel::common::systemd
