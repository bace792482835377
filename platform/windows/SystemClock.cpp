/*
 * The Windows form of the date and sleep: SYSTEMTIME already holds the calendar year, month and
 * day.
 */
#include "platform/SystemClock.h"

#include <windows.h>

namespace vornel {

LocalDate SystemLocalDate() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return LocalDate{now.wYear, now.wMonth, now.wDay};
}

void SystemSleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace vornel
