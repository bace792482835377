// What the program needs to know about volumes beyond what both programs ask (common/VolumeQueries.h):
// folder listings, the system folder, the images mounted at start. On Linux the library's drive
// table answers (the VornelDrive_* exports); a Windows build answers from the system's own calls here.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace program_drives {

inline constexpr std::uint32_t kAttributeDirectory = 0x10;

bool IsFolder(const std::string& path);

// The size in bytes of the file at `path`, as the system's attribute query gives it; nothing
// when the path does not exist or is a folder.
std::optional<std::uint64_t> FileSize(const std::string& path);

struct FolderEntry {
  std::string name;
  bool folder = false;
  std::uint64_t size = 0;
};
// The entries of a folder ("C:\Data\"), without "." and "..", in listing order.
std::vector<FolderEntry> ListFolder(const std::string& folder);

// The system's Windows folder; empty on Linux, where no volume is the system volume.
std::string SystemFolder();

// Mounts every image of the drives folder `folder` (common::DriveImagesIn) at its letter; returns
// the refusals as texts ("X: why"). Does nothing on Windows, where the volumes are the system's.
std::vector<std::string> MountImagesIn(const QString& folder);

}  // namespace program_drives
