// What the NTFS benchmarks share: the images they run on (mkntfs, then every folder and file made
// through libntfs-3g in one mount: the package's tools would take one process per file, the FUSE
// mount minutes for a large volume), mounting one, and a depth pass on a copy (ImageBench.h has
// the rest, dd as the reference among it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "bench/support/ImageBench.h"
#include "platform/ntfs/NtfsVolume.h"

namespace vornel::bench {

struct NtfsImageShape {
  std::uint64_t imageBytes = 0;
  int folders = 0;
  int filesPerFolder = 0;
  // Every n-th file of a folder is fragmented: written in two halves, the second after every other
  // file of its folder got its first, so that the allocator places it after them.
  int fragmentedEvery = 3;
  // Sizes: a plain file 1,500 + (some spread below 4,000) bytes, a fragmented one 9,000 + (below 8,000).
};

// Makes `image` (through a temporary beside it, renamed when whole); false when mkntfs or the
// library failed.
bool MakeNtfsImage(const std::string& image, const NtfsImageShape& shape);

// The image mounted as N: (the process ends with the reason when it cannot be).
std::shared_ptr<ntfs::NtfsVolume> MountNtfsImage(const std::string& path);

// A depth pass on a fresh copy of `image` at `copy`, mounted as N:, with barriers on or off.
using NtfsPassFigures = ImagePassFigures;
NtfsPassFigures TimeNtfsPass(const std::string& image, const std::string& copy, bool barriers, std::uint32_t mapCells);

}  // namespace vornel::bench
