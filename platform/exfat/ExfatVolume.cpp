#include "platform/exfat/ExfatVolume.h"

#include <algorithm>
#include <cstring>

#include "platform/VolumeNames.h"
#include "platform/VolumePath.h"
#include "platform/backend/TreeListing.h"
#include "platform/exfat/ExfatLayout.h"

namespace vornel::exfat {

std::shared_ptr<ExfatVolume> ExfatVolume::Open(const std::string& path, std::string* why) {
  auto device = device::BlockDevice::OpenPath(path, why);
  if (!device) return nullptr;
  auto volume = Mount(std::move(device), why);
  if (volume) volume->device_->EndUse();  // the mount's reading, which OpenPath began
  return volume;
}

std::shared_ptr<ExfatVolume> ExfatVolume::OpenMemory(std::vector<std::uint8_t>* bytes, std::string* why) {
  return Mount(device::BlockDevice::OverMemory(bytes), why);
}

std::shared_ptr<ExfatVolume> ExfatVolume::Mount(std::unique_ptr<device::BlockDevice> device, std::string* why) {
  std::shared_ptr<ExfatVolume> volume(new ExfatVolume());
  volume->device_ = std::move(device);
  if (!volume->ReadAgain(why)) {
    volume->device_.reset();  // nothing was written: nothing to flush
    return nullptr;
  }
  volume->mover_ = std::make_unique<ExfatMover>(*volume->device_, volume->geometry_, volume->tree_);
  return volume;
}

bool ExfatVolume::ReadAgain(std::string* why) {
  if (mover_) CommitMoves();  // what this volume wrote is part of what the disk holds
  lastFile_.Forget();
  std::string reason;
  std::vector<std::uint8_t> boot;
  if (const auto geometry = ReadBootRegion(*device_, &boot, &reason); geometry) {
    geometry_ = *geometry;
    device_->SetSectorSize(geometry_.bytesPerSector);
    tree_.Load(*device_, geometry_, &reason);
  }
  unreadable_ = !reason.empty();
  unreadableWhy_ = reason;
  FindOpenFilesAgain();
  if (unreadable_) {
    if (why) *why = reason;
    return false;
  }
  bootSector_ = std::move(boot);
  return true;
}

bool ExfatVolume::Refresh() {
  if (!CommitMoves()) return !unreadable_;  // read again already
  if (!unreadable_) {
    scratch_.resize(bootSector_.size());
    if (device_->Read(0, scratch_.data(), scratch_.size()) && scratch_ == bootSector_ &&
        tree_.MatchesDisk(*device_, &scratch_))
      return true;
  }
  return ReadAgain(nullptr);
}

ExfatVolume::~ExfatVolume() { Flush(); }

// ---- The dirty mark ------------------------------------------------------------------------------

bool ExfatVolume::WriteVolumeFlags(std::uint16_t flags) {
  std::vector<std::uint8_t> sector = bootSector_;
  Store16(sector.data() + boot::kVolumeFlags, flags);
  if (!device_->Write(0, sector.data(), sector.size())) return false;
  bootSector_ = std::move(sector);
  return true;
}

// Durable before the batch's first write, so that a stop anywhere in the pass leaves it behind.
bool ExfatVolume::MarkDirty() {
  if (dirtyOurs_) return true;
  const std::uint16_t flags = Load16(bootSector_.data() + boot::kVolumeFlags);
  if (!WriteVolumeFlags(static_cast<std::uint16_t>(flags | boot::kDirtyBit)) || !device_->Barrier()) {
    writeFailed_ = true;
    return false;
  }
  dirtyOurs_ = true;
  return true;
}

// Only once every move is durable: the frees of the last batch have no barrier of their own.
bool ExfatVolume::MarkClean() {
  if (!dirtyOurs_ || writeFailed_ || unreadable_) return true;
  if (!CommitMoves() || writeFailed_) return false;
  const std::uint16_t flags = Load16(bootSector_.data() + boot::kVolumeFlags);
  if (!device_->Barrier() || !WriteVolumeFlags(static_cast<std::uint16_t>(flags & ~boot::kDirtyBit)) ||
      !device_->Barrier()) {
    writeFailed_ = true;
    return false;
  }
  dirtyOurs_ = false;
  return true;
}

bool ExfatVolume::MarkedDirty() const {
  if (bootSector_.size() < 512 || dirtyOurs_) return false;
  return Load16(bootSector_.data() + boot::kVolumeFlags) & (boot::kDirtyBit | boot::kMediaFailureBit);
}

bool ExfatVolume::Flush() {
  if (!device_) return true;
  const bool ok = CommitMoves() && MarkClean();
  // Made durable even when barriers are switched off for measuring.
  return device_->Sync() && ok;
}

// ---- Identity ------------------------------------------------------------------------------------

VolumeInformation ExfatVolume::Information() const {
  VolumeInformation info;
  info.label = tree_.Label();
  info.serialNumber = geometry_.serial;
  info.fileSystemName = "exFAT";
  info.driveType = device_->IsBlockDevice() ? kDriveRemovable : kDriveFixed;
  info.maximumComponentLength = 255;
  return info;
}

// A volume with damage, or one a system left marked dirty, is analysed but never changed: a move
// that trusts its bitmap could hand a damaged file's clusters to another. fsck.exfat repairs it
// first without losing what the pass could save.
std::string ExfatVolume::WriteRefusal() const {
  if (!device_->ReadOnlyReason().empty())
    return device_->ReadOnlyReason() + ": the volume can be analysed but not defragmented";
  if (!device_->OtherWriter().empty()) return device_->OtherWriter() + " (the volume can be analysed meanwhile)";
  if (MarkedDirty()) {
    return "the volume is marked dirty (it was not unmounted cleanly, or a pass was cut short); run fsck.exfat on it "
           "first: it can be analysed but not defragmented";
  }
  if (geometry_.fatCount != 1)
    return "the volume has two FATs (TexFAT), which are not written here: it can be analysed but not defragmented";
  if (tree_.DamagedCount() > 0) {
    return "the volume is damaged (" + std::to_string(tree_.DamagedCount()) + " damaged " +
           (tree_.DamagedCount() == 1 ? "entry" : "entries") + "; the first: " + tree_.FirstDamage() +
           "): it can be analysed but not defragmented; run fsck.exfat on it first";
  }
  return {};
}

// ---- Paths ---------------------------------------------------------------------------------------

NodeId ExfatVolume::Lookup(const std::string& path) const {
  std::vector<std::string> components;
  if (!SplitVolumePath(path, &components)) return kNoNode;
  return tree_.Find(components);
}

NodeId ExfatVolume::Resolve(const std::string& path, bool* parentFound) {
  return lastFile_.Resolve(tree_, path, parentFound);
}

// ---- Free space and listing ----------------------------------------------------------------------

ClusterSpace ExfatVolume::Space() const {
  return ClusterSpace{geometry_.bytesPerSector, geometry_.clusterBytes, geometry_.clusterCount, tree_.FreeCount()};
}

FindData ExfatVolume::ListingEntry(const Node& node) {
  FindData data;
  const std::uint32_t bits =
      node.attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive);
  data.attributes = bits == 0 ? kAttrNormal : bits;
  if (!node.IsDirectory()) {
    data.sizeLow = static_cast<std::uint32_t>(node.dataLength);
    data.sizeHigh = static_cast<std::uint32_t>(node.dataLength >> 32);
  }
  data.name = node.name;
  return data;
}

}  // namespace vornel::exfat
