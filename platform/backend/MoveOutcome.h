// What a backend's mover answers for one move or one batch, for the volume that asked it: done,
// refused with a reason, or stopped partway; the movers of the FAT and exFAT backends share it.
#pragma once

#include <cstdint>
#include <string>

namespace vornel {

struct MoveOutcome {
  std::uint32_t error = 0;   // 0 done, or a Windows error code
  std::string reason;        // why it was refused, for the user
  bool partial = false;      // stopped after a write: some clusters may be left marked used
  bool commitFirst = false;  // nothing done: the pending batch must be committed before this move
};

}  // namespace vornel
