// A volume of the system itself (a Windows volume), mounted at its letter behind the checks that
// the plain system calls do not make:
//   - a volume the file system marks dirty is analysed but never changed: every move is refused
//     until the disk check has run (WriteRefusal says so);
//   - files on the never-move list (NeverMoved.h) cannot be opened, so they count as unmovable,
//     and a move of one is refused;
//   - every move the system reports done is checked against the file's retrieval pointers read
//     again, and reported failed (kErrorMoveNotAtTarget) unless the range lies exactly at the target.
// Whether the disk is solid-state is the programs' question (common/DiskKind.h), asked before a pass.
// The system's calls come through `system`: the Win32 calls on Windows, a stand-in in the tests.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/backend/MountedVolume.h"
#include "platform/guarded/MoveVerification.h"

namespace vornel {

class GuardedVolume final : public MountedVolume {
 public:
  // volumeName: "X:". information: what the system says of the volume (label, file system, type).
  GuardedVolume(std::string volumeName, std::shared_ptr<PerVolumeOps> system, VolumeInformation information);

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

  VolumeInformation Information() const override { return information_; }
  std::string WriteRefusal() const override;
  MoveFailureKind FirstMoveFailure(std::string* reason) const override { return failures_.First(reason); }
  void ClearMoveFailure() override { failures_.Clear(); }

  // Asks the device whether the file system marks the volume dirty; true when it does (or cannot say).
  bool CheckDirty();

 private:
  // Opens the volume's device for a query of its own; kInvalidHandle on failure.
  Handle OpenDevice();
  bool Refuse(std::uint32_t error);
  bool Move(Handle volume, const void* in, std::uint32_t inSize);
  bool ReadRunsAgain(Handle file, RetrievedRuns* runs);

  const std::string volumeName_;
  const std::shared_ptr<PerVolumeOps> system_;
  const VolumeInformation information_;
  MoveFailureRecord failures_;
  mutable std::mutex mutex_;
  std::map<Handle, std::string> filePaths_;  // the files this volume opened, by handle
  bool dirty_ = false;
};

}  // namespace vornel
