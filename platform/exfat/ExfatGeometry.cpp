/*
 * Reads an exFAT image's boot region and turns it into a Geometry of byte offsets and sizes.
 * ReadBootRegion reads sector 0 and passes it to CheckFields, which checks the fields' ranges and
 * fills the Geometry. Only then, once the sector size is known, is the checksum over sectors 0 to
 * 10 compared with sector 11. Each refusal returns nothing and puts its reason in *why.
 */
#include "platform/exfat/ExfatGeometry.h"

#include <cstring>

#include "platform/device/TruncatedImage.h"
#include "platform/exfat/ExfatLayout.h"

namespace vornel::exfat {
namespace {
// Always returns false, so a caller can return its result directly; *why is set only when a string
// was supplied.
bool Refuse(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return false;
}

// Fills *g as it checks, so a refused call may leave g partly set. Each check bounds a value
// before later arithmetic uses it.
bool CheckFields(const std::uint8_t* s, std::uint64_t imageBytes, Geometry* g, std::string* why) {
  if (std::memcmp(s + 3, "EXFAT   ", 8) != 0) return Refuse(why, "the boot sector does not name exFAT");
  if (s[510] != 0x55 || s[511] != 0xAA) return Refuse(why, "the boot sector has no signature");
  for (std::size_t i = 11; i < 64; ++i) {
    if (s[i] != 0) return Refuse(why, "the boot sector's legacy parameter block is not zero");
  }
  const unsigned sectorShift = s[boot::kBytesPerSectorShift];
  const unsigned clusterShift = s[boot::kSectorsPerClusterShift];
  if (sectorShift < 9 || sectorShift > 12) return Refuse(why, "the sector size is not 512 to 4,096 bytes");
  // 1 << 25 is 32 MiB, which keeps clusterBytes within 32 bits; for example, 512-byte sectors
  // (shift 9) allow a cluster shift of up to 16.
  if (sectorShift + clusterShift > 25) return Refuse(why, "the cluster size is over 32 MiB");
  if (s[boot::kRevision + 1] != 1) return Refuse(why, "the file system revision is not 1.x");
  g->bytesPerSector = 1u << sectorShift;
  g->sectorsPerCluster = 1u << clusterShift;
  g->clusterBytes = 1u << (sectorShift + clusterShift);
  const std::uint64_t volumeSectors = Load64(s + boot::kVolumeLength);
  const std::uint64_t fatSector = Load32(s + boot::kFatOffset);
  const std::uint64_t fatSectors = Load32(s + boot::kFatLength);
  const std::uint64_t heapSector = Load32(s + boot::kClusterHeapOffset);
  g->clusterCount = Load32(s + boot::kClusterCount);
  g->rootCluster = Load32(s + boot::kRootCluster);
  g->serial = Load32(s + boot::kSerial);
  g->volumeFlags = Load16(s + boot::kVolumeFlags);
  g->fatCount = s[boot::kNumberOfFats];
  if (g->fatCount != 1 && g->fatCount != 2) return Refuse(why, "the number of FATs is not 1 or 2");
  if (volumeSectors > (1ull << 52) || volumeSectors < 24) return Refuse(why, "the volume length is out of range");
  // The 24 sectors are the main and backup boot regions, 12 each. With two FATs, both must end by
  // the heap: for example, a FAT at sector 2048 that is 100 sectors long needs heapSector of at
  // least 2248.
  if (fatSector < 24 || fatSectors == 0 || fatSector + fatSectors * g->fatCount > heapSector)
    return Refuse(why, "the FAT does not lie between the boot region and the cluster heap");
  if (g->clusterCount == 0 || g->clusterCount > 0xFFFFFFF5u ||
      heapSector + (static_cast<std::uint64_t>(g->clusterCount) << clusterShift) > volumeSectors)
    return Refuse(why, "the cluster heap does not fit in the volume");
  // Clusters are numbered from 2, so the FAT holds clusterCount + 2 entries of 4 bytes each. For
  // example, 1000 clusters need 4008 bytes, which is 8 sectors of 512 bytes.
  if ((static_cast<std::uint64_t>(g->clusterCount) + 2) * 4 > fatSectors << sectorShift)
    return Refuse(why, "the FAT is too short for the cluster count");
  if (!g->IsCluster(g->rootCluster)) return Refuse(why, "the root folder's cluster is outside the heap");
  // The active FAT is the second only on volumes with two.
  const bool second = g->fatCount == 2 && (g->volumeFlags & boot::kActiveFatBit);
  g->fatOffset = (fatSector + (second ? fatSectors : 0)) << sectorShift;
  // Only the entries that clusters use, not the whole FAT length.
  g->fatBytes = (static_cast<std::uint64_t>(g->clusterCount) + 2) * 4;
  g->heapOffset = heapSector << sectorShift;
  g->volumeBytes = volumeSectors << sectorShift;
  if (imageBytes < g->volumeBytes) return Refuse(why, device::TruncatedImageReason(g->volumeBytes, imageBytes));
  return true;
}
}  // namespace

std::optional<Geometry> ReadBootRegion(const device::BlockDevice& device, std::vector<std::uint8_t>* bootSector,
                                       std::string* why) {
  std::vector<std::uint8_t>& s = *bootSector;
  // The sector size is unknown until byte 108 is read, so 512 bytes are read first.
  s.assign(512, 0);
  if (device.Size() < 512 || !device.Read(0, s.data(), 512)) {
    Refuse(why, "the image is smaller than one boot sector");
    return std::nullopt;
  }
  const unsigned shift = s[boot::kBytesPerSectorShift];
  // An out-of-range shift leaves 512 bytes, so CheckFields refuses the sector with its own reason.
  if (shift >= 9 && shift <= 12) s.resize(std::size_t{1} << shift);
  if (s.size() > 512 && !device.Read(0, s.data(), s.size())) {
    Refuse(why, "the image is smaller than one boot sector");
    return std::nullopt;
  }
  Geometry g;
  if (!CheckFields(s.data(), device.Size(), &g, why)) return std::nullopt;
  // The checksum of sectors 0 to 10, repeated over sector 11.
  std::vector<std::uint8_t> sector(g.bytesPerSector);
  // Only sector 0 skips the volume flags and the percent-in-use byte, so those can change without
  // changing the sum.
  std::uint32_t sum = BootChecksumAdd(0, s.data(), s.size(), true);
  for (unsigned i = 1; i < boot::kChecksummedSectors; ++i) {
    if (!device.Read(static_cast<std::uint64_t>(i) * g.bytesPerSector, sector.data(), sector.size())) {
      Refuse(why, "the boot region cannot be read");
      return std::nullopt;
    }
    sum = BootChecksumAdd(sum, sector.data(), sector.size(), false);
  }
  if (!device.Read(static_cast<std::uint64_t>(boot::kChecksummedSectors) * g.bytesPerSector, sector.data(),
                   sector.size())) {
    Refuse(why, "the boot region cannot be read");
    return std::nullopt;
  }
  // Sector 11 must hold the sum in every 4-byte slot; a 512-byte sector holds it 128 times.
  for (std::size_t i = 0; i < sector.size(); i += 4) {
    if (Load32(sector.data() + i) != sum) {
      Refuse(why, "the boot region's checksum does not match");
      return std::nullopt;
    }
  }
  return g;
}

}  // namespace vornel::exfat
