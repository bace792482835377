/*
 * Puts checks in front of a system volume's calls. Each forwarded call first clears this layer's
 * thread-local refusal, so LastError gives the system's own error unless this layer refused the
 * last call itself. CreateFile refuses paths on the never-move list, keeps each file handle's path
 * for later moves, and asks on every device open whether the volume is dirty. Move, reached
 * through DeviceIoControl for kFsctlMoveFile, refuses while the volume is dirty or the file is
 * never moved, then reads the file's runs again to confirm the system's report. The mutex guards
 * only dirty_ and the handle-to-path map, never the system calls.
 */
#include "platform/guarded/GuardedVolume.h"

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/volume/IoctlLayouts.h"
#include "platform/guarded/GuardLayouts.h"
#include "platform/guarded/NeverMoved.h"

namespace vornel {
namespace {

// A refusal of this layer, per thread as GetLastError is; cleared by every forwarded call.
thread_local std::uint32_t tOwnError = kErrorSuccess;
// The flag, not the value, says whether a refusal is current, so ForgetOwnError can leave
// tOwnError stale: LastError ignores it until the next Refuse.
thread_local bool tOwnErrorSet = false;

void ForgetOwnError() { tOwnErrorSet = false; }

// A volume whose state cannot be read counts as dirty: nothing is moved on a guess.
bool AskDirty(PerVolumeOps& system, Handle device) {
  std::uint32_t flags = 0;
  std::uint32_t returned = 0;
  // A failed query or a short answer (for example 0 of 4 bytes returned) takes the early return,
  // so the volume counts as dirty.
  if (!system.DeviceIoControl(device, kFsctlIsVolumeDirty, nullptr, 0, &flags, sizeof flags, &returned) ||
      returned < sizeof flags)
    return true;
  return (flags & kVolumeIsDirty) != 0;
}

}  // namespace

GuardedVolume::GuardedVolume(std::string volumeName, std::shared_ptr<PerVolumeOps> system,
                             VolumeInformation information)
    : volumeName_(std::move(volumeName)), system_(std::move(system)), information_(std::move(information)) {}

bool GuardedVolume::Refuse(std::uint32_t error) {
  tOwnError = error;
  tOwnErrorSet = true;
  return false;
}

std::uint32_t GuardedVolume::LastError() const { return tOwnErrorSet ? tOwnError : system_->LastError(); }

Handle GuardedVolume::CreateFile(const std::string& path, std::uint32_t access, std::uint32_t share,
                                 std::uint32_t disposition, std::uint32_t flags) {
  // rfind from position 0 tests for the "\\.\" prefix only. Device opens skip the never-move check
  // and are not entered in filePaths_.
  const bool device = path.rfind("\\\\.\\", 0) == 0;
  if (!device && IsNeverMoved(path)) {
    Refuse(kErrorAccessDenied);
    return kInvalidHandle;
  }
  ForgetOwnError();
  const Handle handle = system_->CreateFile(path, access, share, disposition, flags);
  if (handle == kInvalidHandle) return handle;
  if (device) {
    // Asked each time the engine opens the volume, so a volume made dirty meanwhile is caught.
    const bool dirty = AskDirty(*system_, handle);
    std::lock_guard lock(mutex_);
    // Overwritten on each device open, so a later clean answer also lifts an earlier refusal.
    dirty_ = dirty;
  } else {
    std::lock_guard lock(mutex_);
    filePaths_[handle] = path;
  }
  return handle;
}

bool GuardedVolume::CloseHandle(Handle handle) {
  {
    std::lock_guard lock(mutex_);
    // Erased before the system closes the handle, so a handle value the system hands out again
    // never inherits the old path.
    filePaths_.erase(handle);
  }
  ForgetOwnError();
  return system_->CloseHandle(handle);
}

Handle GuardedVolume::OpenDevice() {
  ForgetOwnError();
  return system_->CreateFile("\\\\.\\" + volumeName_, kGenericRead | kGenericWrite, kFileShareRead | kFileShareWrite,
                             kOpenExisting, 0);
}

bool GuardedVolume::CheckDirty() {
  const Handle device = OpenDevice();
  // Stays true when the device cannot be opened, matching AskDirty's rule that an unknown state
  // counts as dirty.
  bool dirty = true;
  if (device != kInvalidHandle) {
    dirty = AskDirty(*system_, device);
    system_->CloseHandle(device);
  }
  std::lock_guard lock(mutex_);
  dirty_ = dirty;
  return dirty;
}

std::string GuardedVolume::WriteRefusal() const {
  std::lock_guard lock(mutex_);
  if (!dirty_) return {};
  return volumeName_ + " is marked dirty by the file system: run the disk check first (chkdsk " + volumeName_ +
         " /f), then defragment";
}

bool GuardedVolume::ReadRunsAgain(Handle file, RetrievedRuns* runs) { return ReadRetrievedRuns(*system_, file, runs); }

bool GuardedVolume::Move(Handle volume, const void* in, std::uint32_t inSize) {
  if (in == nullptr || inSize < sizeof(MoveFileData)) return Refuse(kErrorInvalidParameter);
  MoveFileData move{};
  // Copied out of the caller's buffer, so its alignment does not matter; bytes past
  // sizeof(MoveFileData) are ignored.
  std::memcpy(&move, in, sizeof move);
  std::string path;
  bool dirty = false;
  {
    std::lock_guard lock(mutex_);
    dirty = dirty_;
    const auto it = filePaths_.find(move.fileHandle);
    // A handle not opened through this volume leaves path empty.
    if (it != filePaths_.end()) path = it->second;
  }
  // The lock is released before this point because WriteRefusal takes the same non-recursive mutex
  // again.
  if (dirty) {
    failures_.Note(MoveFailureKind::kSystem, WriteRefusal());
    return Refuse(kErrorWriteProtect);
  }
  if (IsNeverMoved(path)) return Refuse(kErrorAccessDenied);
  ForgetOwnError();
  // The own error was just cleared, so on failure LastError reports the system's code, the same
  // one noted here.
  if (!system_->DeviceIoControl(volume, kFsctlMoveFile, &move, sizeof move, nullptr, 0, nullptr)) {
    const std::uint32_t error = system_->LastError();
    failures_.Note(MoveFailureKindOf(error), MoveErrorText(error));
    return false;
  }
  RetrievedRuns runs;
  if (!ReadRunsAgain(move.fileHandle, &runs) ||
      !RangeLiesAt(runs, move.startingVcn, move.startingLcn, move.clusterCount)) {
    failures_.Note(MoveFailureKind::kLayout,
                   "the system reported the move of " + path + " done, but its clusters are not at the target");
    return Refuse(kErrorMoveNotAtTarget);
  }
  return true;
}

bool GuardedVolume::DeviceIoControl(Handle handle, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                                    std::uint32_t outSize, std::uint32_t* bytesReturned) {
  if (code == kFsctlMoveFile) {
    // Moves produce no output, so the count is zeroed before any refusal returns.
    if (bytesReturned) *bytesReturned = 0;
    return Move(handle, in, inSize);
  }
  ForgetOwnError();
  return system_->DeviceIoControl(handle, code, in, inSize, out, outSize, bytesReturned);
}

bool GuardedVolume::GetDiskFreeSpace(const std::string& root, DiskFreeSpace* out) {
  ForgetOwnError();
  return system_->GetDiskFreeSpace(root, out);
}

bool GuardedVolume::GetDiskFreeSpaceEx(const std::string& root, DiskFreeSpaceEx* out) {
  ForgetOwnError();
  return system_->GetDiskFreeSpaceEx(root, out);
}

bool GuardedVolume::GetFileInformationByHandle(Handle handle) {
  ForgetOwnError();
  return system_->GetFileInformationByHandle(handle);
}

FindHandle GuardedVolume::FindFirstFile(const std::string& pattern, FindData* out) {
  ForgetOwnError();
  return system_->FindFirstFile(pattern, out);
}

bool GuardedVolume::FindNextFile(FindHandle find, FindData* out) {
  ForgetOwnError();
  return system_->FindNextFile(find, out);
}

bool GuardedVolume::FindClose(FindHandle find) {
  ForgetOwnError();
  return system_->FindClose(find);
}

bool GuardedVolume::PathIsDirectory(const std::string& path) {
  ForgetOwnError();
  return system_->PathIsDirectory(path);
}

bool GuardedVolume::PathFileExists(const std::string& path) {
  ForgetOwnError();
  return system_->PathFileExists(path);
}

}  // namespace vornel
