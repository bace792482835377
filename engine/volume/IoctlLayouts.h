// Byte layouts of the device-control buffers, declared here from their documented layouts.
// All fields are little-endian; sizes are checked below because backends and the engine exchange
// them as raw bytes through VolumeOps::DeviceIoControl.
#pragma once

#include <cstdint>

#include "engine/volume/VolumeOps.h"

namespace vornel {

struct DiskGeometry {      // DISK_GEOMETRY, 24 bytes
  std::int64_t cylinders;  // LARGE_INTEGER Cylinders
  std::int32_t mediaType;  // MEDIA_TYPE (12 = fixed disk, 11 = removable)
  std::uint32_t tracksPerCylinder;
  std::uint32_t sectorsPerTrack;
  std::uint32_t bytesPerSector;
};
static_assert(sizeof(DiskGeometry) == 24);

struct StartingLcnInput {  // STARTING_LCN_INPUT_BUFFER, 8 bytes
  std::int64_t startingLcn;
};
static_assert(sizeof(StartingLcnInput) == 8);

struct VolumeBitmapHeader {  // VOLUME_BITMAP_BUFFER without its trailing byte array
  std::int64_t startingLcn;  // first cluster the bits describe (rounded down to a byte)
  std::int64_t bitmapSize;   // clusters from startingLcn to the end of the volume
  // followed by the bitmap bytes, cluster c = bit (c % 8) of byte c / 8, 1 = in use
};
static_assert(sizeof(VolumeBitmapHeader) == 16);

struct StartingVcnInput {  // STARTING_VCN_INPUT_BUFFER, 8 bytes
  std::int64_t startingVcn;
};
static_assert(sizeof(StartingVcnInput) == 8);

struct RetrievalPointersHeader {  // RETRIEVAL_POINTERS_BUFFER without its trailing extents
  std::uint32_t extentCount;      // extents in this buffer (fewer than the file has on 234)
  std::uint32_t padding;
  std::int64_t startingVcn;  // VCN of the first extent returned
  // followed by extentCount RetrievalExtent entries
};
static_assert(sizeof(RetrievalPointersHeader) == 16);

struct RetrievalExtent {  // one Extents[] entry, 16 bytes
  std::int64_t nextVcn;   // VCN just past this extent
  std::int64_t lcn;       // first cluster, or -1 for a run without clusters
};
static_assert(sizeof(RetrievalExtent) == 16);

inline constexpr std::int64_t kNoLcn = -1;

struct MoveFileData {          // MOVE_FILE_DATA, 32 bytes on 32- and 64-bit builds
  Handle fileHandle;           // the file, opened by the same VolumeOps
  std::int64_t startingVcn;    // first file-relative cluster to move
  std::int64_t startingLcn;    // where its first cluster goes
  std::uint32_t clusterCount;  // clusters to move
  std::uint32_t padding;
};
static_assert(sizeof(MoveFileData) == 32);

}  // namespace vornel
