/*
 * Thin wrappers over the library's VornelDrive calls that turn their C-style buffers, handles and
 * split 32-bit values into std::string, vectors and plain structs. A failed query gives an empty
 * vector or string, a zeroed FreeSpaceBytes or false, not an exception. ListFolder runs a first,
 * next and close handle sequence over a wildcard pattern. MountImagesIn maps image files named by
 * one letter to volumes and collects each failure as text.
 */
#include "ProgramDrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>

#include "engine/interface/Vornel.h"

namespace program_drives {

std::vector<std::string> LogicalDriveStrings(std::uint32_t maxChars) {
  // One char more than announced, all zero, so the list stays terminated even when the call fills
  // all maxChars.
  std::vector<char> buffer(maxChars + 1, '\0');
  const std::uint32_t needed = VornelDrive_GetLogicalDriveStringsA(maxChars, buffer.data());
  std::vector<std::string> roots;
  // A result above maxChars is taken as a buffer too small for the list.
  if (needed > maxChars) return roots;  // nothing was written
  std::string root;
  for (std::uint32_t i = 0; i < needed; ++i) {
    if (buffer[i] == '\0') {
      if (!root.empty()) roots.push_back(root);
      root.clear();
    } else {
      root.push_back(buffer[i]);
    }
  }
  // Keeps a last root whose terminating NUL lies beyond needed.
  if (!root.empty()) roots.push_back(root);
  return roots;
}

std::uint32_t DriveType(const std::string& root) { return VornelDrive_GetDriveTypeA(root.c_str()); }

std::string FileSystemName(const std::string& root) {
  std::array<char, 12> volumeName{};
  std::array<char, 12> fileSystem{};
  std::uint32_t serial = 0;
  std::uint32_t maxComponent = 0;
  std::uint32_t flags = 0;
  if (VornelDrive_GetVolumeInformationA(root.c_str(), volumeName.data(), volumeName.size(), &serial, &maxComponent,
                                        &flags, fileSystem.data(), fileSystem.size()) == 0) {
    return {};
  }
  // Forces a terminator, so a name that fills all 12 characters is cut to 11 rather than read past
  // the array.
  fileSystem.back() = '\0';
  return fileSystem.data();
}

FreeSpaceBytes FreeSpace(const std::string& root) {
  FreeSpaceBytes space;
  if (VornelDrive_GetDiskFreeSpaceExA(root.c_str(), &space.freeAvailable, &space.totalBytes, &space.totalFree) == 0) {
    return {};
  }
  return space;
}

bool IsFolder(const std::string& path) {
  const std::uint32_t attributes = VornelDrive_GetFileAttributesA(path.c_str());
  // A result with all bits set is the failure value, which would otherwise pass the directory
  // test. A missing path therefore counts as no folder.
  return attributes != 0xFFFFFFFFu && (attributes & kAttributeDirectory) != 0;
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
    // In a do-while, continue jumps to the FindNext condition, so skipped entries still advance
    // the search.
    if (name.empty() || name == "." || name == "..") continue;
    FolderEntry entry;
    entry.name = name;
    entry.folder = (data.dwFileAttributes & kAttributeDirectory) != 0;
    // The high and low halves are joined: high 1 and low 5 give 4294967301.
    entry.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    entries.push_back(std::move(entry));
  } while (VornelDrive_FindNextFileA(find, &data) != 0);
  // Reached only after a successful FindFirst, because the early return leaves no handle to close.
  VornelDrive_FindClose(find);
  return entries;
}

std::string SystemFolder() { return {}; }

std::vector<std::string> MountImagesIn(const QString& folder) {
  std::vector<std::string> refusals;
  const QDir dir(folder);
  // The ? matches exactly one character, so D.img qualifies and DD.img does not. Entries come
  // sorted by name.
  for (const QFileInfo& image : dir.entryInfoList({QStringLiteral("?.img")}, QDir::Files, QDir::Name)) {
    const QChar letter = image.completeBaseName().at(0).toUpper();
    // Digits and other non-letters are skipped, and lower case was already raised, so d.img mounts
    // at D:.
    if (letter < QLatin1Char('A') || letter > QLatin1Char('Z')) continue;
    const std::string volume = std::string(1, static_cast<char>(letter.toLatin1())) + ":";
    if (VornelDrive_Mount(volume.c_str(), QFile::encodeName(image.absoluteFilePath()).constData()) == 0) {
      // Each refusal is the volume, a space, then the library's last error text.
      refusals.push_back(volume + " " + VornelDrive_LastError());
    }
  }
  return refusals;
}

}  // namespace program_drives
