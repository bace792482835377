// What both programs ask about volumes: the images of a drives folder that are mounted at start,
// and the mounted volumes with their type, file system and sizes. Each program shows them its own
// way (the desktop program leaves A: out of its list; vornel shows every mounted letter).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/DiskKind.h"
#include "engine/interface/Vornel.h"
#include "engine/interface/VornelProtocol.h"

namespace vornel::common {

struct DriveImage {
  std::string volume;  // "E:"
  std::filesystem::path path;
};

// The images of a drives folder: files named X.img for a letter X (either case), in letter order;
// of x.img and X.img, which both name X:, the first in that order. A missing folder gives none.
std::vector<DriveImage> DriveImagesIn(const std::filesystem::path& folder);

// The roots ("C:\") in a buffer of zero-terminated strings ended by an empty one, `length` bytes
// long without the final zero.
std::vector<std::string> SplitDriveStrings(const char* buffer, std::size_t length);

struct VolumeInfo {
  std::string root;             // "C:\"
  std::uint32_t driveType = 0;  // kDriveRemovable (device) or kDriveFixed (image file)
  std::string fileSystem;       // empty when it could not be read
  bool sizesKnown = false;      // otherwise the sizes are zero
  std::uint64_t available = 0, total = 0, totalFree = 0;
  DiskKind disk = DiskKind::Unknown;  // the library cannot say: the program that mounted the volume fills it
};

// ---- Asked of the library: inline, so only the programs, which load it, link these calls ----

// Every mounted volume of a removable or fixed type, in the order the drive table lists them.
inline std::vector<VolumeInfo> ListVolumes() {
  std::vector<VolumeInfo> volumes;
  std::array<char, 256> roots{};
  const std::uint32_t length =
      VornelDrive_GetLogicalDriveStringsA(static_cast<std::uint32_t>(roots.size()), roots.data());
  if (length == 0 || length >= roots.size()) return volumes;
  for (const std::string& root : SplitDriveStrings(roots.data(), length)) {
    VolumeInfo info;
    info.root = root;
    info.driveType = VornelDrive_GetDriveTypeA(root.c_str());
    if (info.driveType != kDriveRemovable && info.driveType != kDriveFixed) continue;
    std::array<char, 12> label{}, fileSystem{};
    std::uint32_t serial = 0, maxComponent = 0, flags = 0;
    if (VornelDrive_GetVolumeInformationA(root.c_str(), label.data(), label.size(), &serial, &maxComponent, &flags,
                                          fileSystem.data(), fileSystem.size()) != 0) {
      fileSystem.back() = '\0';
      info.fileSystem = fileSystem.data();
    }
    info.sizesKnown = VornelDrive_GetDiskFreeSpaceExA(root.c_str(), &info.available, &info.total, &info.totalFree) != 0;
    if (!info.sizesKnown) info.available = info.total = info.totalFree = 0;
    volumes.push_back(info);
  }
  return volumes;
}

// Mounts `image`; false with the library's reason when refused.
inline bool MountDriveImage(const DriveImage& image, std::string* why) {
  if (VornelDrive_Mount(image.volume.c_str(), image.path.string().c_str()) != 0) return true;
  const char* reason = VornelDrive_LastError();
  *why = reason && *reason ? reason : "refused";
  return false;
}

}  // namespace vornel::common
