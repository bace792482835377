// A FAT12/16/32 file system in an image file or on an unmounted block device, answering the
// volume operations the engine uses, changed in place.
//
// The boot sector, the first FAT and every folder are read at mount (a malformed volume is
// refused then, before anything is written). Other programs may change the image while it is
// mounted, so every open of the volume itself ("\\.\X:", which the engine does at the start of
// an analysis, of each stage of a pass and of a whole-volume pass) compares them with the disk,
// unless the image's watch vouches that nothing wrote it since they were last compared, and
// reads them again when anything differs. Each move checks the sectors it relies on before its
// copy, and a batch compares what it writes with the disk just before writing it (ChainMover). Paths arrive with their
// drive letter ("E:\dir\f"); the letter itself is the drive table's business, this volume looks only at what follows
// it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/ImageVolumeHandles.h"
#include "platform/backend/LastFileMemo.h"
#include "platform/device/BlockDevice.h"
#include "platform/device/ImageWatch.h"
#include "platform/fatimage/ChainMover.h"
#include "platform/fatimage/FatGeometry.h"
#include "platform/fatimage/FatTable.h"
#include "platform/fatimage/FatTree.h"

namespace vornel::fat {

class FatVolume final : public ImageVolumeHandles<FatVolume, FatTree> {
 public:
  // Mounts an image file or block device; nothing (and *why) when it is not a sound FAT volume.
  static std::shared_ptr<FatVolume> Open(const std::string& path, std::string* why);
  // Mounts caller-owned bytes (fuzzing and unit tests); the bytes must outlive the volume.
  static std::shared_ptr<FatVolume> OpenMemory(std::vector<std::uint8_t>* bytes, std::string* why);
  ~FatVolume() override;

  // MountedVolume
  VolumeInformation Information() const override;
  bool Flush() override;
  std::string WriteRefusal() const override;

  // For tests and benchmarks.
  // How often the FAT and the folders were read again because the disk no longer held them.
  std::uint64_t Rereads() const { return rereads_; }
  const Geometry& Shape() const { return geometry_; }
  const FatTable& Table() const { return table_; }
  const FatTree& Tree() const { return tree_; }
  device::BlockDevice& Device() { return *device_; }
  const device::BlockDevice& Device() const { return *device_; }
  ChainMover& Mover() { return *mover_; }
  std::uint64_t MoveRequests() const { return moveRequests_; }
  std::uint64_t MovedClusters() const { return movedClusters_; }
  // FindFirstFile's attribute value for a node, as Windows reports it.
  static std::uint32_t ListedAttributes(const Node& node);
  // The node a full path ("X:\dir\name") names, or kNoNode.
  NodeId Lookup(const std::string& path) const;

 private:
  friend class ImageVolumeHandles<FatVolume, FatTree>;
  FatVolume() = default;
  static std::shared_ptr<FatVolume> Mount(std::unique_ptr<device::BlockDevice> device, std::string* why);
  // Makes the copy of the boot sector, FAT and folders match the disk: compares, and reads again
  // when anything differs. False (the volume then refuses opens and moves) when the disk no
  // longer holds a FAT volume this can read.
  bool Refresh();
  bool OnDiskAsRead();
  bool ReadAgain(std::string* why);
  // Makes the pending moves durable; before anything reads what they change, and at unmount. A
  // failed commit is recorded like a refused move, and the volume is read again; false then.
  // `final` (all but a commit that only makes room for the next move) writes the frees too.
  bool CommitMoves(bool final = true);
  // The node a path names; *parentFound tells whether its folder exists.
  NodeId Resolve(const std::string& path, bool* parentFound);
  bool ReadFsInfo(std::vector<std::uint8_t>* sector) const;
  bool WriteFsInfoFreeCount(std::uint32_t count);
  bool BeforeFirstChange();
  // Whether a system left the volume marked in use (not unmounted cleanly).
  bool MarkedDirty() const;

  // What ImageVolumeHandles asks of the volume.
  void CloseVolume() { CommitMoves(); }
  bool MovePending(NodeId node) const { return mover_->IsPending(node); }
  bool Unreadable() const { return unreadable_; }
  static FindData ListingEntry(const Node& node);
  ClusterSpace Space() const;
  std::uint32_t SectorBytes() const { return geometry_.bytesPerSector; }

  // The answers DispatchControl routes requests to.
  template <class Backend, class FileId>
  friend bool vornel::DispatchControl(Backend&, std::uint32_t, bool, FileId, const ControlBuffers&);
  bool VolumeBitmap(const ControlBuffers& buffers);
  bool RetrievalPointers(NodeId node, const ControlBuffers& buffers);
  bool MoveFile(const ControlBuffers& buffers);

  std::unique_ptr<device::BlockDevice> device_;
  fat::Geometry geometry_;
  FatTable table_;
  FatTree tree_;
  std::unique_ptr<ChainMover> mover_;
  std::vector<std::uint8_t> bootSector_;  // as read
  std::vector<std::uint8_t> scratch_;     // reused by the comparisons with the disk
  device::ImageWatch watch_;              // since when the copy is known to be what the image holds
  bool unreadable_ = false;               // the disk no longer holds a FAT volume this can read
  std::string unreadableWhy_;
  bool fsInfoValid_ = false;
  bool changed_ = false;             // something was written since mount: the true free count is written at unmount
  bool countMarkedUnknown_ = false;  // FSInfo's count says "unknown" (until another program rewrites it)
  bool writeFailed_ = false;         // a move stopped half-way: clusters may be orphaned, the count stays unknown
  // Forgotten whenever the folders are read again.
  LastFileMemo<FatTree, NodeId, kNoNode, kRootNode> lastFile_;
  std::uint64_t moveRequests_ = 0;
  std::uint64_t movedClusters_ = 0;
  std::uint64_t rereads_ = 0;
};

}  // namespace vornel::fat
