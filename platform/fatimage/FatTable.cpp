/*
 * Holds the first FAT copy in memory in its on-disk encoding, where entries are read and changed
 * and from which changed sectors are written to every copy. Set records each touched sector in
 * dirty_. Through KeepWritten, it also snapshots that sector as it stood before its first change
 * since the last write, together with the free count at that moment. WriteChanges and RollBack
 * both end in ForgetChanges, and RollBack first copies the snapshots back. The disk comparisons
 * use the snapshots for sectors changed but not yet written.
 */
#include "platform/fatimage/FatTable.h"

#include <algorithm>
#include <cstring>

#include "platform/fatimage/FatLayout.h"

namespace vornel::fat {

bool FatTable::Load(device::BlockDevice& device, const Geometry& geometry) {
  geometry_ = geometry;
  // bytes_ holds one copy, and only the first copy is read.
  bytes_.assign(geometry.sectorsPerFat * geometry.bytesPerSector, 0);
  if (!device.Read(geometry.FatOffset(0), bytes_.data(), bytes_.size())) return false;
  keptSectors_.clear();
  written_.clear();
  keptAt_.assign(geometry.sectorsPerFat, kNotKept);
  freeCount_ = 0;
  // Data clusters are numbered 2 to clusterCount + 1, so entries 0 and 1 are never counted as
  // free.
  for (std::uint32_t c = 2; c < geometry.clusterCount + 2u; ++c) {
    if (Get(c) == 0) ++freeCount_;
  }
  ForgetChanges();
  return true;
}

void FatTable::ForgetChanges() {
  dirty_.clear();
  // Only the listed sectors are reset, so the cost follows the number of changed sectors rather
  // than the size of the FAT.
  for (const std::uint64_t sector : keptSectors_) keptAt_[sector] = kNotKept;
  keptSectors_.clear();
  written_.clear();
}

const std::uint8_t* FatTable::WrittenSector(std::uint64_t sector) const {
  return keptAt_[sector] == kNotKept ? nullptr : &written_[keptAt_[sector]];
}

void FatTable::KeepWritten(std::uint64_t sector) {
  // Only the first change since the last write or forget is snapshotted, because later ones would
  // capture bytes that had already changed.
  if (keptAt_[sector] != kNotKept) return;
  // The free count is saved with the first snapshot, so RollBack restores the count that belongs
  // with the restored sectors.
  if (keptSectors_.empty()) writtenFreeCount_ = freeCount_;
  const std::uint32_t bps = geometry_.bytesPerSector;
  keptAt_[sector] = written_.size();
  keptSectors_.push_back(sector);
  written_.insert(written_.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(sector * bps),
                  bytes_.begin() + static_cast<std::ptrdiff_t>((sector + 1) * bps));
}

void FatTable::RollBack() {
  const std::uint32_t bps = geometry_.bytesPerSector;
  for (const std::uint64_t sector : keptSectors_) std::memcpy(&bytes_[sector * bps], &written_[keptAt_[sector]], bps);
  if (!keptSectors_.empty()) freeCount_ = writtenFreeCount_;
  ForgetChanges();
}

std::uint64_t FatTable::ByteOffset(std::uint32_t cluster) const {
  switch (geometry_.type) {
    case FatType::Fat12:
      // Entries take one and a half bytes each, so cluster 5 starts at byte 7.
      return cluster + cluster / 2;
    case FatType::Fat16:
      return static_cast<std::uint64_t>(cluster) * 2;
    case FatType::Fat32:
      return static_cast<std::uint64_t>(cluster) * 4;
  }
  return 0;
}

std::uint32_t FatTable::Get(std::uint32_t cluster) const {
  const std::uint64_t at = ByteOffset(cluster);
  switch (geometry_.type) {
    case FatType::Fat12: {
      const std::uint32_t pair = bytes_[at] | (bytes_[at + 1] << 8);
      // An even cluster uses the low 12 bits of the pair and an odd cluster the high 12. Cluster
      // 3, for example, reads bytes 4 and 5 and shifts right by 4.
      return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
    }
    case FatType::Fat16:
      return Load16(&bytes_[at]);
    case FatType::Fat32:
      return Load32(&bytes_[at]) & 0x0FFFFFFF;
  }
  return 0;
}

FatTable::Kind FatTable::Classify(std::uint32_t value) const {
  if (value == 0) return Kind::Free;
  const std::uint32_t bad = geometry_.type == FatType::Fat12   ? 0xFF7
                            : geometry_.type == FatType::Fat16 ? 0xFFF7
                                                               : 0x0FFFFFF7;
  if (value == bad) return Kind::Bad;
  if (value > bad) return Kind::End;
  // The value 1, or a number between clusterCount + 1 and the bad mark, is Invalid. With 1000
  // clusters on FAT16, 1002 is Invalid.
  if (value >= 2 && value < geometry_.clusterCount + 2u) return Kind::Next;
  return Kind::Invalid;
}

std::uint32_t FatTable::EndMark() const {
  return geometry_.type == FatType::Fat12 ? 0xFFF : geometry_.type == FatType::Fat16 ? 0xFFFF : 0x0FFFFFFF;
}

void FatTable::Set(std::uint32_t cluster, std::uint32_t value) {
  {
    const std::uint64_t at = ByteOffset(cluster);
    // FAT12 and FAT16 entries touch two bytes and FAT32 entries four. Both end sectors are
    // snapshotted before any byte changes.
    const std::uint64_t width = geometry_.type == FatType::Fat32 ? 4 : 2;
    KeepWritten(at / geometry_.bytesPerSector);
    KeepWritten((at + width - 1) / geometry_.bytesPerSector);
  }
  // The free count moves only on transitions to or from zero.
  const std::uint32_t old = Get(cluster);
  if (old == 0 && value != 0) --freeCount_;
  if (old != 0 && value == 0) ++freeCount_;
  const std::uint64_t at = ByteOffset(cluster);
  std::uint64_t last = at;
  switch (geometry_.type) {
    case FatType::Fat12: {
      std::uint32_t pair = bytes_[at] | (bytes_[at + 1] << 8);
      // The nibble that belongs to the neighbouring cluster is kept.
      pair = (cluster & 1) ? (pair & 0x000F) | ((value & 0xFFF) << 4) : (pair & 0xF000) | (value & 0xFFF);
      bytes_[at] = static_cast<std::uint8_t>(pair);
      bytes_[at + 1] = static_cast<std::uint8_t>(pair >> 8);
      last = at + 1;
      break;
    }
    case FatType::Fat16:
      Store16(&bytes_[at], static_cast<std::uint16_t>(value));
      last = at + 1;
      break;
    case FatType::Fat32:
      Store32(&bytes_[at], (Load32(&bytes_[at]) & 0xF0000000) | (value & 0x0FFFFFFF));
      last = at + 3;
      break;
  }
  dirty_.push_back(at / geometry_.bytesPerSector);
  // An entry that crosses a sector boundary marks both sectors dirty.
  if (last / geometry_.bytesPerSector != dirty_.back()) dirty_.push_back(last / geometry_.bytesPerSector);
}

bool FatTable::Straddles(std::uint32_t cluster) const {
  if (geometry_.type != FatType::Fat12) return false;
  // An entry that starts on a sector's last byte crosses the boundary. With 512-byte sectors,
  // cluster 341 starts at 341 + 170 = 511.
  return ByteOffset(cluster) % geometry_.bytesPerSector == geometry_.bytesPerSector - 1;
}

bool FatTable::WriteChanges(device::BlockDevice& device) {
  const std::uint32_t bps = geometry_.bytesPerSector;
  // Sorting and dropping repeats let runs be merged and send each sector once per copy. For
  // example, {5, 3, 4, 3, 9} becomes one write of sectors 3 to 5 and one of sector 9.
  std::sort(dirty_.begin(), dirty_.end());
  dirty_.erase(std::unique(dirty_.begin(), dirty_.end()), dirty_.end());
  bool ok = true;
  // Copies are written in order, and the loop stops at the first failed write. The change list is
  // forgotten in either case.
  for (std::uint32_t copy = 0; ok && copy < geometry_.fatCount; ++copy) {
    // Consecutive dirty sectors go out in one call; the device still counts them one by one.
    for (auto it = dirty_.begin(); ok && it != dirty_.end();) {
      const std::uint64_t first = *it;
      std::uint64_t end = first + 1;
      for (++it; it != dirty_.end() && *it == end; ++it) ++end;
      ok = device.Write(geometry_.FatOffset(copy) + first * bps, &bytes_[first * bps], (end - first) * bps);
    }
  }
  ForgetChanges();
  return ok;
}

void FatTable::AddSectorsOf(std::uint32_t cluster, std::vector<std::uint64_t>* sectors) const {
  const std::uint64_t at = ByteOffset(cluster);
  const std::uint64_t width = geometry_.type == FatType::Fat32 ? 4 : 2;  // FAT12: the two bytes of the pair
  sectors->push_back(at / geometry_.bytesPerSector);
  if ((at + width - 1) / geometry_.bytesPerSector != sectors->back())
    sectors->push_back((at + width - 1) / geometry_.bytesPerSector);
}

bool FatTable::SectorsMatchDisk(const device::BlockDevice& device, std::vector<std::uint64_t>* sectors,
                                std::vector<std::uint8_t>* scratch) const {
  const std::uint32_t bps = geometry_.bytesPerSector;
  std::sort(sectors->begin(), sectors->end());
  // The caller's vector is sorted in place so that consecutive sectors can be read in one run.
  sectors->erase(std::unique(sectors->begin(), sectors->end()), sectors->end());
  // Consecutive sectors are read in one call.
  for (auto it = sectors->begin(); it != sectors->end();) {
    const std::uint64_t first = *it;
    std::uint64_t end = first + 1;
    for (++it; it != sectors->end() && *it == end; ++it) ++end;
    const std::uint64_t bytes = (end - first) * bps;
    scratch->resize(bytes);
    if (!device.Read(geometry_.FatOffset(0) + first * bps, scratch->data(), bytes)) return false;
    for (std::uint64_t s = first; s < end; ++s) {
      const std::uint8_t* expected = WrittenSector(s);
      // Sectors unchanged since the last write are compared with memory.
      if (expected == nullptr) expected = &bytes_[s * bps];
      if (std::memcmp(scratch->data() + (s - first) * bps, expected, bps) != 0) return false;
    }
  }
  return true;
}

bool FatTable::MatchesDisk(const device::BlockDevice& device, std::vector<std::uint8_t>* scratch) const {
  scratch->resize(bytes_.size());
  if (!device.Read(geometry_.FatOffset(0), scratch->data(), scratch->size())) return false;
  // With no snapshots, disk and memory must match byte for byte.
  if (keptSectors_.empty()) return std::memcmp(scratch->data(), bytes_.data(), bytes_.size()) == 0;
  // Sectors changed for pending moves are compared as last written.
  const std::uint32_t bps = geometry_.bytesPerSector;
  for (std::uint64_t s = 0; s < geometry_.sectorsPerFat; ++s) {
    const std::uint8_t* expected = WrittenSector(s);
    if (expected == nullptr) expected = &bytes_[s * bps];
    if (std::memcmp(scratch->data() + s * bps, expected, bps) != 0) return false;
  }
  return true;
}

bool FatTable::ChangesMatchDisk(const device::BlockDevice& device, std::vector<std::uint8_t>* scratch) {
  // Passing dirty_ makes each changed sector compare against its snapshot.
  return SectorsMatchDisk(device, &dirty_, scratch);  // sorts them and drops repeats, as WriteChanges does
}

}  // namespace vornel::fat
