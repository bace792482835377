// An NTFS volume in an image file or on an unmounted block device, answering the volume
// operations the engine uses, read and changed through libntfs-3g.
//
// Mounting probes read-only first: a volume Windows left hibernated (or with Fast Startup), one
// whose journal still holds changes, one marked dirty, a read-only device or an NTFS version the
// library cannot write is mounted for analysis only, with the reason, and nothing is written to
// it. So is a volume with a damaged file (a run past its end), which is reported unreadable, one
// whose records disagree about who owns a cluster (NtfsRecordCheck.h; checked again whenever
// records or bitmap are read anew), and an image file shorter than its volume.
// Only a volume that passed is mounted for writing. Every open of the volume itself ("\\.\X:",
// at the start of an analysis and of each stage of a pass) compares $MFT and $Bitmap with the disk;
// when another program changed either, the volume is mounted again in the library and its folders
// are read again. (Every change of a name, a folder or a file's clusters changes an MFT record.)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/ImageVolumeHandles.h"
#include "platform/device/BlockDevice.h"
#include "platform/device/posix/WriteWatch.h"
#include "platform/ntfs/NtfsDevice.h"
#include "platform/ntfs/NtfsMover.h"
#include "platform/ntfs/NtfsTree.h"

namespace vornel::ntfs {

class NtfsVolume final : public ImageVolumeHandles<NtfsVolume, NtfsTree> {
 public:
  // Mounts an image file or block device; nothing (and *why) when it is not an NTFS volume the
  // library can read.
  static std::shared_ptr<NtfsVolume> Open(const std::string& path, std::string* why);
  // Mounts caller-owned bytes (fuzzing and unit tests); the bytes must outlive the volume.
  static std::shared_ptr<NtfsVolume> OpenMemory(std::vector<std::uint8_t>* bytes, std::string* why);
  ~NtfsVolume() override;

  // MountedVolume
  VolumeInformation Information() const override;
  bool Flush() override;
  std::string WriteRefusal() const override;

  // For tests and benchmarks.
  const NtfsTree& Tree() const { return tree_; }
  device::BlockDevice& Device() { return *block_; }
  const device::BlockDevice& Device() const { return *block_; }
  std::uint64_t ClusterBytes() const { return clusterBytes_; }
  std::uint64_t TotalClusters() const { return totalClusters_; }
  std::uint64_t FreeClusters() const;
  bool ClusterInUse(std::uint64_t lcn) const { return (bitmap_[lcn / 8] >> (lcn % 8)) & 1; }
  NodeId Lookup(const std::string& path) const;
  bool MountedForWriting() const { return writable_; }
  std::uint64_t MoveRequests() const { return moveRequests_; }
  std::uint64_t MovedClusters() const { return movedClusters_; }

 private:
  friend class ImageVolumeHandles<NtfsVolume, NtfsTree>;
  NtfsVolume() = default;
  static std::shared_ptr<NtfsVolume> Mount(std::unique_ptr<device::BlockDevice> block, const std::string& name,
                                           std::string* why);
  // Mounts in the library (for writing when `writable`) and reads folders and bitmap; the folders
  // as last read are kept when $MFT and $Bitmap hold what they were read from (`treeReadFrom`, the
  // digests of its records).
  bool MountLibrary(bool writable, std::string* why, MftDigests* treeReadFrom = nullptr);
  void UnmountLibrary();
  // Why the mounted (read-only) volume must not be written; empty when it may be.
  std::string ProbeForWriting() const;
  // Why the files and records as last read make the volume unfit for writing; empty when they
  // are sound.
  std::string DamageRefusal() const;
  bool ReadBitmap(std::string* why);
  // Whether $MFT on the disk still holds the records the folders were read from.
  bool MftUnchanged();
  // Whether $MFT on the disk holds records of exactly these digests: known without reading it when
  // the image file holds what it held when they were last found or read there (mftWatch_).
  bool MftOnDiskIs(const MftDigests& digests);
  // Makes the pending moves durable; on a failure notes it and reads the volume again. 0, or the
  // Windows error code of the failure.
  std::uint32_t CommitMoves();
  // Commits, then reads everything again when the disk no longer holds what was read; false when
  // the disk no longer holds a readable volume.
  bool Refresh();
  // Mounts again and reads everything again; false when the disk no longer holds a readable volume.
  bool ReadAgain();

  // What ImageVolumeHandles asks of the volume.
  NodeId Resolve(const std::string& path, bool* parentFound) const { return tree_.FindPath(path, parentFound); }
  void CloseVolume() { CommitMoves(); }
  // Whether the file's base record, or a record holding a piece of its $DATA, has moves pending.
  bool MovePending(NodeId node) const;
  bool Unreadable() const { return unreadable_; }
  static FindData ListingEntry(const Node& node);
  ClusterSpace Space() const { return ClusterSpace{sectorBytes_, clusterBytes_, totalClusters_, FreeClusters()}; }
  std::uint32_t SectorBytes() const { return sectorBytes_; }

  // The answers DispatchControl routes requests to.
  template <class Backend, class FileId>
  friend bool vornel::DispatchControl(Backend&, std::uint32_t, bool, FileId, const ControlBuffers&);
  bool VolumeBitmap(const ControlBuffers& buffers);
  bool RetrievalPointers(NodeId node, const ControlBuffers& buffers);
  bool MoveFile(const ControlBuffers& buffers);
  std::unique_ptr<device::BlockDevice> block_;
  std::unique_ptr<NtfsDevice> device_;
  struct _ntfs_volume* volume_ = nullptr;
  bool writable_ = false;
  std::string writeRefusal_;
  // The first disagreement among the records and $Bitmap as last read (NtfsRecordCheck.h); empty
  // when they agree.
  std::string recordsDisagreement_;
  bool unreadable_ = false;
  std::string unreadableWhy_;
  NtfsTree tree_;
  std::vector<std::uint8_t> bitmap_;  // $Bitmap as last read and changed by moves, one bit a cluster
  MftDigests digests_;                // $MFT's records as the folders were read from them and moves changed them
  device::WriteWatch mftWatch_;       // since when the image file is known to hold digests_
  std::unique_ptr<NtfsMover> mover_;  // while mounted in the library
  std::uint64_t clusterBytes_ = 0;
  std::uint64_t totalClusters_ = 0;
  std::uint32_t sectorBytes_ = 512;
  std::string label_;
  std::uint32_t serial_ = 0;
  std::uint64_t moveRequests_ = 0;
  std::uint64_t movedClusters_ = 0;
};

}  // namespace vornel::ntfs
