// The drive-table exports: mounting FAT and NTFS images at letters, and the Windows calls the
// programs need for volumes, answered from the drive table.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/interface/ExportGuard.h"
#include "engine/interface/Vornel.h"
#include "platform/DriveTable.h"
#include "platform/ImageVolume.h"
#include "platform/VolumePath.h"
#include "platform/device/BlockDevice.h"
#include "platform/memory/LayoutCopy.h"

namespace {

using vornel::Drives;

// Why the last mount (or exclusion pattern) on this thread was refused.
thread_local std::string tMountError;

// What a find handle handed out by the exports holds: the table's handle and the current name,
// which the caller's VornelFindDataA points into.
struct ExportedFind {
  // `name` owns the text that the caller's cFileName points to. That pointer stays valid until the
  // next Fill on this find, or until VornelDrive_FindClose deletes it.
  vornel::FindHandle inner = vornel::kInvalidFindHandle;
  std::string name;
};

// The name is stored in the find before the pointer is taken, so the caller's pointer outlives
// `data`. Each call replaces the stored name, so a pointer taken from an earlier entry is stale
// once FindNextFileA succeeds.
void Fill(ExportedFind* find, const vornel::FindData& data, VornelFindDataA* out) {
  find->name = data.name;
  out->dwFileAttributes = data.attributes;
  out->nFileSizeHigh = data.sizeHigh;
  out->nFileSizeLow = data.sizeLow;
  out->cFileName = find->name.c_str();
}

// Copies text with its terminating zero; false when it does not fit.
bool CopyOut(const std::string& text, char* buffer, std::uint32_t size) {
  // A null buffer counts as success because the caller asked for nothing. For text "NTFS" the zero
  // makes 5 bytes, so a size of 4 returns false and writes nothing.
  if (buffer == nullptr) return true;
  if (text.size() + 1 > size) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

// Copies text into buffer, cut to fit, always zero-terminated (when there is room for the zero).
void CopyCut(const std::string& text, char* buffer, std::uint32_t size) {
  // Size 0 has already returned, so size - 1 cannot wrap. For "abcdef" with size 4, three bytes
  // are copied and the result is "abc".
  if (buffer == nullptr || size == 0) return;
  const std::size_t bytes = std::min<std::size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), bytes);
  buffer[bytes] = '\0';
}

// A rule's refused moves, and through `files` the distinct files they were of.
std::uint32_t TallyOut(const vornel::RefusalTally& tally, std::uint32_t* files) {
  // Both counts are narrowed to 32 bits.
  if (files) *files = static_cast<std::uint32_t>(tally.Files());
  return static_cast<std::uint32_t>(tally.Moves());
}

// The file of the calling thread's last refused move (empty: none) into buffer when it fits; its length.
std::int32_t LastMoveOut(const std::string& path, char* buffer, std::uint32_t size) {
  // The length is returned even when the path did not fit or the buffer is null, so a caller can
  // compare it with its size and retry. An empty path returns 0 and leaves the buffer as it was.
  if (!path.empty()) CopyOut(path, buffer, size);
  return static_cast<std::int32_t>(path.size());
}

// The volume mounted at "X:" (or "X:\..."), or nothing.
std::shared_ptr<vornel::MountedVolume> VolumeNamed(const char* volumeName) {
  // Both a null name and a name with no drive letter give no volume, as does a letter with nothing
  // mounted.
  if (volumeName == nullptr) return nullptr;
  const char letter = vornel::DriveLetterOf(volumeName);
  return letter == 0 ? nullptr : Drives().Volume(letter);
}

// "X:" or "X:\" (any case) of a mounted letter, else 0.
char MountedRoot(const char* rootPath) {
  if (rootPath == nullptr) return 0;
  const std::string root(rootPath);
  // Only "X:", "X:\" and "X:/" pass; a longer path such as "X:\dir" is refused even on a mounted
  // letter.
  if (!(root.size() == 2 || (root.size() == 3 && (root[2] == '\\' || root[2] == '/')))) return 0;
  const char letter = vornel::DriveLetterOf(root);
  return letter != 0 && Drives().Volume(letter) ? letter : 0;
}

}  // namespace

extern "C" {

// Each check that refuses stores its reason in tMountError and returns 0. The checks run in order:
// the arguments, the name's form, whether the letter is free, whether the image is already mounted
// elsewhere, whether the image opens, and finally whether the table accepts the volume.
VORNEL_API int32_t VornelDrive_Mount(const char* volumeName, const char* imagePath) {
  return vornel::Guarded<int32_t>(0, [&]() -> int32_t {
    // The error is cleared first so that VornelDrive_LastError describes only this call.
    tMountError.clear();
    if (volumeName == nullptr || imagePath == nullptr) {
      tMountError = "no volume name or image path given";
      return 0;
    }
    const std::string name(volumeName);
    if (name.size() != 2 || name[1] != ':' || vornel::DriveLetterOf(name) == 0) {
      tMountError = "a volume name is a letter A to Z and a colon, such as E:";
      return 0;
    }
    if (Drives().Volume(name[0])) {
      tMountError = std::string("drive ") + vornel::DriveLetterOf(name) + ": is already mounted";
      return 0;
    }
    // Said before opening: a second open of a mounted image would only meet its lock.
    std::uint64_t device = 0, inode = 0;
    // When the host identity cannot be read, the duplicate check is skipped and OpenImageVolume
    // reports the problem.
    if (vornel::device::BlockDevice::HostIdentityOf(imagePath, &device, &inode)) {
      if (const char other = Drives().LetterOfHost(device, inode)) {
        tMountError = std::string("this image is already mounted at ") + other + ":";
        return 0;
      }
    }
    std::string why;
    auto volume = vornel::OpenImageVolume(imagePath, &why);
    if (!volume) {
      tMountError = std::string(imagePath) + ": " + why;
      return 0;
    }
    // The table can still refuse here, and it supplies its own reason.
    if (!Drives().Mount(name, volume, &why)) {
      tMountError = why;
      return 0;
    }
    return 1;
  });
}

VORNEL_API int32_t VornelDrive_Unmount(const char* volumeName) {
  // The result is 1 only when the table reports the letter unmounted; a null name gives 0.
  return vornel::Guarded<int32_t>(0, [&] { return volumeName != nullptr && Drives().Unmount(volumeName) ? 1 : 0; });
}

// The pointer refers to this thread's string and changes with the next mount or exclusion call on
// the same thread.
VORNEL_API const char* VornelDrive_LastError(void) { return tMountError.c_str(); }

VORNEL_API void VornelDrive_SetPacing(int32_t on) {
  // Guarded's result is dropped; it only keeps an exception from leaving the export.
  vornel::Guarded<int32_t>(0, [&]() -> int32_t {
    Drives().SetPacing(on != 0);
    return 1;
  });
}

VORNEL_API int32_t VornelDrive_WriteRefusal(const char* volumeName, char* buffer, uint32_t bufferSize) {
  return vornel::Guarded<int32_t>(0, [&]() -> int32_t {
    // The buffer is emptied first, so every 0 returned leaves an empty string.
    CopyCut("", buffer, bufferSize);
    const auto volume = VolumeNamed(volumeName);
    if (!volume) return 0;
    const std::string reason = volume->WriteRefusal();
    // An empty reason means the volume accepts writes, so the call returns 0.
    if (reason.empty()) return 0;
    CopyCut(reason, buffer, bufferSize);
    return 1;
  });
}

VORNEL_API int32_t VornelDrive_FirstMoveFailure(const char* volumeName, char* buffer, uint32_t bufferSize) {
  return vornel::Guarded<int32_t>(0, [&]() -> int32_t {
    CopyCut("", buffer, bufferSize);
    const auto volume = VolumeNamed(volumeName);
    if (!volume) return 0;
    std::string reason;
    // The failure kind is returned as its integer value, and the reason is copied whether or not
    // it is empty.
    const vornel::MoveFailureKind kind = volume->FirstMoveFailure(&reason);
    CopyCut(reason, buffer, bufferSize);
    return static_cast<int32_t>(kind);
  });
}

VORNEL_API void VornelDrive_ClearMoveFailure(const char* volumeName) {
  vornel::Guarded<int32_t>(0, [&]() -> int32_t {
    // A name with nothing mounted is ignored.
    if (const auto volume = VolumeNamed(volumeName)) volume->ClearMoveFailure();
    return 0;
  });
}

VORNEL_API int32_t VornelDrive_AddMoveExclusion(const char* pattern) {
  return vornel::Guarded<int32_t>(0, [&]() -> int32_t {
    tMountError.clear();
    if (pattern == nullptr) {
      tMountError = "no pattern";
      return 0;
    }
    // Add writes its own refusal reason into tMountError.
    return Drives().Exclusions().Add(pattern, &tMountError) ? 1 : 0;
  });
}

VORNEL_API void VornelDrive_ClearMoveExclusions(void) {
  vornel::Guarded<int32_t>(0, []() -> int32_t {
    Drives().Exclusions().Clear();
    return 0;
  });
}

// A null path counts as not excluded.
VORNEL_API int32_t VornelDrive_IsMoveExcluded(const char* path) {
  return vornel::Guarded<int32_t>(
      0, [&]() -> int32_t { return path != nullptr && Drives().Exclusions().Excludes(path) ? 1 : 0; });
}

VORNEL_API uint32_t VornelDrive_ExcludedMoves(uint32_t* files) {
  return vornel::Guarded<uint32_t>(0, [&]() { return TallyOut(Drives().Exclusions().Refusals(), files); });
}

VORNEL_API int32_t VornelDrive_LastExcludedMove(char* buffer, uint32_t bufferSize) {
  return vornel::Guarded<int32_t>(
      0, [&]() { return LastMoveOut(vornel::DriveTable::LastExcludedMove(), buffer, bufferSize); });
}

VORNEL_API int32_t VornelDrive_UseLayoutCopy(const char* volumeName) {
  return vornel::Guarded<int32_t>(0, [&]() -> int32_t {
    tMountError.clear();
    const auto volume = VolumeNamed(volumeName);
    if (!volume) {
      tMountError = "nothing is mounted there";
      return 0;
    }
    // The name is rebuilt from the letter alone, so "X:\dir" selects the volume at "X:" too.
    const std::string name = std::string(1, vornel::DriveLetterOf(volumeName)) + ":";
    auto copy = vornel::CopyLayout(*volume, name, &tMountError);
    // The copy is made before anything is unmounted, so when CopyLayout fails the original volume
    // stays mounted and tMountError holds the reason.
    if (!copy) return 0;
    // The volume itself is let go unchanged: from here on only its copy answers at its letter.
    Drives().Unmount(name);
    return Drives().Mount(name, std::move(copy), &tMountError) ? 1 : 0;
  });
}

VORNEL_API void VornelDrive_SetFragmentSizeLimit(uint64_t bytes) {
  vornel::Guarded<int32_t>(0, [&]() -> int32_t {
    // The byte count is passed to the table's size rule unchanged.
    Drives().SizeRule().SetLimit(bytes);
    return 0;
  });
}

VORNEL_API uint32_t VornelDrive_SkippedMoves(uint32_t* files) {
  return vornel::Guarded<uint32_t>(0, [&]() { return TallyOut(Drives().SizeRule().Refusals(), files); });
}

VORNEL_API int32_t VornelDrive_LastSkippedMove(char* buffer, uint32_t bufferSize) {
  return vornel::Guarded<int32_t>(
      0, [&]() { return LastMoveOut(vornel::DriveTable::LastSkippedMove(), buffer, bufferSize); });
}

VORNEL_API uint32_t VornelDrive_GetLogicalDriveStringsA(uint32_t bufferLength, char* buffer) {
  return vornel::Guarded<uint32_t>(0, [&]() -> uint32_t {
    std::string all;
    // The list takes the form of GetLogicalDriveStrings. With E and F mounted it is "E:\", zero,
    // "F:\", zero, which is 8 bytes, plus a final zero, so 9 bytes are needed.
    for (char letter : Drives().Letters()) {
      all += letter;
      all += ":\\";
      all += '\0';
    }
    const auto needed = static_cast<uint32_t>(all.size());
    // A null or short buffer gets the size needed including the final zero (9 in the example),
    // while success returns the length without it (8). With nothing mounted, a buffer of at least
    // 1 byte receives a single zero and the call returns 0.
    if (buffer == nullptr || bufferLength < needed + 1) return needed + 1;
    std::memcpy(buffer, all.data(), all.size());
    buffer[all.size()] = '\0';
    return needed;
  });
}

VORNEL_API uint32_t VornelDrive_GetDriveTypeA(const char* rootPath) {
  // kDriveNoRootDir also answers a malformed or unmounted root, and any exception.
  return vornel::Guarded<uint32_t>(vornel::kDriveNoRootDir, [&]() -> uint32_t {
    const char letter = MountedRoot(rootPath);
    if (letter == 0) return vornel::kDriveNoRootDir;
    return Drives().Volume(letter)->Information().driveType;
  });
}

VORNEL_API int32_t VornelDrive_GetVolumeInformationA(const char* rootPath, char* volumeNameBuffer,
                                                     uint32_t volumeNameSize, uint32_t* serialNumber,
                                                     uint32_t* maximumComponentLength, uint32_t* fileSystemFlags,
                                                     char* fileSystemNameBuffer, uint32_t fileSystemNameSize) {
  return vornel::Guarded<int32_t>(0, [&]() -> int32_t {
    const char letter = MountedRoot(rootPath);
    if (letter == 0) return 0;
    const vornel::VolumeInformation info = Drives().Volume(letter)->Information();
    // The label is copied first. When the file-system name then does not fit, the label has
    // already been written but the call still returns 0 and sets no other output.
    if (!CopyOut(info.label, volumeNameBuffer, volumeNameSize)) return 0;
    if (!CopyOut(info.fileSystemName, fileSystemNameBuffer, fileSystemNameSize)) return 0;
    if (serialNumber) *serialNumber = info.serialNumber;
    if (maximumComponentLength) *maximumComponentLength = info.maximumComponentLength;
    // Case is preserved, names are Unicode on disk; nothing else of Windows' list applies.
    if (fileSystemFlags) *fileSystemFlags = 0x2 | 0x4;
    return 1;
  });
}

VORNEL_API int32_t VornelDrive_GetDiskFreeSpaceExA(const char* directory, uint64_t* freeBytesAvailable,
                                                   uint64_t* totalBytes, uint64_t* totalFreeBytes) {
  return vornel::Guarded<int32_t>(0, [&]() -> int32_t {
    if (directory == nullptr) return 0;
    vornel::DiskFreeSpaceEx space;
    // The directory goes to the table unchanged, and the table routes it by its drive letter.
    if (!Drives().GetDiskFreeSpaceEx(directory, &space)) return 0;
    if (freeBytesAvailable) *freeBytesAvailable = space.freeBytesAvailable;
    if (totalBytes) *totalBytes = space.totalBytes;
    if (totalFreeBytes) *totalFreeBytes = space.totalFreeBytes;
    return 1;
  });
}

VORNEL_API uint32_t VornelDrive_GetFileAttributesA(const char* path) {
  return vornel::Guarded<uint32_t>(vornel::kInvalidFileAttributes, [&]() -> uint32_t {
    if (path == nullptr) return vornel::kInvalidFileAttributes;
    std::string text(path);
    std::vector<std::string> components;
    if (!vornel::SplitVolumePath(text, &components)) return vornel::kInvalidFileAttributes;
    // No components means the path names the root itself. A mounted root is reported as a
    // directory without any search.
    if (components.empty()) return MountedRoot(path) ? vornel::kAttrDirectory : vornel::kInvalidFileAttributes;
    // A wildcard in the last component would make the lookup list matches rather than name one
    // entry, so it is refused.
    if (vornel::HasWildcard(components.back())) return vornel::kInvalidFileAttributes;
    while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.pop_back();
    vornel::FindData data;
    // With trailing separators stripped, the lookup gets the single-entry form "X:\dir\name".
    const vornel::FindHandle find = Drives().FindFirstFile(text, &data);
    if (find == vornel::kInvalidFindHandle) return vornel::kInvalidFileAttributes;
    // The search is closed at once; only the first entry's attributes are used.
    Drives().FindClose(find);
    return data.attributes;
  });
}

VORNEL_API void* VornelDrive_FindFirstFileA(const char* pattern, VornelFindDataA* data) {
  return vornel::Guarded<void*>(nullptr, [&]() -> void* {
    if (pattern == nullptr || data == nullptr) return nullptr;
    vornel::FindData first;
    // The wrapper is allocated before the search, so failure or an exception frees it. On success,
    // release hands ownership to the caller, who must return it through VornelDrive_FindClose.
    auto find = std::make_unique<ExportedFind>();
    find->inner = Drives().FindFirstFile(pattern, &first);
    if (find->inner == vornel::kInvalidFindHandle) return nullptr;
    Fill(find.get(), first, data);
    return find.release();
  });
}

VORNEL_API int32_t VornelDrive_FindNextFileA(void* find, VornelFindDataA* data) {
  return vornel::Guarded<int32_t>(0, [&]() -> int32_t {
    if (find == nullptr || data == nullptr) return 0;
    // The cast relies on `find` being a pointer returned by VornelDrive_FindFirstFileA that has
    // not yet been closed.
    auto* exported = static_cast<ExportedFind*>(find);
    vornel::FindData next;
    // When there is no next entry, `data` and the stored name are left as they were.
    if (!Drives().FindNextFile(exported->inner, &next)) return 0;
    Fill(exported, next, data);
    return 1;
  });
}

VORNEL_API int32_t VornelDrive_FindClose(void* find) {
  return vornel::Guarded<int32_t>(0, [&]() -> int32_t {
    if (find == nullptr) return 0;
    // Taking ownership first deletes the wrapper even if the inner close throws. After this call
    // the handle and any cFileName pointer from it are invalid.
    std::unique_ptr<ExportedFind> exported(static_cast<ExportedFind*>(find));
    Drives().FindClose(exported->inner);
    return 1;
  });
}

}  // extern "C"
