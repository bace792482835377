// The shape of a FAT volume, derived from its boot sector and checked against the image size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vornel::fat {

enum class FatType { Fat12 = 12, Fat16 = 16, Fat32 = 32 };

struct Geometry {
  FatType type = FatType::Fat12;
  std::uint32_t bytesPerSector = 0;
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t clusterBytes = 0;
  std::uint64_t totalSectors = 0;
  std::uint32_t fatCount = 0;
  std::uint64_t fatStartSector = 0;  // first sector of FAT copy 0
  std::uint64_t sectorsPerFat = 0;
  std::uint64_t rootDirSector = 0;   // FAT12/16: first sector of the fixed root folder
  std::uint32_t rootDirSectors = 0;  // FAT12/16: its length (0 on FAT32)
  std::uint32_t rootEntryCount = 0;
  std::uint64_t firstDataSector = 0;  // sector of FAT cluster 2
  std::uint32_t clusterCount = 0;     // data clusters: FAT clusters 2 .. clusterCount + 1
  std::uint32_t rootCluster = 0;      // FAT32: first cluster of the root folder
  std::uint32_t fsInfoSector = 0;     // FAT32: 0 when there is no usable FSInfo sector
  std::uint32_t serial = 0;
  std::string label;  // from the boot sector; the root's label entry overrides it

  std::uint64_t FatOffset(std::uint32_t copy) const {
    return (fatStartSector + static_cast<std::uint64_t>(copy) * sectorsPerFat) * bytesPerSector;
  }
  // Byte offset of a FAT cluster (2 and above) in the image.
  std::uint64_t ClusterOffset(std::uint32_t cluster) const {
    return (firstDataSector + static_cast<std::uint64_t>(cluster - 2) * sectorsPerCluster) * bytesPerSector;
  }
  const char* TypeName() const;
};

// Checks the boot sector (the image's first 512 bytes at least) against the image size. Returns the
// geometry, or nothing with *why telling what is wrong.
std::optional<Geometry> ParseBootSector(const std::uint8_t* sector, std::uint64_t imageBytes, std::string* why);

}  // namespace vornel::fat
