// The one narrow interface through which the engine reaches volumes and files.
//
// It is shaped like the Windows calls it stands for (CreateFileA, DeviceIoControl with four control
// codes, free-space queries, directory listing, path tests, local time, sleep) so that the engine's
// logic reads like the operations it performs, and so that the Windows backend is a thin wrapper.
// Backends: the image backends (platform/fatimage, platform/ntfs) on the device floor of
// platform/device, the memory volume of tests and benchmarks (platform/memory), and the system's
// own volumes (platform/windows) behind platform/guarded's checks; ARCHITECTURE.md lists them all.
// On non-Windows builds a drive table routes each path to the backend mounted at its drive letter.
// The engine includes no platform header; it only sees this.
//
// Strings are 8-bit (UTF-8 on Linux, the ANSI code page on Windows) and of any length.
#pragma once

#include <cstdint>
#include <string>

#include "engine/interface/VornelProtocol.h"

namespace vornel {

// An open volume device or file. Backends hand out small positive numbers; kInvalidHandle is the
// value Windows calls INVALID_HANDLE_VALUE.
using Handle = std::int64_t;
inline constexpr Handle kInvalidHandle = -1;

// An open directory listing (FindFirstFileA's search handle).
using FindHandle = std::int64_t;
inline constexpr FindHandle kInvalidFindHandle = -1;

// Access, share, disposition and flag values, as Windows numbers them.
inline constexpr std::uint32_t kGenericRead = 0x80000000u;
inline constexpr std::uint32_t kGenericWrite = 0x40000000u;
inline constexpr std::uint32_t kFileShareRead = 0x1u;
inline constexpr std::uint32_t kFileShareWrite = 0x2u;
inline constexpr std::uint32_t kOpenExisting = 3u;
inline constexpr std::uint32_t kFileFlagBackupSemantics = 0x02000000u;

// Control codes.
inline constexpr std::uint32_t kIoctlDiskGetDriveGeometry = 0x00070000u;
inline constexpr std::uint32_t kFsctlGetVolumeBitmap = 0x0009006Fu;
inline constexpr std::uint32_t kFsctlGetRetrievalPointers = 0x00090073u;
inline constexpr std::uint32_t kFsctlMoveFile = 0x00090074u;

// Error codes a caller looks at.
inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorWriteProtect = 19;  // the volume refuses every change
inline constexpr std::uint32_t kErrorNotReady = 21;
inline constexpr std::uint32_t kErrorWriteFault = 29;
inline constexpr std::uint32_t kErrorSharingViolation = 32;  // another program writes the volume
inline constexpr std::uint32_t kErrorHandleEof = 38;         // a starting VCN past the file's end
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122;
inline constexpr std::uint32_t kErrorMoreData = 234;  // output buffer too small: partial result
inline constexpr std::uint32_t kErrorNoMoreFiles = 18;
inline constexpr std::uint32_t kErrorUnrecognizedVolume = 1005;  // the volume no longer reads as its file system
inline constexpr std::uint32_t kErrorVolumeChanged = 1110;       // ERROR_MEDIA_CHANGED: another program changed it
inline constexpr std::uint32_t kErrorFileCorrupt = 1392;         // a file whose records or chain are damaged

// File attribute bits of a listing entry.
inline constexpr std::uint32_t kAttrReadOnly = 0x1;
inline constexpr std::uint32_t kAttrHidden = 0x2;
inline constexpr std::uint32_t kAttrSystem = 0x4;
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;
inline constexpr std::uint32_t kAttrNormal = 0x80;
inline constexpr std::uint32_t kAttrTemporary = 0x100;
inline constexpr std::uint32_t kAttrSparse = 0x200;
inline constexpr std::uint32_t kAttrReparsePoint = 0x400;
inline constexpr std::uint32_t kAttrCompressed = 0x800;
inline constexpr std::uint32_t kAttrOffline = 0x1000;
inline constexpr std::uint32_t kAttrEncrypted = 0x4000;
inline constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;

// One directory entry as FindFirstFileA/FindNextFileA give it; the name is not cut to 260 bytes.
struct FindData {
  std::uint32_t attributes = 0;
  std::uint32_t sizeHigh = 0;
  std::uint32_t sizeLow = 0;
  std::string name;
};

struct LocalDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

struct DiskFreeSpace {  // GetDiskFreeSpaceA
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t bytesPerSector = 0;
  std::uint32_t freeClusters = 0;   // saturated at 2^32 - 1, as Windows does
  std::uint32_t totalClusters = 0;  // saturated at 2^32 - 1
};

struct DiskFreeSpaceEx {  // GetDiskFreeSpaceExA
  std::uint64_t freeBytesAvailable = 0;
  std::uint64_t totalBytes = 0;
  std::uint64_t totalFreeBytes = 0;
};

// The calls that act on one volume and its files. A backend mounted at a letter implements only
// these; the machine-wide calls below belong to whoever routes between volumes.
class PerVolumeOps {
 public:
  virtual ~PerVolumeOps() = default;

  // CreateFileA. path is either a device path "\\.\X:" or a full path "X:\dir\file".
  // Returns kInvalidHandle on failure (LastError tells why).
  virtual Handle CreateFile(const std::string& path, std::uint32_t access, std::uint32_t share,
                            std::uint32_t disposition, std::uint32_t flags) = 0;
  virtual bool CloseHandle(Handle handle) = 0;

  // DeviceIoControl with the byte layouts of WinIoctl.h. A too-small output buffer gives a partial
  // result, false, and LastError() == kErrorMoreData.
  virtual bool DeviceIoControl(Handle handle, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                               std::uint32_t outSize, std::uint32_t* bytesReturned) = 0;

  // GetLastError after a failed call on this object (the engine drives it from one thread).
  virtual std::uint32_t LastError() const = 0;

  virtual bool GetDiskFreeSpace(const std::string& root, DiskFreeSpace* out) = 0;
  virtual bool GetDiskFreeSpaceEx(const std::string& root, DiskFreeSpaceEx* out) = 0;
  virtual bool GetFileInformationByHandle(Handle handle) = 0;

  // FindFirstFileA with a pattern "X:\dir\*.*" (list a folder) or "X:\dir\name" (one entry).
  virtual FindHandle FindFirstFile(const std::string& pattern, FindData* out) = 0;
  virtual bool FindNextFile(FindHandle find, FindData* out) = 0;
  virtual bool FindClose(FindHandle find) = 0;

  virtual bool PathIsDirectory(const std::string& path) = 0;
  virtual bool PathFileExists(const std::string& path) = 0;
};

// What the engine talks to: every volume's calls, and the machine's local time and pauses.
class VolumeOps : public PerVolumeOps {
 public:
  virtual LocalDate GetLocalTime() = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
};

}  // namespace vornel

namespace vornel {
// The operations of this build's platform (the drive table on Linux, the Win32 calls on Windows).
// Chosen in one place, in platform/.
VolumeOps& PlatformOps();
}  // namespace vornel
