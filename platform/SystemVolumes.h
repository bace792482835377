// The system's own volumes, for the drive table to answer at letters nothing is mounted at: on
// Windows each fixed or removable drive, behind GuardedVolume's checks over the Win32 calls; none
// elsewhere. One file per system: posix/SystemVolumes.cpp, windows/SystemVolumes.cpp.
#pragma once

#include <memory>
#include <vector>

#include "platform/backend/MountedVolume.h"

namespace vornel {

// The letters of the system's volumes, ascending.
std::vector<char> SystemVolumeLetters();
// A new volume object for the system's volume at the letter, or null when there is none.
std::shared_ptr<MountedVolume> OpenSystemVolume(char letter);

}  // namespace vornel
