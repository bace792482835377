/*
 * Builds the status page's time texts and the remaining-time estimate. ElapsedText pads each field
 * to two digits through TwoDigits, while RemainingText prints plain numbers.
 */
#include "common/TimeText.h"

#include <cstdio>

namespace vornel::common {

const char* const kElapsedPrefix = "已用时间:     ";
const char* const kRemainingPrefix = "剩余时间:       ";
const char* const kLargeFileHint = "正在整理体积较大的文件，请耐心等候。               ";

namespace {

std::string TwoDigits(int64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%02lld", static_cast<long long>(value));
  return buffer;
}

}  // namespace

std::string ElapsedText(int64_t elapsedSeconds) {
  if (elapsedSeconds < 0) elapsedSeconds = 0;
  // Hours wrap at a day: 90000 seconds (25 hours) shows as 01.
  const int64_t hours = (elapsedSeconds / 3600) % 24;
  const int64_t minutes = (elapsedSeconds / 60) % 60;
  const int64_t seconds = elapsedSeconds % 60;
  return TwoDigits(hours) + " 小时 , " + TwoDigits(minutes) + " 分钟        " + TwoDigits(seconds) + " 秒      ";
}

std::string RemainingText(int64_t remainingMinutes) {
  // 135 minutes gives 2 hours and 15 minutes.
  if (remainingMinutes >= 60)
    return std::to_string(remainingMinutes / 60) + " 小时 , " + std::to_string(remainingMinutes % 60) + " 分钟   . ";
  return std::to_string(remainingMinutes) + " 分钟   . ";
}

std::optional<int64_t> EstimateRemainingMinutes(int64_t minutesSinceMark, int64_t accumulatedProgress) {
  // Requiring minutes below progress makes rate at least 1, so neither division can be by zero.
  if (accumulatedProgress == 0 || minutesSinceMark == 0 || minutesSinceMark >= accumulatedProgress ||
      accumulatedProgress >= 400)
    return std::nullopt;
  const int64_t rate = accumulatedProgress / minutesSinceMark;
  // Example: progress 100 after 10 minutes gives a rate of 10, so (400 - 100) / 10 = 30 minutes.
  return (400 - accumulatedProgress) / rate;
}

}  // namespace vornel::common
