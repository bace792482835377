// The control codes and buffers a system volume is asked before it is changed, declared from their
// documented layouts (little-endian, as on every Windows machine).
#pragma once

#include <cstdint>

namespace vornel {

// FSCTL_IS_VOLUME_DIRTY: no input; a 4-byte flag word out.
inline constexpr std::uint32_t kFsctlIsVolumeDirty = 0x00090078u;
inline constexpr std::uint32_t kVolumeIsDirty = 0x1u;

// A move the system reported done that left the range elsewhere than asked (in the range of codes
// Windows leaves to applications: bit 29 set).
inline constexpr std::uint32_t kErrorMoveNotAtTarget = 0x20000001u;

}  // namespace vornel
