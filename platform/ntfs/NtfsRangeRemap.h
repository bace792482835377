// A range of a file's VCNs given new clusters, as a move makes it.
//
// The range's stored clusters go to the target one after the other, in VCN order; what has no
// clusters (a sparse run, or the rest of a compression unit stored in fewer clusters than it
// holds) keeps none, so the target is as long as the range's stored clusters, not as the range.
// A compressed file's unit is decompressed from its stored clusters as one piece wherever they
// lie, but Windows keeps them together: a range may not begin or end inside a unit's stored
// clusters where they lie together, so that no move parts them (where they already lie apart,
// a move of either part keeps them no more apart than they were).
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "platform/ntfs/NtfsTree.h"

namespace vornel::ntfs {

// Clusters on the disk, as (first cluster, count).
using ClusterSpan = std::pair<std::int64_t, std::int64_t>;

enum class RangeFault : std::uint8_t {
  kNone,
  kOutside,     // some of the range lies outside the file's runs
  kNoClusters,  // the range has no stored clusters
  kSplitsUnit,  // the range begins or ends inside a compression unit's stored clusters
};

struct RangeRemap {
  RangeFault fault = RangeFault::kNone;
  std::vector<Run> runs;               // the file's runs after the move, coalesced as CoalescedRuns gives them
  std::vector<ClusterSpan> oldPieces;  // the range's stored clusters, in VCN order
  std::int64_t clusters = 0;           // how many there are: the target's length
};

// `runs` are the file's runs as CoalescedRuns gives them (a sparse run's LCN is -1);
// `unitClusters` is the compression unit's length in clusters, 1 for data not compressed.
RangeRemap RemapRange(std::span<const Run> runs, std::int64_t vcn, std::int64_t count, std::int64_t lcn,
                      std::int64_t unitClusters);

}  // namespace vornel::ntfs
