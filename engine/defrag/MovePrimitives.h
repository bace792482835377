// The two ways the engine changes a volume: move a whole file to one place, or move one extent.
//
// Both hand the file system's own move operation one request per extent and keep the engine's
// bitmap copy in step with exactly the requests that succeeded. The record is never changed: its
// extents still describe where the analysis found the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/volume/FileRecord.h"
#include "engine/volume/VolumeContext.h"
#include "engine/volume/VolumeOps.h"

namespace vornel {

// A move request carries a 32-bit cluster count; longer extents go out as several requests.
inline constexpr std::uint64_t kMaxClustersPerMoveRequest = 0xFFFFFFFFull;

// Moves every extent, in file order, so the file occupies the clusters from targetLcn onward.
// 1 only when every extent moved; 0 when the file cannot be opened or any request failed (the
// extents already moved stay moved, and the bitmap copy shows them).
int MoveFileWhole(VolumeOps& ops, VolumeContext& volume, const FileRecord& file, std::uint64_t targetLcn);

// Moves extent extentIndex to targetLcn. 1 on success, 0 otherwise.
int MoveFileExtent(VolumeOps& ops, VolumeContext& volume, const FileRecord& file, std::size_t extentIndex,
                   std::uint64_t targetLcn);

}  // namespace vornel
