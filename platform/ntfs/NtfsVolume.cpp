#include "platform/ntfs/NtfsVolume.h"

#include <malloc.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/VolumeNames.h"
#include "platform/VolumePath.h"
#include "platform/backend/BootSignatures.h"
#include "platform/backend/TreeListing.h"
#include "platform/device/TruncatedImage.h"
#include "platform/ntfs/NtfsLibrary.h"
#include "platform/ntfs/NtfsRecordCheck.h"

namespace vornel::ntfs {

namespace {

std::string SystemText(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

bool HoldsNtfs(const device::BlockDevice& block) {
  std::uint8_t sector[512];
  return block.Size() >= sizeof sector && block.Read(0, sector, sizeof sector) &&
         BootKindOf(sector, sizeof sector) == BootKind::kNtfs;
}
}  // namespace

std::shared_ptr<NtfsVolume> NtfsVolume::Open(const std::string& path, std::string* why) {
  auto block = device::BlockDevice::OpenPath(path, why);
  if (!block) return nullptr;
  auto volume = Mount(std::move(block), path, why);
  if (volume) volume->block_->EndUse();  // the mount's reading, which OpenPath began
  return volume;
}

std::shared_ptr<NtfsVolume> NtfsVolume::OpenMemory(std::vector<std::uint8_t>* bytes, std::string* why) {
  return Mount(device::BlockDevice::OverMemory(bytes), "memory", why);
}

std::shared_ptr<NtfsVolume> NtfsVolume::Mount(std::unique_ptr<device::BlockDevice> block, const std::string& name,
                                              std::string* why) {
  if (!HoldsNtfs(*block)) {
    if (why) *why = "the boot sector does not name NTFS";
    return nullptr;
  }
  std::shared_ptr<NtfsVolume> volume(new NtfsVolume());
  volume->block_ = std::move(block);
  volume->device_ = std::make_unique<NtfsDevice>(*volume->block_, name);
  std::string reason;
  // Read-only first: only a volume that passed every check is ever opened for writing.
  if (!volume->MountLibrary(false, &reason)) {
    if (why) *why = reason;
    return nullptr;
  }
  volume->writeRefusal_ = volume->ProbeForWriting();
  if (volume->writeRefusal_.empty()) {
    volume->UnmountLibrary();
    MftDigests probed = std::move(volume->digests_);  // what the folders were read from
    if (!volume->MountLibrary(true, &reason, &probed)) {
      volume->writeRefusal_ =
          "the volume cannot be opened for writing (" + reason + "): it can be analysed but not defragmented";
      if (!volume->MountLibrary(false, &reason)) {
        if (why) *why = reason;
        return nullptr;
      }
    }
  }
  return volume;
}

bool NtfsVolume::MountLibrary(bool writable, std::string* why, MftDigests* treeReadFrom) {
  errno = 0;
  volume_ = device_->Mount(writable ? 0 : NTFS_MNT_RDONLY);
  if (volume_ == nullptr) {
    *why = "not an NTFS volume the library can read (" + SystemText(errno) + ")";
    return false;
  }
  writable_ = writable;
  clusterBytes_ = volume_->cluster_size;
  totalClusters_ = static_cast<std::uint64_t>(volume_->nr_clusters);
  sectorBytes_ = volume_->sector_size;
  label_ = volume_->vol_name != nullptr ? volume_->vol_name : "";
  std::uint8_t boot[0x50] = {};
  if (block_->Read(0, boot, sizeof boot)) std::memcpy(&serial_, boot + 0x48, sizeof serial_);
  // The folders are read again unless they were read from the very same $MFT.
  bool treeCurrent = treeReadFrom != nullptr && MftOnDiskIs(*treeReadFrom);
  const auto mark = device::WriteWatch::Before(static_cast<int>(block_->Descriptor()));
  std::vector<std::uint8_t> checkedBitmap;  // what the records were last checked against
  if (treeCurrent) checkedBitmap.swap(bitmap_);
  bool read = ReadBitmap(why);
  // The records are checked against $Bitmap whenever either is read anew: with a bitmap another
  // program changed, they are read again too.
  if (read && treeCurrent && checkedBitmap != bitmap_) treeCurrent = false;
  if (read && treeCurrent) digests_ = std::move(*treeReadFrom);
  if (read && !treeCurrent) {
    // One reading of $MFT gives the folders their files, the digests and the check of the records.
    RecordsCheck check(volume_);
    const std::uint32_t recordBytes = volume_->mft_record_size;
    digests_.Assign(MftRecordCount(volume_));
    read = tree_.Load(
        volume_,
        [&](std::uint64_t record, const std::uint8_t* raw) {
          digests_.Set(record, raw, recordBytes);
          check.Add(record, raw);
        },
        why);
    if (read) {
      recordsDisagreement_ = check.Finish(bitmap_, [this](std::uint64_t record) { return tree_.PathOfRecord(record); });
    }
  }
  if (!read) {
    if (why->empty()) *why = "$MFT cannot be read";
    digests_.Clear();
    mftWatch_.Forget();
    UnmountLibrary();
    return false;
  }
  if (!treeCurrent) {
    mftWatch_.Matched(mark);  // what was just read is what the disk holds
    // The reading's pieces and the check's runs are free again, but as holes among the nodes: the
    // large lists an analysis builds next could not use them, and they would stay resident.
    malloc_trim(0);
  }
  mover_ = std::make_unique<NtfsMover>(volume_, *block_, digests_, bitmap_);
  return true;
}

bool NtfsVolume::MftOnDiskIs(const MftDigests& expected) {
  // Comparing the whole of $MFT takes a while on a large volume: an image file nothing wrote
  // since the last comparison or reading is not compared again.
  const int fd = static_cast<int>(block_->Descriptor());
  if (mftWatch_.UnwrittenSince(fd)) return true;
  const auto mark = device::WriteWatch::Before(fd);
  if (MftRecordCount(volume_) != expected.Count()) return false;
  const std::uint32_t recordBytes = volume_->mft_record_size;
  bool same = true;
  std::string why;
  const bool read = ForEachMftRecord(
      volume_,
      [&](std::uint64_t record, const std::uint8_t* raw) { same = same && expected.Matches(record, raw, recordBytes); },
      &why);
  if (!read || !same) return false;
  mftWatch_.Matched(mark);
  return true;
}

bool NtfsVolume::MftUnchanged() { return MftOnDiskIs(digests_); }

void NtfsVolume::UnmountLibrary() {
  mover_.reset();  // nothing is pending: every caller committed first
  if (volume_ == nullptr) return;
  device_->Unmount(volume_);
  volume_ = nullptr;
  writable_ = false;
}

// A damaged file's clusters may be another file's or none: a move could hand them over, and
// chkdsk would then take them from the healthy file. Repairing first loses nothing.
std::string NtfsVolume::DamageRefusal() const {
  if (tree_.DamagedCount() == 0) {
    if (recordsDisagreement_.empty()) return {};
    return "the volume's records disagree (" + recordsDisagreement_ +
           "): it can be analysed but not defragmented; run chkdsk on it under Windows first";
  }
  return "the volume is damaged (" + std::to_string(tree_.DamagedCount()) + " damaged " +
         (tree_.DamagedCount() == 1 ? "file" : "files") + "; the first: " + tree_.FirstDamage() +
         "): it can be analysed but not defragmented; run chkdsk on it under Windows first";
}

// Another program may have damaged the volume since it was mounted for writing.
std::string NtfsVolume::WriteRefusal() const {
  if (!writeRefusal_.empty()) return writeRefusal_;
  if (!block_->OtherWriter().empty()) return block_->OtherWriter() + " (the volume can be analysed meanwhile)";
  return DamageRefusal();
}

std::string NtfsVolume::ProbeForWriting() const {
  const std::string analysedOnly = ": it can be analysed but not defragmented";
  if (!block_->ReadOnlyReason().empty()) return block_->ReadOnlyReason() + analysedOnly;
  {
    // The boot sector's sector count and sector size: the bytes the file system says it spans.
    std::uint8_t boot[0x30] = {};
    if (!block_->Read(0, boot, sizeof boot)) return "the boot sector cannot be read" + analysedOnly;
    std::uint64_t sectors = 0;
    std::memcpy(&sectors, boot + 0x28, sizeof sectors);
    const std::uint64_t volumeBytes = le64_to_cpu(sectors) * (boot[0x0B] | (boot[0x0C] << 8));
    if (volumeBytes > block_->Size()) return device::TruncatedImageReason(volumeBytes, block_->Size()) + analysedOnly;
  }
  if (const std::string damage = DamageRefusal(); !damage.empty()) return damage;
  if (volume_->major_ver != 3) {
    return "NTFS version " + std::to_string(volume_->major_ver) + "." + std::to_string(volume_->minor_ver) +
           " cannot be written by this program" + analysedOnly;
  }
  if (ntfs_volume_check_hiberfile(volume_, 0) != 0) {
    return "Windows left the volume hibernated or with Fast Startup on; shut Windows down fully (or run "
           "\"shutdown /s /f /t 0\") first" +
           analysedOnly;
  }
  {
    bool clean = false;
    ntfs_inode* log = ntfs_inode_open(volume_, FILE_LogFile);
    if (log != nullptr) {
      ntfs_attr* data = ntfs_attr_open(log, AT_DATA, AT_UNNAMED, 0);
      if (data != nullptr) {
        RESTART_PAGE_HEADER* restart = nullptr;
        clean = ntfs_check_logfile(data, &restart) && ntfs_is_logfile_clean(data, restart);
        std::free(restart);
        ntfs_attr_close(data);
      }
      ntfs_inode_close(log);
    }
    // The journal is never reset here: only Windows can apply what it holds.
    if (!clean)
      return "the volume's journal holds changes Windows has not applied; start Windows once first" + analysedOnly;
  }
  if (volume_->flags & VOLUME_IS_DIRTY)
    return "the volume is marked dirty; run chkdsk on it under Windows first" + analysedOnly;
  return {};
}

bool NtfsVolume::ReadBitmap(std::string* why) {
  const std::uint64_t bytes = (totalClusters_ + 7) / 8;
  bitmap_.assign(bytes, 0);
  if (volume_->lcnbmp_na == nullptr || static_cast<std::uint64_t>(volume_->lcnbmp_na->data_size) < bytes ||
      ntfs_attr_pread(volume_->lcnbmp_na, 0, static_cast<s64>(bytes), bitmap_.data()) != static_cast<s64>(bytes)) {
    *why = "$Bitmap cannot be read";
    return false;
  }
  return true;
}

bool NtfsVolume::Refresh() {
  if (CommitMoves() != 0) return !unreadable_;  // read again already
  if (!unreadable_ && volume_ != nullptr) {
    std::vector<std::uint8_t> bitmap = bitmap_;
    std::string why;
    if (ReadBitmap(&why) && bitmap == bitmap_ && MftUnchanged()) return true;
  }
  return ReadAgain();
}

std::uint32_t NtfsVolume::CommitMoves() {
  if (!mover_ || !mover_->HasPending()) return 0;
  MoveResult outcome = mover_->Commit();
  if (outcome.error == 0) return 0;
  if (outcome.error == kErrorWriteFault && block_->LastWriteError() != 0)
    outcome.reason += " (" + std::string(std::strerror(block_->LastWriteError())) + ")";
  outcome.reason += outcome.wrote ? "; every file of the batch of moves was left on its old or its new clusters, intact"
                                  : "; the batch of moves was not made (its files are intact)";
  moveFailures_.Note(MoveFailureKindOf(outcome.error), outcome.reason + " and the volume was read again");
  ReadAgain();  // only the disk knows which writes were made
  return outcome.error;
}

bool NtfsVolume::ReadAgain() {
  const bool writable = writable_;
  UnmountLibrary();
  std::string why;
  unreadable_ = !MountLibrary(writable, &why);
  unreadableWhy_ = why;
  if (unreadable_) tree_.Clear();
  FindOpenFilesAgain();
  return !unreadable_;
}

NtfsVolume::~NtfsVolume() {
  Flush();
  UnmountLibrary();
}

bool NtfsVolume::Flush() {
  const bool committed = CommitMoves() == 0;
  return block_->Sync() && committed;
}

std::uint64_t NtfsVolume::FreeClusters() const {
  std::uint64_t used = 0;
  const std::uint64_t whole = totalClusters_ / 8;
  for (std::uint64_t i = 0; i < whole; ++i) used += static_cast<std::uint64_t>(std::popcount(bitmap_[i]));
  for (std::uint64_t c = whole * 8; c < totalClusters_; ++c) used += ClusterInUse(c) ? 1 : 0;
  return totalClusters_ - used;
}

// ---- Identity ------------------------------------------------------------------------------------

VolumeInformation NtfsVolume::Information() const {
  VolumeInformation info;
  info.label = label_;
  info.serialNumber = serial_;
  info.fileSystemName = "NTFS";
  info.driveType = block_->IsBlockDevice() ? kDriveRemovable : kDriveFixed;
  info.maximumComponentLength = 255;
  return info;
}

// ---- Paths and listing ---------------------------------------------------------------------------

NodeId NtfsVolume::Lookup(const std::string& path) const { return tree_.FindPath(path); }

FindData NtfsVolume::ListingEntry(const Node& node) {
  FindData data;
  data.attributes = node.attributes;
  if (!node.IsDirectory()) {
    data.sizeHigh = static_cast<std::uint32_t>(node.size >> 32);
    data.sizeLow = static_cast<std::uint32_t>(node.size);
  }
  data.name = node.name;
  return data;
}

}  // namespace vornel::ntfs
