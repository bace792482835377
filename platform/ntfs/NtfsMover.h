// Moving a range of a file's clusters on an NTFS volume, in an order that keeps the volume sound
// at every write:
//
//   1. the target clusters are marked used in $Bitmap (the library's bitmap call; the bits are
//      read back, and anything but exactly the target is undone and refused),
//   2. the data is copied to them,                                       barrier,
//   3. the file's MFT record is written with the new mapping pairs (one record write), barrier,
//   4. the old clusters are marked free in $Bitmap,                      barrier.
//
// Fault model: a 4,096-byte aligned write reaches the disk whole or not at all (NtfsDevice
// counts writes in these units), so the 1,024-byte MFT record, which never straddles one, is
// never torn; writes separated by a barrier reach the disk in order. A stop at any write then
// leaves every file readable with its old or its new clusters and no cluster owned twice: before
// step 3 the file still maps its old clusters and the target clusters are marked used but owned by
// nothing; after it, the old clusters may still be marked used. Such allocated-but-unowned clusters
// are what chkdsk reports and frees as "free space marked as allocated"; nothing here reclaims
// them, because telling them from clusters a damaged record still owns takes a full check.
//
// Refused before anything is written: folders, compressed or encrypted files, files whose
// attributes span several MFT records or whose new mapping pairs would not fit their record (the
// attribute list would have to change), the volume's metadata files, pagefile.sys, hiberfil.sys
// and swapfile.sys, a range that is not wholly clusters of the file, and a target with any
// cluster in use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fatimage/BlockDevice.h"
#include "platform/ntfs/NtfsTree.h"

struct _ntfs_volume;

namespace vornel::ntfs {

struct MoveResult {
  std::uint32_t error = 0;  // a Windows error code; 0 when moved
  std::string reason;
  bool wrote = false;  // something was written: the volume must be read again after a failure
};

class NtfsMover {
 public:
  NtfsMover(struct _ntfs_volume* volume, fat::BlockDevice& block) : volume_(volume), block_(block) {}

  // Moves `count` clusters of the file from `vcn` on to `lcn` on. *runs becomes the file's new
  // runs on success.
  MoveResult Move(const Node& node, std::int64_t vcn, std::int64_t lcn, std::int64_t count, std::vector<Run>* runs);

  std::uint64_t Barriers() const { return barriers_; }

 private:
  bool Barrier();
  bool TargetFree(std::int64_t lcn, std::int64_t count, bool* free);
  struct _ntfs_volume* volume_;
  fat::BlockDevice& block_;
  std::vector<std::uint8_t> scratch_;
  std::uint64_t barriers_ = 0;
};

}  // namespace vornel::ntfs
