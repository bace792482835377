// On-disk structures of an exFAT volume: the boot sector's fields, the directory entry types and
// the two checksums, decoded with explicit little-endian byte loads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vornel::exfat {

inline std::uint16_t Load16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t Load32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(Load16(p)) | (static_cast<std::uint32_t>(Load16(p + 2)) << 16);
}
inline std::uint64_t Load64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(Load32(p)) | (static_cast<std::uint64_t>(Load32(p + 4)) << 32);
}
inline void Store16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Store32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Offsets in the main boot sector.
namespace boot {
inline constexpr std::size_t kVolumeLength = 72;       // sectors, u64
inline constexpr std::size_t kFatOffset = 80;          // sectors, u32
inline constexpr std::size_t kFatLength = 84;          // sectors, u32
inline constexpr std::size_t kClusterHeapOffset = 88;  // sectors, u32
inline constexpr std::size_t kClusterCount = 92;       // u32
inline constexpr std::size_t kRootCluster = 96;        // u32
inline constexpr std::size_t kSerial = 100;            // u32
inline constexpr std::size_t kRevision = 104;          // u16, 0x0100
inline constexpr std::size_t kVolumeFlags = 106;       // u16, outside the boot checksum
inline constexpr std::size_t kBytesPerSectorShift = 108;
inline constexpr std::size_t kSectorsPerClusterShift = 109;
inline constexpr std::size_t kNumberOfFats = 110;
inline constexpr std::size_t kPercentInUse = 112;  // outside the boot checksum
inline constexpr std::uint16_t kActiveFatBit = 1;
inline constexpr std::uint16_t kDirtyBit = 2;
inline constexpr std::uint16_t kMediaFailureBit = 4;
inline constexpr unsigned kChecksummedSectors = 11;  // the boot region's sectors 0..10; sector 11 holds the sum
}  // namespace boot

// FAT entries.
inline constexpr std::uint32_t kFirstCluster = 2;
inline constexpr std::uint32_t kBadCluster = 0xFFFFFFF7;
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFF;

// Directory entries: 32 bytes, the type in byte 0 (bit 7 set: in use).
inline constexpr std::size_t kEntryBytes = 32;
namespace entry {
inline constexpr std::uint8_t kEndOfDirectory = 0x00;
inline constexpr std::uint8_t kInUse = 0x80;
inline constexpr std::uint8_t kBitmap = 0x81;
inline constexpr std::uint8_t kUpcase = 0x82;
inline constexpr std::uint8_t kLabel = 0x83;
inline constexpr std::uint8_t kFile = 0x85;
inline constexpr std::uint8_t kStream = 0xC0;
inline constexpr std::uint8_t kName = 0xC1;
// File entry.
inline constexpr std::size_t kSecondaryCount = 1;
inline constexpr std::size_t kSetChecksum = 2;
inline constexpr std::size_t kAttributes = 4;
// Stream extension (and the bitmap and up-case entries, which share the last two fields).
inline constexpr std::size_t kFlags = 1;  // bit 0: allocation possible, bit 1: NoFatChain
inline constexpr std::uint8_t kNoFatChain = 2;
inline constexpr std::size_t kNameLength = 3;
inline constexpr std::size_t kValidDataLength = 8;
inline constexpr std::size_t kFirstClusterField = 20;
inline constexpr std::size_t kDataLength = 24;
inline constexpr std::size_t kNameUnits = 15;  // UTF-16 units of one name entry, from byte 2
}  // namespace entry

// The checksum of an entry set over all of its entries, bytes 2 and 3 of the first (where it is
// kept) left out.
inline std::uint16_t EntrySetChecksum(const std::uint8_t* set, std::size_t bytes) {
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    if (i == entry::kSetChecksum || i == entry::kSetChecksum + 1) continue;
    sum = static_cast<std::uint16_t>(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + set[i]);
  }
  return sum;
}

// The boot region's checksum, one sector at a time from the first; VolumeFlags and PercentInUse
// of sector 0 are left out, so that they change without it.
inline std::uint32_t BootChecksumAdd(std::uint32_t sum, const std::uint8_t* sector, std::size_t bytes, bool first) {
  for (std::size_t i = 0; i < bytes; ++i) {
    if (first && (i == boot::kVolumeFlags || i == boot::kVolumeFlags + 1 || i == boot::kPercentInUse)) continue;
    sum = ((sum & 1) ? 0x80000000u : 0u) + (sum >> 1) + sector[i];
  }
  return sum;
}

}  // namespace vornel::exfat
