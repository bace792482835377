// The machine's local date and pauses, from the system's own calls (one file per system:
// posix/SystemClock.cpp, windows/SystemClock.cpp).
#pragma once

#include <cstdint>

#include "engine/volume/VolumeOps.h"

namespace vornel {

LocalDate SystemLocalDate();
void SystemSleep(std::uint32_t milliseconds);

}  // namespace vornel
