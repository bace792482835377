/*
 * Walks the drive roots the library reports and keeps only removable and fixed drives, adding each
 * one's file system name and sizes when the library can read them.
 */
#include "tools/VolumeList.h"

#include <array>

#include "engine/interface/Vornel.h"

namespace vornel::cli {

std::vector<VolumeInfo> ListVolumes() {
  std::vector<VolumeInfo> volumes;
  std::array<char, 256> roots{};
  const uint32_t length = VornelDrive_GetLogicalDriveStringsA(static_cast<uint32_t>(roots.size()), roots.data());
  // A zero result means failure, and a result not below the buffer size means the list did not
  // fit, so both give an empty list.
  if (length == 0 || length >= roots.size()) return volumes;
  // The roots come as consecutive null-ended strings, and an empty string ends the run.
  for (const char* root = roots.data(); *root; root += std::string(root).size() + 1) {
    VolumeInfo info;
    info.root = root;
    info.driveType = VornelDrive_GetDriveTypeA(root);
    if (info.driveType != 2 && info.driveType != 3) continue;
    std::array<char, 12> label{}, fileSystem{};
    uint32_t serial = 0, maxComponent = 0, flags = 0;
    if (VornelDrive_GetVolumeInformationA(root, label.data(), label.size(), &serial, &maxComponent, &flags,
                                          fileSystem.data(), fileSystem.size()) != 0) {
      fileSystem.back() = '\0';
      info.fileSystem = fileSystem.data();
    }
    // Sizes are flagged unknown, not left as zero, when the query fails.
    info.sizesKnown = VornelDrive_GetDiskFreeSpaceExA(root, &info.available, &info.total, &info.totalFree) != 0;
    volumes.push_back(info);
  }
  return volumes;
}

}  // namespace vornel::cli
