// Moves a range of a file's clusters to free clusters so that a stop at any write keeps every
// file's data:
//   1. copy the data to the new clusters, barrier;
//   2. link the new clusters into a chain (first FAT, then the other copies), barrier;
//   3. switch the one entry that points into the range (the previous cluster's FAT entry, or the
//      directory entry's first cluster) to the new chain, barrier;
//   4. free the old clusters, barrier.
// Until step 3 the file still reads its old clusters; after it, the new ones, which already hold
// the data. A stop leaves at worst clusters marked used that nothing references, or FAT copies
// behind the first, both of which a file-system check repairs without loss.
//
// Another program may change the volume while it is mounted (mcopy, mdel, another system), and
// this volume's copy of the FAT and folders is then out of date. Before each step that writes,
// the mover reads the sectors it relies on and will change (the file's folder entry, the FAT
// sectors of the source range, of the entry it switches and of every target cluster) and goes on
// only when they hold what its copy holds; otherwise the move stops with kErrorVolumeChanged. A
// sector is therefore never written from an outdated copy. An NTFS image backend, when there is
// one, needs the same check in its move, over the MFT record and the bitmap and run-list
// sectors it writes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/fatimage/BlockDevice.h"
#include "platform/fatimage/FatGeometry.h"
#include "platform/fatimage/FatTable.h"
#include "platform/fatimage/FatTree.h"

namespace vornel::fat {

// ERROR_MEDIA_CHANGED: what the volume holds is no longer what was read.
inline constexpr std::uint32_t kErrorVolumeChanged = 1110;

struct MoveOutcome {
  std::uint32_t error = 0;  // 0 done, or a Windows error code
  std::string reason;       // why it was refused, for the user
  bool partial = false;     // stopped after a write: some clusters may be left marked used
};

class ChainMover {
 public:
  ChainMover(BlockDevice& device, const Geometry& geometry, FatTable& table, FatTree& tree)
      : device_(device), geometry_(geometry), table_(table), tree_(tree) {}

  // Moves `count` clusters of `node` starting at file cluster `vcn` to data clusters `lcn`..
  // (numbered from the first data cluster). beforeFirstWrite runs once before anything changes.
  // A move refused before its first write writes nothing.
  MoveOutcome Move(NodeId node, std::uint64_t vcn, std::uint64_t lcn, std::uint64_t count,
                   const std::function<bool()>& beforeFirstWrite);

 private:
  bool CopyData(const std::vector<std::uint32_t>& from, std::uint32_t to);
  bool WriteFatChanges();
  // Reads the entry's sector, and switches the first cluster only when the entry is as read.
  enum class Switch { Done, Changed, Failed };
  Switch WriteFirstCluster(NodeId id, std::uint32_t cluster);
  // True when the file's folder entry and the FAT sectors of `range`, of the entry before it and
  // of the targets hold on disk what this volume's copy holds; else *reason says which do not.
  bool OnDiskAsRead(NodeId id, std::uint32_t before, std::uint32_t target, std::uint32_t n, std::string* reason);
  MoveOutcome Resync(NodeId node);

  BlockDevice& device_;
  const Geometry& geometry_;
  FatTable& table_;
  FatTree& tree_;
  // Kept between moves so that a move allocates nothing once they have grown.
  std::vector<std::uint8_t> buffer_;
  std::vector<std::uint32_t> chain_;
  std::vector<std::uint32_t> range_;
  std::vector<std::uint8_t> sector_;
  std::vector<std::uint64_t> fatSectors_;
};

}  // namespace vornel::fat
