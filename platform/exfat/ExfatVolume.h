// An exFAT file system in an image file or on an unmounted block device, answering the volume
// operations the engine uses, changed in place.
//
// The boot region, FAT, bitmap, up-case table and every folder are read at mount (a volume that
// cannot be read is refused then, before anything is written). Every open of the volume itself
// compares them with the disk and reads them again when another program changed them; each batch
// of moves checks the sectors it writes once more (ExfatMover). While a pass writes, the volume
// is marked dirty, as Windows marks it, and marked clean when the pass closes the volume with
// every move durable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/ImageVolumeHandles.h"
#include "platform/backend/LastFileMemo.h"
#include "platform/device/BlockDevice.h"
#include "platform/exfat/ExfatGeometry.h"
#include "platform/exfat/ExfatMover.h"
#include "platform/exfat/ExfatTree.h"

namespace vornel::exfat {

class ExfatVolume final : public ImageVolumeHandles<ExfatVolume, ExfatTree> {
 public:
  // Mounts an image file or block device; nothing (and *why) when it is not a sound exFAT volume.
  static std::shared_ptr<ExfatVolume> Open(const std::string& path, std::string* why);
  // Mounts caller-owned bytes (fuzzing and unit tests); the bytes must outlive the volume.
  static std::shared_ptr<ExfatVolume> OpenMemory(std::vector<std::uint8_t>* bytes, std::string* why);
  ~ExfatVolume() override;

  // MountedVolume
  VolumeInformation Information() const override;
  bool Flush() override;
  std::string WriteRefusal() const override;

  // For tests and benchmarks.
  const Geometry& Shape() const { return geometry_; }
  const ExfatTree& Tree() const { return tree_; }
  const ExfatMover& Mover() const { return *mover_; }
  std::uint64_t ClusterBytes() const { return geometry_.clusterBytes; }
  device::BlockDevice& Device() { return *device_; }
  const device::BlockDevice& Device() const { return *device_; }
  NodeId Lookup(const std::string& path) const;
  std::uint64_t MoveRequests() const { return moveRequests_; }
  std::uint64_t MovedClusters() const { return movedClusters_; }

 private:
  friend class ImageVolumeHandles<ExfatVolume, ExfatTree>;
  ExfatVolume() = default;
  static std::shared_ptr<ExfatVolume> Mount(std::unique_ptr<device::BlockDevice> device, std::string* why);
  bool Refresh();
  bool ReadAgain(std::string* why);
  // Makes the pending moves durable; a failed commit is recorded like a refused move and the
  // volume is read again (false then).
  bool CommitMoves();
  // The dirty mark: set (durable) before the first write of a pass, cleared once the pass's
  // moves are durable.
  bool MarkDirty();
  bool MarkClean();
  bool WriteVolumeFlags(std::uint16_t flags);
  // Whether the volume was left marked dirty by something other than this volume's own pass.
  bool MarkedDirty() const;

  // What ImageVolumeHandles asks of the volume.
  NodeId Resolve(const std::string& path, bool* parentFound);
  // A pass (finished or stopped) closes the volume before it reports: its moves are durable and
  // the volume marked clean then.
  void CloseVolume() {
    CommitMoves();
    MarkClean();
  }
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
  Geometry geometry_;
  ExfatTree tree_;
  std::unique_ptr<ExfatMover> mover_;
  std::vector<std::uint8_t> bootSector_;  // as read, or as this volume last wrote it
  std::vector<std::uint8_t> scratch_;
  bool unreadable_ = false;
  std::string unreadableWhy_;
  bool dirtyOurs_ = false;    // the dirty mark on disk is this volume's own, set for a pass
  bool writeFailed_ = false;  // a batch stopped half-way: the mark stays for fsck.exfat
  // Forgotten whenever the folders are read again.
  LastFileMemo<ExfatTree, NodeId, kNoNode, kRootNode> lastFile_;
  std::uint64_t moveRequests_ = 0;
  std::uint64_t movedClusters_ = 0;
};

}  // namespace vornel::exfat
