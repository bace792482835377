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
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/fatimage/BlockDevice.h"
#include "platform/fatimage/FatGeometry.h"
#include "platform/fatimage/FatTable.h"
#include "platform/fatimage/FatTree.h"

namespace vornel::fat {

class ChainMover {
 public:
  ChainMover(BlockDevice& device, const Geometry& geometry, FatTable& table, FatTree& tree)
      : device_(device), geometry_(geometry), table_(table), tree_(tree) {}

  // Moves `count` clusters of `node` starting at file cluster `vcn` to data clusters `lcn`..
  // (numbered from the first data cluster). beforeFirstWrite runs once before anything changes.
  // Returns 0 on success or a Windows error code; a refused move writes nothing.
  std::uint32_t Move(NodeId node, std::uint64_t vcn, std::uint64_t lcn, std::uint64_t count,
                     const std::function<bool()>& beforeFirstWrite);

 private:
  bool CopyData(const std::vector<std::uint32_t>& from, std::uint32_t to);
  bool WriteFatChanges();
  bool WriteFirstCluster(Node& node, std::uint32_t cluster);
  std::uint32_t Resync(NodeId node);

  BlockDevice& device_;
  const Geometry& geometry_;
  FatTable& table_;
  FatTree& tree_;
  // Kept between moves so that a move allocates nothing once they have grown.
  std::vector<std::uint8_t> buffer_;
  std::vector<std::uint32_t> chain_;
  std::vector<std::uint32_t> range_;
  // Directory sectors as last written: this volume is their only writer while mounted, so a
  // first-cluster switch needs no read.
  std::unordered_map<std::uint64_t, std::vector<std::uint8_t>> directorySectors_;
};

}  // namespace vornel::fat
