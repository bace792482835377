/*
 * Reached compares the milliseconds since construction with the limit times 1000, so a 5-second
 * limit is reached at 5000 ms.
 */
#include "tools/RunDeadline.h"

#include <utility>

namespace vornel::cli {

RunDeadline::RunDeadline(std::optional<std::int64_t> limitSeconds, Clock clock)
    : limitSeconds_(limitSeconds), clock_(std::move(clock)), startMs_(clock_()) {}

bool RunDeadline::Reached() const { return limitSeconds_ && clock_() - startMs_ >= *limitSeconds_ * 1000; }

}  // namespace vornel::cli
