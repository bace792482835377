// Helpers shared by the NTFS move tests: an image opened as a volume at a letter, and free room
// for a move's target.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/DriveTable.h"
#include "platform/ntfs/NtfsVolume.h"

namespace vornel::testing {

// Opens the image as an NTFS volume and mounts it at `letter` ("N:"); a refusal of either is a
// failure of the test, with its reason, and gives null or the volume left unmounted.
inline std::shared_ptr<ntfs::NtfsVolume> MountNtfsImage(const std::string& letter, const std::string& path) {
  std::string why;
  auto volume = ntfs::NtfsVolume::Open(path, &why);
  EXPECT_TRUE(volume) << why;
  if (volume) {
    EXPECT_TRUE(Drives().Mount(letter, volume, &why)) << why;
  }
  return volume;
}

// The first run of `count` clusters free on the volume at or after `from`; -1 when there is none.
inline std::int64_t FirstFreeRun(const ntfs::NtfsVolume& volume, std::int64_t count, std::int64_t from) {
  std::int64_t run = 0;
  for (std::int64_t c = from; c < static_cast<std::int64_t>(volume.TotalClusters()); ++c) {
    run = volume.ClusterInUse(static_cast<std::uint64_t>(c)) ? 0 : run + 1;
    if (run == count) return c - count + 1;
  }
  return -1;
}

}  // namespace vornel::testing
