// The Win32 calls of one machine, one to one, shaped as PerVolumeOps. No decision is made here:
// every check before and after a move is GuardedVolume's (platform/guarded/), which wraps this.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "engine/volume/VolumeOps.h"

namespace vornel {

class Win32Calls final : public PerVolumeOps {
 public:
  Win32Calls();
  ~Win32Calls() override;

  Handle CreateFile(const std::string& path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                    std::uint32_t flags) override;
  bool CloseHandle(Handle handle) override;
  bool DeviceIoControl(Handle handle, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                       std::uint32_t outSize, std::uint32_t* bytesReturned) override;
  std::uint32_t LastError() const override;
  bool GetDiskFreeSpace(const std::string& root, DiskFreeSpace* out) override;
  bool GetDiskFreeSpaceEx(const std::string& root, DiskFreeSpaceEx* out) override;
  bool GetFileInformationByHandle(Handle handle) override;
  FindHandle FindFirstFile(const std::string& pattern, FindData* out) override;
  bool FindNextFile(FindHandle find, FindData* out) override;
  bool FindClose(FindHandle find) override;
  bool PathIsDirectory(const std::string& path) override;
  bool PathFileExists(const std::string& path) override;

 private:
  // The engine's handles are small numbers; the system's are pointers (32 or 64 bits).
  void* SystemHandle(Handle handle) const;
  mutable std::mutex mutex_;
  std::map<Handle, void*> handles_;
  std::map<FindHandle, void*> finds_;
  std::int64_t next_ = 1;
};

}  // namespace vornel
