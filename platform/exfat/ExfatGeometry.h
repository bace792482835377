// The shape of an exFAT volume as its boot region gives it, checked before anything else is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/BlockDevice.h"

namespace vornel::exfat {

struct Geometry {
  std::uint32_t bytesPerSector = 0;
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t clusterBytes = 0;
  std::uint64_t volumeBytes = 0;
  std::uint64_t fatOffset = 0;  // bytes, the active FAT
  std::uint64_t fatBytes = 0;
  std::uint64_t heapOffset = 0;  // bytes
  std::uint32_t clusterCount = 0;
  std::uint32_t rootCluster = 0;
  std::uint32_t serial = 0;
  std::uint16_t volumeFlags = 0;
  std::uint8_t fatCount = 0;

  // The byte offset of cluster `cluster` (2 and up).
  std::uint64_t ClusterOffset(std::uint32_t cluster) const {
    return heapOffset + static_cast<std::uint64_t>(cluster - 2) * clusterBytes;
  }
  bool IsCluster(std::uint32_t cluster) const { return cluster >= 2 && cluster - 2 < clusterCount; }
};

// Reads and checks the boot region (its sector 0 and checksum sector): the signature, the fields'
// ranges, the checksum, and that the image holds the whole volume. Nothing and *why otherwise.
// *bootSector gets sector 0 as read.
std::optional<Geometry> ReadBootRegion(const device::BlockDevice& device, std::vector<std::uint8_t>* bootSector,
                                       std::string* why);

}  // namespace vornel::exfat
