// Whether the volumes a pass would change may be changed, and why the moves of the last pass
// failed, as the library records them per volume. Both programs ask the same way: before a pass
// the refusals (a damaged or read-only volume is analysed, never changed) and a fresh failure
// record; after it the first failure of each volume, shown at the end of the pass.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/interface/Vornel.h"

namespace vornel::common {

// "E:" for each distinct volume the targets name ("E:", "e:\\Games\\", "E:/x"), in target order.
std::vector<std::string> VolumesOfTargets(const std::vector<std::string>& targets);

struct VolumeReason {
  std::string volume;  // "E:"
  std::string reason;
};

enum class MoveFailureKind { None = 0, System = 1, Layout = 2 };

struct MoveFailure {
  std::string volume;
  MoveFailureKind kind = MoveFailureKind::None;
  std::string reason;
};

// "E: the first move failed: <reason> (a reason of the system)"
std::string MoveFailureText(const MoveFailure& failure);

// True when a pass asked for moves and none could be made because the system refused them (a
// full or read-only medium, an I/O error), not because of the volume's layout.
bool NoMoveForASystemReason(unsigned movesDone, unsigned movesFailed, const std::vector<MoveFailure>& failures);

// ---- Asked of the library: inline, so only the programs, which load it, link these calls ----

// Room for a reason with the system's error text and a path in it.
inline constexpr uint32_t kVolumeReasonBufferSize = 1024;

// The first of `volumes` that must not be changed, with the library's reason.
inline std::optional<VolumeReason> FirstWriteRefusal(const std::vector<std::string>& volumes) {
  for (const std::string& volume : volumes) {
    std::array<char, kVolumeReasonBufferSize> reason{};
    if (VornelDrive_WriteRefusal(volume.c_str(), reason.data(), static_cast<uint32_t>(reason.size())) != 1) continue;
    reason.back() = '\0';
    return VolumeReason{volume, *reason.data() ? reason.data() : "the volume must not be changed"};
  }
  return std::nullopt;
}

// Forgets each volume's recorded move failure, so a pass reports only its own.
inline void ClearMoveFailures(const std::vector<std::string>& volumes) {
  for (const std::string& volume : volumes) VornelDrive_ClearMoveFailure(volume.c_str());
}

// The first failed move of each volume that had one.
inline std::vector<MoveFailure> FirstMoveFailures(const std::vector<std::string>& volumes) {
  std::vector<MoveFailure> failures;
  for (const std::string& volume : volumes) {
    std::array<char, kVolumeReasonBufferSize> reason{};
    const int32_t kind =
        VornelDrive_FirstMoveFailure(volume.c_str(), reason.data(), static_cast<uint32_t>(reason.size()));
    if (kind != 1 && kind != 2) continue;
    reason.back() = '\0';
    failures.push_back(MoveFailure{volume, static_cast<MoveFailureKind>(kind), reason.data()});
  }
  return failures;
}

}  // namespace vornel::common
