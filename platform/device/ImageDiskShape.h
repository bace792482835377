// The disk shape an image file or device reports to IOCTL_DISK_GET_DRIVE_GEOMETRY, the same for
// every file system on it.
#pragma once

#include <cstdint>

#include "engine/volume/IoctlLayouts.h"

namespace vornel::device {

// 255 heads and 63 sectors a track, as disks are described to old software, with enough cylinders
// to hold `bytes` (at least one); a block device counts as removable media, an image file (and the
// memory volume) as a fixed disk.
DiskGeometry ImageDiskGeometry(std::uint32_t bytesPerSector, std::uint64_t bytes, bool blockDevice);

}  // namespace vornel::device
