/*
 * Lists and opens the machine's own drive letters as volumes. Only fixed and removable drives
 * qualify. Each opened drive becomes a GuardedVolume over a fresh Win32Calls, carrying the label,
 * serial number, file system name and drive type read from the system.
 */
#include "platform/SystemVolumes.h"

#include <array>
#include <string>

#include "platform/guarded/GuardedVolume.h"
#include "platform/windows/Win32Calls.h"

// After the declarations above: windows.h turns CreateFile and its kin into macros.
#include <windows.h>

namespace vornel {
namespace {

// Any other drive type is refused, including a letter whose root does not exist.
bool IsDefragmentable(char letter) {
  const std::string root = std::string(1, letter) + ":\\";
  const UINT type = ::GetDriveTypeA(root.c_str());
  return type == DRIVE_FIXED || type == DRIVE_REMOVABLE;
}

}  // namespace

std::vector<char> SystemVolumeLetters() {
  std::vector<char> letters;
  const DWORD present = ::GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    const char letter = static_cast<char>('A' + i);
    // Bit i of the mask stands for letter 'A'+i, so a set bit 2 means C: is present.
    if ((present & (1u << i)) != 0 && IsDefragmentable(letter)) letters.push_back(letter);
  }
  return letters;
}

std::shared_ptr<MountedVolume> OpenSystemVolume(char letter) {
  if (!IsDefragmentable(letter)) return nullptr;
  const std::string root = std::string(1, letter) + ":\\";
  VolumeInformation information;
  std::array<char, MAX_PATH + 1> label{}, fileSystem{};
  DWORD serial = 0, maximumComponent = 0, flags = 0;
  // If this query fails, the name fields keep their defaults and the volume is still opened.
  if (::GetVolumeInformationA(root.c_str(), label.data(), static_cast<DWORD>(label.size()), &serial, &maximumComponent,
                              &flags, fileSystem.data(), static_cast<DWORD>(fileSystem.size()))) {
    information.label = label.data();
    information.serialNumber = serial;
    information.fileSystemName = fileSystem.data();
    information.maximumComponentLength = maximumComponent;
  }
  // Only fixed and removable drives pass the check above, so anything that is not removable is
  // reported as fixed.
  information.driveType = ::GetDriveTypeA(root.c_str()) == DRIVE_REMOVABLE ? kDriveRemovable : kDriveFixed;
  return std::make_shared<GuardedVolume>(std::string(1, letter) + ":", std::make_shared<Win32Calls>(),
                                         std::move(information));
}

}  // namespace vornel
