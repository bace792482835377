// Elapsed-time and remaining-time texts of the status page, and the remaining-time estimate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vornel::common {

// "已用时间:" and five spaces: the elapsed label's start, and its whole text when a pass ends.
extern const char* const kElapsedPrefix;
// "剩余时间:" and seven spaces.
extern const char* const kRemainingPrefix;
// The hint shown instead of the estimate while one file takes longer than a timer period.
extern const char* const kLargeFileHint;

// The elapsed time of day as "hh 小时 , nn 分钟        ss 秒      " with two-digit fields; hours
// count within one day, as a time of day does.
std::string ElapsedText(int64_t elapsedSeconds);

// "%d 小时 , %d 分钟   . " from 60 minutes on, else "%d 分钟   . ".
std::string RemainingText(int64_t remainingMinutes);

// The estimate from the stage progress accumulated so far (up to 400 for four full stages) and
// the whole minutes since the first tick after the first move: (400 - progress) / (progress /
// minutes), in integer arithmetic. Nothing when there is no basis for it yet: no progress, no
// whole minute, minutes not below the progress, or the pass already at 400.
std::optional<int64_t> EstimateRemainingMinutes(int64_t minutesSinceMark, int64_t accumulatedProgress);

}  // namespace vornel::common
