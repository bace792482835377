// What the program needs to know about volumes, behind one small seam: the drive list, drive
// types, file-system names, sizes, folder listings. On Linux the library's drive table answers
// (the VornelDrive_* exports); a Windows build answers from the system's own calls here.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace program_drives {

inline constexpr std::uint32_t kDriveRemovable = 2;
inline constexpr std::uint32_t kDriveFixed = 3;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;

// Root strings ("C:\") as the system lists them, asked for with a buffer of `maxChars`.
std::vector<std::string> LogicalDriveStrings(std::uint32_t maxChars);
std::uint32_t DriveType(const std::string& root);
// The file-system name read into a 12-character buffer; empty when the query fails.
std::string FileSystemName(const std::string& root);

struct FreeSpaceBytes {
  std::uint64_t freeAvailable = 0;
  std::uint64_t totalBytes = 0;
  std::uint64_t totalFree = 0;
};
// Zeros when the query fails.
FreeSpaceBytes FreeSpace(const std::string& root);

bool IsFolder(const std::string& path);

struct FolderEntry {
  std::string name;
  bool folder = false;
  std::uint64_t size = 0;
};
// The entries of a folder ("C:\Data\"), without "." and "..", in listing order.
std::vector<FolderEntry> ListFolder(const std::string& folder);

// The system's Windows folder; empty on Linux, where no volume is the system volume.
std::string SystemFolder();

// Mounts every image "X.img" (X a letter) in `folder` at "X:"; returns the refusals as texts
// ("X: why"). Does nothing on Windows, where the volumes are the system's.
std::vector<std::string> MountImagesIn(const QString& folder);

}  // namespace program_drives
