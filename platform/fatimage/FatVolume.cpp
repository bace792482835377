#include "platform/fatimage/FatVolume.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/VolumeNames.h"
#include "platform/VolumePath.h"
#include "platform/backend/TreeListing.h"
#include "platform/fatimage/FatLayout.h"

namespace vornel::fat {

std::shared_ptr<FatVolume> FatVolume::Open(const std::string& path, std::string* why) {
  auto device = device::BlockDevice::OpenPath(path, why);
  if (!device) return nullptr;
  auto volume = Mount(std::move(device), why);
  if (volume) volume->device_->EndUse();  // the mount's reading, which OpenPath began
  return volume;
}

std::shared_ptr<FatVolume> FatVolume::OpenMemory(std::vector<std::uint8_t>* bytes, std::string* why) {
  return Mount(device::BlockDevice::OverMemory(bytes), why);
}

std::shared_ptr<FatVolume> FatVolume::Mount(std::unique_ptr<device::BlockDevice> device, std::string* why) {
  std::shared_ptr<FatVolume> volume(new FatVolume());
  volume->device_ = std::move(device);
  if (!volume->ReadAgain(why)) {
    volume->device_.reset();  // nothing was written: nothing to flush
    return nullptr;
  }
  volume->rereads_ = 0;
  volume->mover_ = std::make_unique<ChainMover>(*volume->device_, volume->geometry_, volume->table_, volume->tree_);
  return volume;
}

bool FatVolume::ReadAgain(std::string* why) {
  CommitMoves();  // what this volume wrote is part of what the disk holds
  const bool watchable = watch_.Begin(*device_);
  std::string reason;
  std::vector<std::uint8_t> boot(512);
  std::optional<Geometry> geometry;
  if (device_->Size() < boot.size() || !device_->Read(0, boot.data(), boot.size())) {
    reason = "the image is smaller than one boot sector";
  } else if (geometry = ParseBootSector(boot.data(), device_->Size(), &reason); geometry) {
    geometry_ = *geometry;
    device_->SetSectorSize(geometry_.bytesPerSector);
    if (!table_.Load(*device_, geometry_))
      reason = "the FAT cannot be read";
    else
      tree_.Load(*device_, geometry_, table_, &reason);
  }
  // Paths are looked up afresh: nodes of the old tree mean nothing in the new one.
  lastFile_.Forget();
  ++rereads_;
  unreadable_ = !reason.empty();
  unreadableWhy_ = reason;
  if (unreadable_ || !watchable) watch_.Forget();
  if (unreadable_) {
    tree_.Clear();
    FindOpenFilesAgain();
    if (why) *why = reason;
    return false;
  }
  bootSector_ = std::move(boot);
  if (watchable) watch_.Proved(*device_);
  std::vector<std::uint8_t> info;
  fsInfoValid_ = ReadFsInfo(&info);
  countMarkedUnknown_ = fsInfoValid_ && Load32(info.data() + fsinfo::kFreeCountOffset) == fsinfo::kUnknown;
  FindOpenFilesAgain();
  return true;
}

bool FatVolume::OnDiskAsRead() {
  scratch_.resize(bootSector_.size());
  if (!device_->Read(0, scratch_.data(), scratch_.size()) ||
      std::memcmp(scratch_.data(), bootSector_.data(), bootSector_.size()) != 0)
    return false;
  return table_.MatchesDisk(*device_, &scratch_) && tree_.MatchesDisk(*device_, &scratch_);
}

bool FatVolume::Refresh() {
  if (!CommitMoves()) return !unreadable_;  // read again already
  // Nothing wrote the image since the copy and FSInfo's count were last compared or read.
  if (!unreadable_ && watch_.Vouches(*device_)) return true;
  watch_.Begin(*device_);
  if (!unreadable_ && OnDiskAsRead()) {
    watch_.Proved(*device_);
    // FSInfo is not part of the copy; another program may have rewritten its count.
    std::vector<std::uint8_t> info;
    fsInfoValid_ = ReadFsInfo(&info);
    countMarkedUnknown_ = fsInfoValid_ && Load32(info.data() + fsinfo::kFreeCountOffset) == fsinfo::kUnknown;
    return true;
  }
  return ReadAgain(nullptr);
}

FatVolume::~FatVolume() { Flush(); }

// ---- FSInfo --------------------------------------------------------------------------------------

bool FatVolume::ReadFsInfo(std::vector<std::uint8_t>* sector) const {
  if (geometry_.type != FatType::Fat32 || geometry_.fsInfoSector == 0) return false;
  sector->assign(geometry_.bytesPerSector, 0);
  if (!device_->Read(static_cast<std::uint64_t>(geometry_.fsInfoSector) * geometry_.bytesPerSector, sector->data(),
                     sector->size()))
    return false;
  const std::uint8_t* s = sector->data();
  return Load32(s) == fsinfo::kLeadSignature && Load32(s + 0x1E4) == fsinfo::kStructSignature &&
         Load32(s + 0x1FC) == fsinfo::kTrailSignature;
}

bool FatVolume::WriteFsInfoFreeCount(std::uint32_t count) {
  std::vector<std::uint8_t> sector;
  if (!ReadFsInfo(&sector)) return false;
  Store32(sector.data() + fsinfo::kFreeCountOffset, count);
  return device_->Write(static_cast<std::uint64_t>(geometry_.fsInfoSector) * geometry_.bytesPerSector, sector.data(),
                        sector.size());
}

// Other systems trust FSInfo's free count; while clusters move it is marked unknown, so a stop
// mid-move never leaves a wrong count behind. The true count is written at unmount.
bool FatVolume::BeforeFirstChange() {
  changed_ = true;
  if (countMarkedUnknown_ || !fsInfoValid_) return true;
  // Durable before any FAT write: a batch's chains share their barrier with its copies.
  if (!WriteFsInfoFreeCount(fsinfo::kUnknown) || !device_->Barrier()) return false;
  countMarkedUnknown_ = true;
  return true;
}

bool FatVolume::Flush() {
  if (!device_) return true;
  bool ok = CommitMoves();
  // After a failed write some clusters may be marked used that nothing references; the count the
  // FAT gives would then disagree with a check that reclaims them, so it stays "unknown".
  // Counted from the FAT on disk: another program may have changed it since it was last read.
  if (changed_ && fsInfoValid_ && !writeFailed_ && !unreadable_) {
    FatTable onDisk;
    ok = onDisk.Load(*device_, geometry_) && WriteFsInfoFreeCount(onDisk.FreeCount());
    if (ok) countMarkedUnknown_ = false;
  }
  changed_ = false;
  // Made durable even when barriers are switched off for measuring.
  return device_->Sync() && ok;
}

// ---- Identity ------------------------------------------------------------------------------------

VolumeInformation FatVolume::Information() const {
  VolumeInformation info;
  info.label = tree_.HasLabelEntry() ? tree_.Label() : geometry_.label;
  info.serialNumber = geometry_.serial;
  info.fileSystemName = geometry_.TypeName();
  info.driveType = device_->IsBlockDevice() ? kDriveRemovable : kDriveFixed;
  info.maximumComponentLength = 255;
  return info;
}

// A system that mounts a FAT16/32 volume marks it in use until it unmounts it cleanly: Windows clears
// the clean-shutdown bit of FAT entry 1 (bit 15 on FAT16, bit 27 on FAT32), Linux sets bit 0 of the
// boot sector's state byte. A volume still marked so may have a FAT that disagrees with its folders
// (a write cut short), and a move that trusts it could hand a file's clusters to another; fsck.fat
// checks it and clears the marks. FAT12 has neither mark.
bool FatVolume::MarkedDirty() const {
  if (geometry_.type == FatType::Fat12 || bootSector_.size() < 0x42) return false;
  const bool fat32 = geometry_.type == FatType::Fat32;
  const std::uint32_t cleanBit = fat32 ? 1u << 27 : 1u << 15;
  const std::uint8_t state = bootSector_[fat32 ? 0x41 : 0x25];
  return (table_.Get(1) & cleanBit) == 0 || (state & 1) != 0;
}

// A volume with damage is analysed but never changed: a move that trusts the FAT could hand a
// damaged chain's clusters to another file, and a check of the volume would then take them from
// that healthy file. Repairing first loses nothing that the pass could save.
std::string FatVolume::WriteRefusal() const {
  if (!device_->ReadOnlyReason().empty()) {
    return device_->ReadOnlyReason() + ": the volume can be analysed but not defragmented";
  }
  if (!device_->OtherWriter().empty()) return device_->OtherWriter() + " (the volume can be analysed meanwhile)";
  if (MarkedDirty()) {
    return "the volume is marked dirty (it was not unmounted cleanly); run fsck.fat on it first: it can be analysed "
           "but not defragmented";
  }
  if (tree_.DamagedCount() > 0) {
    return "the volume is damaged (" + std::to_string(tree_.DamagedCount()) + " damaged " +
           (tree_.DamagedCount() == 1 ? "entry" : "entries") + "; the first: " + tree_.FirstDamage() +
           "): it can be analysed but not defragmented; run fsck.fat on it first";
  }
  return {};
}

// ---- Paths ---------------------------------------------------------------------------------------

NodeId FatVolume::Lookup(const std::string& path) const {
  std::vector<std::string> components;
  if (!SplitVolumePath(path, &components)) return kNoNode;
  return tree_.Find(components);
}

NodeId FatVolume::Resolve(const std::string& path, bool* parentFound) {
  return lastFile_.Resolve(tree_, path, parentFound);
}

// ---- Free space and listing ----------------------------------------------------------------------

ClusterSpace FatVolume::Space() const {
  return ClusterSpace{geometry_.bytesPerSector, geometry_.clusterBytes, geometry_.clusterCount, table_.FreeCount()};
}

std::uint32_t FatVolume::ListedAttributes(const Node& node) {
  // Windows reports a file without attribute bits as "normal".
  const std::uint32_t bits =
      node.attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive);
  return bits == 0 ? vornel::kAttrNormal : bits;
}

FindData FatVolume::ListingEntry(const Node& node) {
  FindData data;
  data.attributes = ListedAttributes(node);
  data.sizeLow = node.IsDirectory() ? 0 : node.size;
  data.name = node.name;
  return data;
}

}  // namespace vornel::fat
