// What a backend is to the drive table: a volume that can be mounted at a letter. Backends derive
// from it and include nothing of the drive table, which routes the engine's calls to them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/volume/VolumeOps.h"
#include "platform/backend/MoveFailureRecord.h"

namespace vornel {

struct VolumeInformation {
  std::string label;
  std::uint32_t serialNumber = 0;
  std::string fileSystemName;             // "FAT12", "FAT16", "FAT32", "NTFS", "MEMORY"
  std::uint32_t driveType = kDriveFixed;  // kDriveFixed (image file) or kDriveRemovable (device)
  std::uint32_t maximumComponentLength = 255;
};

// A volume that can be mounted at a letter: per-volume calls only (time and pauses are the drive
// table's).
class MountedVolume : public PerVolumeOps {
 public:
  virtual VolumeInformation Information() const = 0;
  // Writes everything out (unmount, or before another tool looks at the image). True on success.
  virtual bool Flush() { return true; }
  // The host file behind the volume (device and inode), so one image is not mounted twice.
  virtual bool HostIdentity(std::uint64_t* device, std::uint64_t* inode) const {
    (void)device;
    (void)inode;
    return false;
  }
  // Why the volume may be analysed but not changed (damage found at mount, opened read-only);
  // empty when moves are allowed. Every move is then refused with kErrorWriteProtect.
  virtual std::string WriteRefusal() const { return {}; }
  // The first move that failed since mounting or the last ClearMoveFailure, with its reason.
  virtual MoveFailureKind FirstMoveFailure(std::string* reason) const {
    if (reason) reason->clear();
    return MoveFailureKind::kNone;
  }
  virtual void ClearMoveFailure() {}
};

}  // namespace vornel
