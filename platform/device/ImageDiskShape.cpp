/*
 * Builds the 255-head, 63-sector geometry reported for an image or device of a given size.
 */
#include "platform/device/ImageDiskShape.h"

#include <algorithm>

namespace vornel::device {

DiskGeometry ImageDiskGeometry(std::uint32_t bytesPerSector, std::uint64_t bytes, bool blockDevice) {
  constexpr std::int32_t kMediaFixed = 12;
  constexpr std::int32_t kMediaRemovable = 11;
  DiskGeometry g{};
  g.tracksPerCylinder = 255;
  g.sectorsPerTrack = 63;
  g.bytesPerSector = bytesPerSector;
  const std::uint64_t cylinderBytes = 255ull * 63 * bytesPerSector;
  // Rounds up: with 512-byte sectors a cylinder is 8225280 bytes, so 10485760 bytes need 2; zero
  // bytes still get 1.
  g.cylinders = static_cast<std::int64_t>(std::max<std::uint64_t>(1, (bytes + cylinderBytes - 1) / cylinderBytes));
  g.mediaType = blockDevice ? kMediaRemovable : kMediaFixed;
  return g;
}

}  // namespace vornel::device
