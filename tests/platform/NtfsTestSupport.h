// Helpers shared by the NTFS move tests: an image opened as a volume at a letter, free room for a
// move's target, and a batch of moves cut at its writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/DriveTable.h"
#include "platform/ntfs/NtfsVolume.h"
#include "tests/support/WriteCuts.h"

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

// A test's batch of moves, made again for each cut: the image is given back its bytes from before
// the batch, mounted at the letter, given the faults, and `moves` runs with the volume mounted (it
// sees the faults, so that it can check what is reported under them); the volume is unmounted after.
struct CutBatch {
  std::string image;     // the image's path
  std::string original;  // its bytes before the batch
  std::string letter;    // "N:"
  std::function<void(ntfs::NtfsVolume& volume, const device::WriteFaults& faults)> moves;
};

// Whether the batch runs without faults: the run that counts its writes, where every move must be made.
inline bool Faultless(const device::WriteFaults& faults) {
  return faults.failAt == device::WriteFaults::kNever && faults.stopAfter == device::WriteFaults::kNever;
}

// The batch made once with `faults`: the block writes it made (0 when the image did not mount).
inline std::uint64_t RunCutBatch(const CutBatch& batch, const device::WriteFaults& faults) {
  std::ofstream(batch.image, std::ios::binary | std::ios::trunc) << batch.original;
  const auto volume = MountNtfsImage(batch.letter, batch.image);
  if (!volume) return 0;
  volume->Device().SetFaults(faults);
  batch.moves(*volume, faults);
  const std::uint64_t writes = volume->Device().SectorWrites();
  Drives().UnmountAll();
  return writes;
}

// For each of `cuts` (block writes of the batch's `total`), a power cut after that write and a
// failed write at it (a cut at 0 stops the batch before its first write; no write fails there):
// the batch made again, then the library must mount the volume again with its records agreeing
// (no refusal to write), and `intact(where)` checks what the test keeps, `where` naming the cut.
inline void CutAtEachWrite(const CutBatch& batch, std::uint64_t total, const std::vector<std::uint64_t>& cuts,
                           const std::function<void(const std::string& where)>& intact) {
  for (const std::uint64_t n : cuts) {
    for (const bool powerCut : {true, false}) {
      if (!powerCut && n == 0) continue;
      const std::string where = std::string(powerCut ? "power cut after " : "failed write ") + std::to_string(n) +
                                " of " + std::to_string(total) + ": ";
      device::WriteFaults faults;
      (powerCut ? faults.stopAfter : faults.failAt) = n;
      RunCutBatch(batch, faults);
      {
        std::string why;
        const auto again = ntfs::NtfsVolume::Open(batch.image, &why);
        EXPECT_TRUE(again) << where << why;
        if (again) {
          EXPECT_EQ(again->WriteRefusal(), "") << where;
        }
      }
      intact(where);
    }
  }
}

// Files of long names written into the folders below `root` (a FUSE mount's) a name in each
// folder in turn, `names` rounds, so that each folder's index allocation grows in pieces between
// the others': fragmented folders. `eachRound` (when given) runs after each round's names.
inline void FillFoldersInTurns(const std::string& root, const std::vector<std::string>& folders, int names,
                               const std::function<void(int round)>& eachRound = {}) {
  for (int i = 0; i < names; ++i) {
    for (const std::string& name : folders) {
      const std::string entry = "entry " + std::to_string(i) + " of a folder whose names are long enough " +
                                "to fill an index block with a dozen of them.txt";
      std::ofstream(root + "/" + name + "/" + entry) << name << i;
    }
    if (eachRound) eachRound(i);
  }
}

}  // namespace vornel::testing
