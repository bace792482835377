/*
 * Reads today's local calendar date and sleeps the calling thread, using the thread-safe
 * localtime_r.
 */
#include "platform/SystemClock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace vornel {

LocalDate SystemLocalDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // std::tm counts years from 1900 and months from zero.
  return LocalDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void SystemSleep(std::uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace vornel
