// The file allocation table, held in memory in its on-disk encoding (12, 16 or 32 bits an entry).
//
// The whole first FAT is read once at mount; lookups then cost nothing. Changes are made in memory
// and written out sector by sector to every copy, first copy first, when the caller says so, so the
// caller decides where the barriers between the writes go.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/device/BlockDevice.h"
#include "platform/fatimage/FatGeometry.h"

namespace vornel::fat {

class FatTable {
 public:
  // What an entry means, whatever the width.
  enum class Kind { Free, Next, End, Bad, Invalid };

  bool Load(device::BlockDevice& device, const Geometry& geometry);

  // Entry of FAT cluster c (0 .. clusterCount + 1), with the FAT32 top four bits removed.
  std::uint32_t Get(std::uint32_t cluster) const;
  // What the value of an entry means; Next values lie within the volume.
  Kind Classify(std::uint32_t value) const;
  std::uint32_t EndMark() const;
  // Changes entry c in memory (FAT32's top four bits are kept) and remembers its sectors.
  void Set(std::uint32_t cluster, std::uint32_t value);
  // True when the entry of c lies across a sector boundary (only on FAT12), so writing it takes
  // two sector writes and a stop between them leaves half an entry.
  bool Straddles(std::uint32_t cluster) const;

  // Writes the sectors changed since the last call to every FAT copy, first copy first, each
  // sector once, and forgets them.
  bool WriteChanges(device::BlockDevice& device);
  void ForgetChanges();
  // Puts back what the changed sectors held when last written (or read), so that changes made
  // ahead of their writes can be made again in the order their writes must reach the disk.
  void RollBack();

  // Another program may change the volume while it is mounted, and a sector written from memory
  // would undo its changes. These compare the first FAT on disk with memory (where every writer
  // writes first) without changing anything.
  // Adds the sectors (numbered within the FAT) that hold cluster c's entry.
  void AddSectorsOf(std::uint32_t cluster, std::vector<std::uint64_t>* sectors) const;
  // True when those sectors on disk hold what memory holds, or, for sectors changed in memory and
  // not yet written, what they held before; sorts `sectors` and drops repeats.
  bool SectorsMatchDisk(const device::BlockDevice& device, std::vector<std::uint64_t>* sectors,
                        std::vector<std::uint8_t>* scratch) const;
  // True when the sectors changed since the last write hold on disk what they held when last
  // written: what the next WriteChanges overwrites is what it was planned against.
  bool ChangesMatchDisk(const device::BlockDevice& device, std::vector<std::uint8_t>* scratch);
  // True when the whole first FAT on disk is what memory holds (sectors changed and not yet
  // written: what they held when last written).
  bool MatchesDisk(const device::BlockDevice& device, std::vector<std::uint8_t>* scratch) const;

  std::uint32_t FreeCount() const { return freeCount_; }
  std::uint32_t ClusterCount() const { return geometry_.clusterCount; }

 private:
  std::uint64_t ByteOffset(std::uint32_t cluster) const;
  // The sector as last written, or null when it is unchanged since.
  const std::uint8_t* WrittenSector(std::uint64_t sector) const;
  void KeepWritten(std::uint64_t sector);

  Geometry geometry_;
  std::vector<std::uint8_t> bytes_;  // the first FAT as on disk, with the changes not yet written

  std::vector<std::uint64_t> dirty_;  // sector numbers within the FAT (may repeat); keeps its capacity
  // The unchanged state of each dirty sector, kept in `written_`: the sectors in order of their
  // first change, and for every sector of the FAT its place there (or kNotKept).
  static constexpr std::size_t kNotKept = ~std::size_t{0};
  std::vector<std::uint64_t> keptSectors_;
  std::vector<std::size_t> keptAt_;
  std::vector<std::uint8_t> written_;
  std::uint32_t writtenFreeCount_ = 0;
  std::uint32_t freeCount_ = 0;
};

}  // namespace vornel::fat
