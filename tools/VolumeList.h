// The mounted volumes, as the drive enumeration of the desktop program finds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vornel::cli {

struct VolumeInfo {
  std::string root;        // "C:\"
  uint32_t driveType = 0;  // 2 removable (device), 3 fixed (image file)
  std::string fileSystem;  // empty when it could not be read
  bool sizesKnown = false;
  uint64_t available = 0, total = 0, totalFree = 0;
};

std::vector<VolumeInfo> ListVolumes();

}  // namespace vornel::cli
