/*
 * Answers the program's volume questions through the library's VornelDrive_* exports: attribute
 * tests, single-file sizes from a find query, and folder listings that walk one find handle to its
 * end before closing it. The system folder is always empty here, and a folder's drive images are
 * mounted one by one, each refusal kept as text.
 */
#include "system/ProgramDrives.h"

#include <QFile>

#include "common/VolumeQueries.h"
#include "engine/interface/Vornel.h"

namespace program_drives {

bool IsFolder(const std::string& path) {
  const std::uint32_t attributes = VornelDrive_GetFileAttributesA(path.c_str());
  // An all-ones attribute value counts as a failed query, so a missing path is no folder.
  return attributes != 0xFFFFFFFFu && (attributes & kAttributeDirectory) != 0;
}

std::optional<std::uint64_t> FileSize(const std::string& path) {
  VornelFindDataA data{};
  void* find = VornelDrive_FindFirstFileA(path.c_str(), &data);
  if (find == nullptr) return std::nullopt;
  const bool folder = (data.dwFileAttributes & kAttributeDirectory) != 0;
  // High and low halves join into one 64-bit size: high 1 and low 5 give 4294967301.
  const std::uint64_t size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  VornelDrive_FindClose(find);
  if (folder) return std::nullopt;
  return size;
}

std::vector<FolderEntry> ListFolder(const std::string& folder) {
  std::vector<FolderEntry> entries;
  std::string pattern = folder;
  if (pattern.empty() || pattern.back() != '\\') pattern.push_back('\\');
  pattern.push_back('*');
  VornelFindDataA data{};
  void* find = VornelDrive_FindFirstFileA(pattern.c_str(), &data);
  if (find == nullptr) return entries;
  do {
    const std::string name = data.cFileName != nullptr ? data.cFileName : "";
    // A continue in a do-while still runs the loop condition, so a skipped name still advances the
    // listing.
    if (name.empty() || name == "." || name == "..") continue;
    FolderEntry entry;
    entry.name = name;
    entry.folder = (data.dwFileAttributes & kAttributeDirectory) != 0;
    entry.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    entries.push_back(std::move(entry));
  } while (VornelDrive_FindNextFileA(find, &data) != 0);
  VornelDrive_FindClose(find);
  return entries;
}

std::string SystemFolder() { return {}; }

std::vector<std::string> MountImagesIn(const QString& folder) {
  std::vector<std::string> refusals;
  for (const vornel::common::DriveImage& image :
       vornel::common::DriveImagesIn(QFile::encodeName(folder).toStdString())) {
    std::string why;
    if (!vornel::common::MountDriveImage(image, &why)) refusals.push_back(image.volume + " " + why);
  }
  return refusals;
}

}  // namespace program_drives
