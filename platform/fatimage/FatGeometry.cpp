/*
 * Turns a boot sector into a volume's Geometry and refuses volumes whose fields break the FAT
 * rules or claim more sectors than the image holds. ParseBootSector checks the decoded fields in
 * turn and returns at the first failure, with the reason in *why. It then derives the layout from
 * the reserved sectors in order: FAT copies, fixed root folder, data area. The cluster count
 * chooses the FAT type, and the FAT12/16 and FAT32 fields are then checked against that type.
 */
#include "platform/fatimage/FatGeometry.h"

#include "platform/device/TruncatedImage.h"
#include "platform/fatimage/FatLayout.h"

namespace vornel::fat {
namespace {

// The v != 0 test is needed because 0 & (0 - 1) is also 0; for example 8 & 7 = 0 passes, while 6 &
// 5 = 4 fails.
bool IsPowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The label as stored, without its space padding; "NO NAME" is how formatters say "none".
std::string TrimLabel(const char* raw, std::size_t size) {
  std::string label(raw, size);
  while (!label.empty() && (label.back() == ' ' || label.back() == '\0')) label.pop_back();
  if (label == "NO NAME") label.clear();
  return label;
}

}  // namespace

const char* Geometry::TypeName() const {
  switch (type) {
    case FatType::Fat12:
      return "FAT12";
    case FatType::Fat16:
      return "FAT16";
    case FatType::Fat32:
      return "FAT32";
  }
  // Reached only when type holds a value outside the three enumerators.
  return "FAT";
}

std::optional<Geometry> ParseBootSector(const std::uint8_t* sector, std::uint64_t imageBytes, std::string* why) {
  // The reason is written only when why is not null, so callers may pass null.
  auto refuse = [&](const std::string& reason) -> std::optional<Geometry> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (imageBytes < 512) return refuse("the image is smaller than one boot sector");
  const BootSector b = DecodeBootSector(sector);
  if (b.signature != 0xAA55) return refuse("no boot sector signature (0x55AA): not a FAT volume");
  const std::uint32_t bps = b.bytesPerSector;
  if (bps != 512 && bps != 1024 && bps != 2048 && bps != 4096)
    return refuse("bytes per sector is " + std::to_string(bps) + ", not 512, 1024, 2048 or 4096");
  if (!IsPowerOfTwo(b.sectorsPerCluster))
    return refuse("sectors per cluster is " + std::to_string(b.sectorsPerCluster) + ", not a power of two");
  // The product is taken in 64 bits; 512 × 128 = 65536 passes, while 4096 × 32 = 131072 is
  // refused.
  if (static_cast<std::uint64_t>(bps) * b.sectorsPerCluster > 65536) return refuse("clusters larger than 64 KiB");
  if (b.reservedSectors == 0) return refuse("no reserved sectors: the boot sector itself is reserved");
  if (b.fatCount == 0 || b.fatCount > 4) return refuse("FAT count is " + std::to_string(b.fatCount));

  Geometry g;
  g.bytesPerSector = bps;
  g.sectorsPerCluster = b.sectorsPerCluster;
  g.clusterBytes = bps * b.sectorsPerCluster;
  // The 32-bit count is used only when the 16-bit one is 0.
  g.totalSectors = b.totalSectors16 != 0 ? b.totalSectors16 : b.totalSectors32;
  if (g.totalSectors == 0) return refuse("the sector count is 0");
  if (g.totalSectors * bps > imageBytes) return refuse(device::TruncatedImageReason(g.totalSectors * bps, imageBytes));
  // This is the same test DecodeBootSector uses to pick the extended boot record's offset.
  const bool fat32Layout = b.sectorsPerFat16 == 0;
  g.sectorsPerFat = fat32Layout ? b.sectorsPerFat32 : b.sectorsPerFat16;
  if (g.sectorsPerFat == 0) return refuse("the FAT has no sectors");
  g.fatCount = b.fatCount;
  g.fatStartSector = b.reservedSectors;
  g.rootEntryCount = b.rootEntryCount;
  // Rounds up to whole sectors: 512 entries × 32 = 16384 bytes gives 32 sectors of 512, and 10
  // entries (320 bytes) still give 1.
  g.rootDirSectors = static_cast<std::uint32_t>((static_cast<std::uint64_t>(b.rootEntryCount) * 32 + bps - 1) / bps);
  g.rootDirSector = g.fatStartSector + g.fatCount * g.sectorsPerFat;
  g.firstDataSector = g.rootDirSector + g.rootDirSectors;
  if (g.firstDataSector >= g.totalSectors) return refuse("the FATs and root folder leave no room for data");
  // A partial cluster at the end of the volume is not counted.
  const std::uint64_t clusters = (g.totalSectors - g.firstDataSector) / g.sectorsPerCluster;
  if (clusters == 0) return refuse("the volume has no data clusters");
  // The type follows from the count alone: 4084 clusters is FAT12, 4085 is FAT16 and 65525 is
  // FAT32; a boot sector of the other layout is refused below.
  if (clusters < 4085)
    g.type = FatType::Fat12;
  else if (clusters < 65525)
    g.type = FatType::Fat16;
  else
    g.type = FatType::Fat32;
  // The 32-bit cast below relies on this bound.
  if (clusters > 0x0FFFFFF5) return refuse("more clusters than FAT32 can address");
  g.clusterCount = static_cast<std::uint32_t>(clusters);

  if (g.type == FatType::Fat32) {
    if (!fat32Layout) return refuse("FAT32 cluster count but a FAT12/16 boot sector (16-bit FAT size set)");
    if (b.rootEntryCount != 0) return refuse("a FAT32 volume with a fixed root folder");
    // Valid FAT cluster numbers run from 2 to clusterCount + 1.
    if (b.rootCluster < 2 || b.rootCluster >= g.clusterCount + 2u)
      return refuse("the root folder's cluster " + std::to_string(b.rootCluster) + " lies outside the volume");
    g.rootCluster = b.rootCluster;
    // fsInfoSector stays 0 when the field is 0, 0xFFFF or lies outside the reserved sectors.
    if (b.fsInfoSector != 0 && b.fsInfoSector != 0xFFFF && b.fsInfoSector < b.reservedSectors)
      g.fsInfoSector = b.fsInfoSector;
  } else {
    if (fat32Layout) return refuse("a FAT32 boot sector on a volume too small for FAT32");
    if (b.rootEntryCount == 0) return refuse("a FAT12/16 volume without root folder entries");
  }
  const std::uint32_t bits = static_cast<std::uint32_t>(g.type);
  // The enum value is the bits per entry, and 2 is added for entries 0 and 1; FAT12 with 4000
  // clusters needs (4002 × 12 + 7) / 8 = 6003 bytes.
  const std::uint64_t neededFatBytes = ((static_cast<std::uint64_t>(g.clusterCount) + 2) * bits + 7) / 8;
  if (g.sectorsPerFat * bps < neededFatBytes)
    return refuse("the FAT is too small for " + std::to_string(g.clusterCount) + " clusters");
  // The serial is read for signature 0x28 or 0x29, but the label only for 0x29.
  g.serial = b.extendedSignature == 0x29 || b.extendedSignature == 0x28 ? b.volumeSerial : 0;
  if (b.extendedSignature == 0x29) g.label = TrimLabel(b.label, sizeof b.label);
  return g;
}

}  // namespace vornel::fat
