/*
 * Carries the engine's volume operations straight to the Win32 ANSI calls. The system's file and
 * search handles stay inside two maps, and the engine gets small numeric ids in their place, all
 * drawn from one counter under one mutex. Every lookup of an id takes the lock, but the system
 * call runs after the lock is released. For a move-file control request, the engine's request
 * layout is rebuilt in the system's layout with its handle translated. Whatever is still open is
 * closed when the object is destroyed.
 */
#include "platform/windows/Win32Calls.h"

#include <windows.h>
// The engine's operations carry the calls' plain names; windows.h makes them macros of the A or W forms.
#undef CreateFile
#undef GetDiskFreeSpace
#undef GetDiskFreeSpaceEx
#undef FindFirstFile
#undef FindNextFile

#include <cstring>

#include "engine/volume/IoctlLayouts.h"

namespace vornel {
namespace {

// MOVE_FILE_DATA as the system lays it out: the handle is pointer-sized, the rest 8-aligned.
struct SystemMoveFileData {
  // Filled from MoveFileData.fileHandle after translation through handles_.
  HANDLE fileHandle;
  LARGE_INTEGER startingVcn;
  LARGE_INTEGER startingLcn;
  DWORD clusterCount;
};

// Copies only the attributes, the two halves of the size, and the name. The times and the short
// name are dropped.
void Fill(const WIN32_FIND_DATAA& data, FindData* out) {
  out->attributes = data.dwFileAttributes;
  out->sizeHigh = data.nFileSizeHigh;
  out->sizeLow = data.nFileSizeLow;
  out->name = data.cFileName;
}

}  // namespace

Win32Calls::Win32Calls() = default;

// Closes every system handle and search still mapped, so ids the engine never closed do not leak.
Win32Calls::~Win32Calls() {
  for (const auto& [id, handle] : handles_) ::CloseHandle(handle);
  for (const auto& [id, find] : finds_) ::FindClose(find);
}

// An id that is unknown or already closed yields INVALID_HANDLE_VALUE, which is what the system
// call then receives.
void* Win32Calls::SystemHandle(Handle handle) const {
  std::lock_guard lock(mutex_);
  const auto it = handles_.find(handle);
  return it == handles_.end() ? INVALID_HANDLE_VALUE : it->second;
}

Handle Win32Calls::CreateFile(const std::string& path, std::uint32_t access, std::uint32_t share,
                              std::uint32_t disposition, std::uint32_t flags) {
  // The system call runs outside the lock. Only the id assignment is guarded.
  const HANDLE handle = ::CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return kInvalidHandle;
  std::lock_guard lock(mutex_);
  // next_ is shared with FindFirstFile, so no file id and search id are ever equal.
  const Handle id = next_++;
  handles_[id] = handle;
  return id;
}

// The entry is removed under the lock, and the system handle is closed after the lock is released.
// A second close of the same id takes the unknown-id branch and sets ERROR_INVALID_HANDLE.
bool Win32Calls::CloseHandle(Handle handle) {
  HANDLE system = INVALID_HANDLE_VALUE;
  {
    std::lock_guard lock(mutex_);
    const auto it = handles_.find(handle);
    if (it == handles_.end()) {
      ::SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    system = it->second;
    handles_.erase(it);
  }
  return ::CloseHandle(system) != 0;
}

bool Win32Calls::DeviceIoControl(Handle handle, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                                 std::uint32_t outSize, std::uint32_t* bytesReturned) {
  // An unknown id reaches the system call as INVALID_HANDLE_VALUE.
  const HANDLE system = SystemHandle(handle);
  DWORD returned = 0;
  BOOL ok = FALSE;
  // Only this control code is rewritten. Every other code passes its buffers through unchanged.
  if (code == kFsctlMoveFile) {
    // The engine's file handle inside the request becomes the system's.
    if (in == nullptr || inSize < sizeof(MoveFileData)) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    // The request is copied out of the engine's buffer instead of read in place, so its alignment
    // does not matter.
    MoveFileData move{};
    std::memcpy(&move, in, sizeof move);
    SystemMoveFileData request{};
    // The file to move is named by an engine id as well, and it is looked up in the same map as
    // the volume handle.
    request.fileHandle = SystemHandle(move.fileHandle);
    request.startingVcn.QuadPart = move.startingVcn;
    request.startingLcn.QuadPart = move.startingLcn;
    request.clusterCount = move.clusterCount;
    // This request is sent without an output buffer. The caller's out and outSize are ignored
    // here.
    ok = ::DeviceIoControl(system, code, &request, sizeof request, nullptr, 0, &returned, nullptr);
  } else {
    ok = ::DeviceIoControl(system, code, const_cast<void*>(in), inSize, out, outSize, &returned, nullptr);
  }
  // bytesReturned is optional, and a null pointer skips it.
  if (bytesReturned) *bytesReturned = returned;
  return ok != 0;
}

// Reads the calling thread's last error, which is set either by the system call or by the
// SetLastError calls on the engine's own refusals.
std::uint32_t Win32Calls::LastError() const { return ::GetLastError(); }

bool Win32Calls::GetDiskFreeSpace(const std::string& root, DiskFreeSpace* out) {
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
  // On failure, *out is left untouched.
  if (!::GetDiskFreeSpaceA(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
    return false;
  *out = DiskFreeSpace{sectorsPerCluster, bytesPerSector, freeClusters, totalClusters};
  return true;
}

bool Win32Calls::GetDiskFreeSpaceEx(const std::string& root, DiskFreeSpaceEx* out) {
  ULARGE_INTEGER available{}, total{}, totalFree{};
  if (!::GetDiskFreeSpaceExA(root.c_str(), &available, &total, &totalFree)) return false;
  *out = DiskFreeSpaceEx{available.QuadPart, total.QuadPart, totalFree.QuadPart};
  return true;
}

// Only success is reported. The information read is discarded.
bool Win32Calls::GetFileInformationByHandle(Handle handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  return ::GetFileInformationByHandle(SystemHandle(handle), &information) != 0;
}

FindHandle Win32Calls::FindFirstFile(const std::string& pattern, FindData* out) {
  WIN32_FIND_DATAA data{};
  const HANDLE find = ::FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return kInvalidFindHandle;
  Fill(data, out);
  std::lock_guard lock(mutex_);
  // The id comes from the counter that CreateFile also uses.
  const FindHandle id = next_++;
  finds_[id] = find;
  return id;
}

bool Win32Calls::FindNextFile(FindHandle find, FindData* out) {
  HANDLE system = INVALID_HANDLE_VALUE;
  {
    std::lock_guard lock(mutex_);
    const auto it = finds_.find(find);
    // An unknown id leaves system as INVALID_HANDLE_VALUE, and that value is passed to
    // FindNextFileA.
    if (it != finds_.end()) system = it->second;
  }
  WIN32_FIND_DATAA data{};
  if (!::FindNextFileA(system, &data)) return false;
  Fill(data, out);
  return true;
}

// Mirrors CloseHandle: the entry is removed under the lock, and the search is closed after the
// lock is released.
bool Win32Calls::FindClose(FindHandle find) {
  HANDLE system = INVALID_HANDLE_VALUE;
  {
    std::lock_guard lock(mutex_);
    const auto it = finds_.find(find);
    if (it == finds_.end()) {
      ::SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    system = it->second;
    finds_.erase(it);
  }
  return ::FindClose(system) != 0;
}

bool Win32Calls::PathIsDirectory(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  // A path that does not exist gives INVALID_FILE_ATTRIBUTES, which has every bit set, so it is
  // tested first to avoid reading it as a directory.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Win32Calls::PathFileExists(const std::string& path) {
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace vornel
