/*
 * Reads, compares and produces calendar dates. ParseIsoDate checks the fixed shape by hand and
 * lets std::chrono::year_month_day reject days that do not exist. DaysBetween subtracts the two
 * dates as sys_days, and LocalToday takes the local calendar day from the system clock.
 */
#include "common/CalendarDate.h"

#include <chrono>
#include <ctime>

namespace vornel::common {

namespace {

bool AllDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  // The empty view counts as no number.
  return !s.empty();
}

int Number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

std::chrono::sys_days ToDays(const CalendarDate& d) {
  return std::chrono::sys_days{std::chrono::year{d.year} / std::chrono::month{d.month} / std::chrono::day{d.day}};
}

}  // namespace

std::optional<CalendarDate> ParseIsoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const std::string_view y = text.substr(0, 4), m = text.substr(5, 2), d = text.substr(8, 2);
  if (!AllDigits(y) || !AllDigits(m) || !AllDigits(d)) return std::nullopt;
  CalendarDate date{Number(y), static_cast<unsigned>(Number(m)), static_cast<unsigned>(Number(d))};
  const std::chrono::year_month_day ymd{std::chrono::year{date.year}, std::chrono::month{date.month},
                                        std::chrono::day{date.day}};
  // Days that do not exist are refused: 2023-02-29 and month 13 fail, while 2024-02-29 passes.
  if (!ymd.ok()) return std::nullopt;
  return date;
}

long DaysBetween(const CalendarDate& earlier, const CalendarDate& later) {
  // From 2024-01-31 to 2024-03-01 this gives 30.
  return static_cast<long>((ToDays(later) - ToDays(earlier)).count());
}

CalendarDate LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // std::tm counts years from 1900 and months from 0.
  return CalendarDate{local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday)};
}

}  // namespace vornel::common
