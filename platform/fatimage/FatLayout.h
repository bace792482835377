// On-disk structures of a FAT12/16/32 volume, as fixed-width fields at fixed offsets.
//
// Everything on disk is little-endian. The structures here are decoded with explicit byte loads
// rather than by casting packed structs onto buffers, so the code does not depend on the host's
// byte order or alignment rules.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace vornel::fat {

inline std::uint16_t Load16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t Load32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void Store16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Store32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The boot sector's BIOS parameter block, with the FAT32 extension. Offsets in the sector.
struct BootSector {
  std::uint16_t bytesPerSector = 0;    // 0x0B: 512, 1024, 2048 or 4096
  std::uint8_t sectorsPerCluster = 0;  // 0x0D: a power of two, 1 to 128
  std::uint16_t reservedSectors = 0;   // 0x0E: sectors before the first FAT (boot sector included)
  std::uint8_t fatCount = 0;           // 0x10: copies of the FAT, usually 2
  std::uint16_t rootEntryCount = 0;    // 0x11: entries of the fixed root folder (0 on FAT32)
  std::uint16_t totalSectors16 = 0;    // 0x13: sector count when it fits in 16 bits, else 0
  std::uint8_t media = 0;              // 0x15: media descriptor, repeated in FAT entry 0
  std::uint16_t sectorsPerFat16 = 0;   // 0x16: sectors of one FAT (FAT12/16), 0 on FAT32
  std::uint32_t hiddenSectors = 0;     // 0x1C: sectors before this volume on its disk
  std::uint32_t totalSectors32 = 0;    // 0x20: sector count when totalSectors16 is 0
  // FAT32 extension (meaningful only when sectorsPerFat16 is 0)
  std::uint32_t sectorsPerFat32 = 0;  // 0x24: sectors of one FAT
  std::uint16_t extendedFlags = 0;    // 0x28: bit 7 set = only FAT (bits 0-3) is active
  std::uint32_t rootCluster = 0;      // 0x2C: first cluster of the root folder
  std::uint16_t fsInfoSector = 0;     // 0x30: sector of the FSInfo structure
  // Extended boot record (0x26.. on FAT12/16, 0x42.. on FAT32)
  std::uint8_t extendedSignature = 0;  // 0x29 when the serial number and label are valid
  std::uint32_t volumeSerial = 0;      // serial number
  char label[11] = {};                 // label, padded with spaces
  std::uint16_t signature = 0;         // 0x1FE: 0xAA55
};

inline BootSector DecodeBootSector(const std::uint8_t* s) {
  BootSector b;
  b.bytesPerSector = Load16(s + 0x0B);
  b.sectorsPerCluster = s[0x0D];
  b.reservedSectors = Load16(s + 0x0E);
  b.fatCount = s[0x10];
  b.rootEntryCount = Load16(s + 0x11);
  b.totalSectors16 = Load16(s + 0x13);
  b.media = s[0x15];
  b.sectorsPerFat16 = Load16(s + 0x16);
  b.hiddenSectors = Load32(s + 0x1C);
  b.totalSectors32 = Load32(s + 0x20);
  b.sectorsPerFat32 = Load32(s + 0x24);
  b.extendedFlags = Load16(s + 0x28);
  b.rootCluster = Load32(s + 0x2C);
  b.fsInfoSector = Load16(s + 0x30);
  const std::uint8_t* ext = b.sectorsPerFat16 == 0 ? s + 0x42 : s + 0x26;
  b.extendedSignature = ext[0];
  b.volumeSerial = Load32(ext + 1);
  std::memcpy(b.label, ext + 5, sizeof b.label);
  b.signature = Load16(s + 0x1FE);
  return b;
}

// The FAT32 FSInfo sector: a hint of the free cluster count that other systems trust.
namespace fsinfo {
inline constexpr std::uint32_t kLeadSignature = 0x41615252;    // offset 0x000
inline constexpr std::uint32_t kStructSignature = 0x61417272;  // offset 0x1E4
inline constexpr std::uint32_t kTrailSignature = 0xAA550000;   // offset 0x1FC
inline constexpr std::uint32_t kFreeCountOffset = 0x1E8;       // free clusters, 0xFFFFFFFF = unknown
inline constexpr std::uint32_t kNextFreeOffset = 0x1EC;        // where to start looking for a free cluster
inline constexpr std::uint32_t kUnknown = 0xFFFFFFFF;
}  // namespace fsinfo

// One 32-byte directory entry.
inline constexpr std::uint32_t kDirEntrySize = 32;
namespace dirent {
inline constexpr std::uint32_t kName = 0;          // 11 bytes: 8.3 name, space padded; 0x00 end, 0xE5 deleted
inline constexpr std::uint32_t kAttributes = 11;   // 1 byte
inline constexpr std::uint32_t kCaseFlags = 12;    // 1 byte: 0x08 base lower case, 0x10 extension lower case
inline constexpr std::uint32_t kClusterHigh = 20;  // 2 bytes: high half of the first cluster (FAT32)
inline constexpr std::uint32_t kClusterLow = 26;   // 2 bytes: low half of the first cluster
inline constexpr std::uint32_t kSize = 28;         // 4 bytes: file size in bytes (0 for folders)
// Long-name entries (attributes 0x0F) carry 13 UTF-16 units each, in three pieces.
inline constexpr std::uint32_t kLfnOrder = 0;      // 1 byte: sequence number, 0x40 = last (first stored)
inline constexpr std::uint32_t kLfnChecksum = 13;  // 1 byte: checksum of the 8.3 name it belongs to
inline constexpr std::uint32_t kLfnPart1 = 1;      // 5 units
inline constexpr std::uint32_t kLfnPart2 = 14;     // 6 units
inline constexpr std::uint32_t kLfnPart3 = 28;     // 2 units
}  // namespace dirent

inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolumeLabel = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;
inline constexpr std::uint8_t kAttrLongName = 0x0F;

}  // namespace vornel::fat
