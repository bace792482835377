// The calls every image backend answers alike through its handles: opening and closing the volume
// and its files, free space, the listings and path tests over its folder tree, the first steps of
// a device-control request and the record of refused moves. Written once, so that the FAT, exFAT
// and NTFS volumes open, refuse, list and report exactly alike; a backend derives from
// ImageVolumeHandles<Backend, Tree> and keeps only what its file system makes its own.
//
// What the backend supplies (the base reaches it without virtual calls, so that the per-file
// calls of an analysis stay inlined):
//   device::BlockDevice& Device(), and its const    the bytes under the volume
//   const Tree& Tree() const                        the folders as last read (FolderTree)
//   Tree::Id Lookup(const std::string& path) const  the node a full path names, or Tree::kNone
//   Tree::Id Resolve(const std::string& path, bool* parentFound)
//                                                   the same for CreateFile, which tells a missing
//                                                   file from a missing folder
//   bool Refresh()                                  the copy made to match the disk; false when
//                                                   the disk no longer holds a readable volume
//   CommitMoves()                                   the pending moves made durable (its result,
//                                                   if any, is not looked at here)
//   void CloseVolume()                              what closing the volume's handle makes
//                                                   durable, before the device's use ends
//   bool MovePending(Tree::Id node)                 whether the node has moves not yet durable
//   bool Unreadable() const                         the disk no longer holds a readable volume
//   static FindData ListingEntry(const Node& node)  a node as FindFirstFile lists it
//   ClusterSpace Space() const                      sizes and counts for the free-space calls
//   std::uint32_t SectorBytes() const               the sector size the drive geometry reports
//   VolumeBitmap, RetrievalPointers, MoveFile       the answers DispatchControl routes to
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/volume/IoctlLayouts.h"
#include "engine/volume/VolumeOps.h"
#include "platform/VolumePath.h"
#include "platform/backend/ControlDispatch.h"
#include "platform/backend/ControlReplies.h"
#include "platform/backend/FolderListing.h"
#include "platform/backend/HandleTable.h"
#include "platform/backend/MountedVolume.h"
#include "platform/backend/MoveFailureRecord.h"
#include "platform/backend/TreeListing.h"
#include "platform/device/BlockDevice.h"
#include "platform/device/ImageDiskShape.h"

namespace vornel {

// What the free-space calls report of a volume.
struct ClusterSpace {
  std::uint32_t bytesPerSector = 0;
  std::uint64_t clusterBytes = 0;
  std::uint64_t totalClusters = 0;
  std::uint64_t freeClusters = 0;
};

template <class Backend, class TreeType>
class ImageVolumeHandles : public MountedVolume {
 public:
  using NodeId = typename TreeType::Id;

  // Why the last refused move was refused: its error code and a reason for the user, such as
  // "the volume was changed by another program: ...". Kept until the next refusal.
  struct MoveFailure {
    std::uint32_t error = 0;
    std::string reason;
  };
  const MoveFailure& LastMoveFailure() const { return lastMoveFailure_; }

  // MountedVolume
  bool HostIdentity(std::uint64_t* device, std::uint64_t* inode) const override {
    const device::BlockDevice& bytes = Self().Device();
    if (bytes.HostDevice() == 0 && bytes.HostInode() == 0) return false;
    *device = bytes.HostDevice();
    *inode = bytes.HostInode();
    return true;
  }
  MoveFailureKind FirstMoveFailure(std::string* reason) const override { return moveFailures_.First(reason); }
  void ClearMoveFailure() override { moveFailures_.Clear(); }

  // VolumeOps
  Handle CreateFile(const std::string& path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                    std::uint32_t flags) override {
    (void)access;
    (void)share;
    if (disposition != kOpenExisting) {
      Fail(kErrorAccessDenied);  // an image volume only opens what exists
      return kInvalidHandle;
    }
    OpenObject object;
    if (IsDevicePath(path)) {
      object.isVolume = true;
      // Whoever opens the volume is about to act on it: from what the disk holds now, kept from
      // other writers until it is closed.
      Self().Device().BeginUse();
      if (!Self().Refresh()) {
        Self().Device().EndUse();
        Fail(kErrorUnrecognizedVolume);
        return kInvalidHandle;
      }
    } else {
      // Into the storage of the last closed file's path: an analysis opens every file in turn, one
      // at a time, and would otherwise allocate and free a path for each.
      object.path = std::move(sparePath_);
      object.path.assign(path);
      bool parentFound = false;
      object.node = Self().Resolve(path, &parentFound);
      if (object.node == TreeType::kNone) {
        Fail(parentFound ? kErrorFileNotFound : kErrorPathNotFound);
        return kInvalidHandle;
      }
      // As on Windows, a folder opens only with backup semantics.
      if (Self().Tree().At(object.node).IsDirectory() && !(flags & kFileFlagBackupSemantics)) {
        Fail(kErrorAccessDenied);
        return kInvalidHandle;
      }
    }
    const Handle handle = nextId_++;
    handles_.emplace(handle, std::move(object));
    lastError_ = kErrorSuccess;
    return handle;
  }

  bool CloseHandle(Handle handle) override {
    const auto it = handles_.find(handle);
    if (it == handles_.end()) return Fail(kErrorInvalidHandle);
    const bool volume = it->second.isVolume;
    sparePath_ = std::move(it->second.path);
    handles_.erase(it);
    if (volume) {
      // A pass (finished or stopped) closes the volume before it reports: its moves are durable then.
      Self().CloseVolume();
      Self().Device().EndUse();
    }
    return true;
  }

  bool GetFileInformationByHandle(Handle handle) override {
    return handles_.count(handle) != 0 || Fail(kErrorInvalidHandle);
  }

  std::uint32_t LastError() const override { return lastError_; }

  bool GetDiskFreeSpace(const std::string& root, DiskFreeSpace* out) override {
    Self().CommitMoves();
    std::vector<std::string> components;
    if (!SplitVolumePath(root, &components)) return Fail(kErrorPathNotFound);
    const ClusterSpace space = Self().Space();
    // The counts are 32 bits wide: a larger volume reports the most they can hold, as Windows does.
    const auto saturated = [](std::uint64_t n) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, ~0u)); };
    out->bytesPerSector = space.bytesPerSector;
    out->sectorsPerCluster = static_cast<std::uint32_t>(space.clusterBytes / space.bytesPerSector);
    out->freeClusters = saturated(space.freeClusters);
    out->totalClusters = saturated(space.totalClusters);
    return true;
  }

  bool GetDiskFreeSpaceEx(const std::string& root, DiskFreeSpaceEx* out) override {
    Self().CommitMoves();
    std::vector<std::string> components;
    if (!SplitVolumePath(root, &components) || Self().Tree().Find(components) == TreeType::kNone)
      return Fail(kErrorPathNotFound);
    const ClusterSpace space = Self().Space();
    out->totalBytes = space.totalClusters * space.clusterBytes;
    out->totalFreeBytes = space.freeClusters * space.clusterBytes;
    out->freeBytesAvailable = out->totalFreeBytes;
    return true;
  }

  FindHandle FindFirstFile(const std::string& pattern, FindData* out) override {
    Self().CommitMoves();
    std::vector<FindData> entries;
    // A lambda rather than the function itself, whose pointer would be called for every entry
    // listed instead of being inlined.
    const auto entryOf = [](const auto& node) { return Backend::ListingEntry(node); };
    if (const std::uint32_t error = TreeEntries(Self().Tree(), pattern, entryOf, &entries); error != kErrorSuccess) {
      Fail(error);
      return kInvalidFindHandle;
    }
    const FindHandle find = nextId_++;
    listings_.Open(find, std::move(entries), out);
    lastError_ = kErrorSuccess;
    return find;
  }

  bool FindNextFile(FindHandle find, FindData* out) override {
    const std::uint32_t error = listings_.Next(find, out);
    return error == kErrorSuccess || Fail(error);
  }

  bool FindClose(FindHandle find) override { return listings_.Close(find) || Fail(kErrorInvalidHandle); }

  bool PathIsDirectory(const std::string& path) override { return PathTestOf(path, PathTest::kIsDirectory); }
  bool PathFileExists(const std::string& path) override { return PathTestOf(path, PathTest::kExists); }

  bool DeviceIoControl(Handle handle, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                       std::uint32_t outSize, std::uint32_t* bytesReturned) override {
    const auto it = handles_.find(handle);
    if (it == handles_.end()) return Fail(kErrorInvalidHandle);
    // The volume's bitmap and a moved file's extents are durable before they are reported.
    if (code == kFsctlGetVolumeBitmap || (code == kFsctlGetRetrievalPointers && !it->second.isVolume &&
                                          it->second.node != TreeType::kNone && Self().MovePending(it->second.node)))
      Self().CommitMoves();
    // What the request needs of the handle, as the commit (which may read the volume again) left it.
    const bool isVolume = it->second.isVolume;
    const NodeId node = it->second.node;
    // A volume that no longer reads as its file system, or a file whose path another program
    // removed since it was opened. A move is refused by the backend, with the reason.
    const std::uint32_t gone = Self().Unreadable()                    ? kErrorUnrecognizedVolume
                               : !isVolume && node == TreeType::kNone ? kErrorFileNotFound
                                                                      : kErrorSuccess;
    if (gone != kErrorSuccess && code != kFsctlMoveFile) {
      if (bytesReturned) *bytesReturned = 0;
      return Fail(gone);
    }
    return DispatchControl(Self(), code, isVolume, node, ControlBuffers{in, inSize, out, outSize, bytesReturned});
  }

 protected:
  struct OpenObject {
    bool isVolume = false;
    NodeId node = TreeType::kNone;  // kNone when the path is gone since the folders were read again
    std::string path;               // to find the node again when the folders are read again
  };

  bool Fail(std::uint32_t error) {
    lastError_ = error;
    return false;
  }
  void Succeed() { lastError_ = kErrorSuccess; }

  // After the folders were read again: an open file keeps naming what its path names now, as a
  // file opened before another program changed the volume would on Windows only if it was not
  // deleted (moves check it again anyway); nothing, when the volume no longer reads.
  void FindOpenFilesAgain() {
    const bool readable = !Self().Unreadable();
    for (auto& [handle, object] : handles_) {
      if (!object.isVolume) object.node = readable ? Self().Lookup(object.path) : TreeType::kNone;
    }
  }

  // The file a move request names, once the request reads as one; nullptr (failed with the
  // error) when its buffer is too short or its handle is not an open file. Its entry stays where
  // it is while the move runs: nothing opens or closes a handle meanwhile.
  OpenObject* MoveTarget(const ControlBuffers& buffers, MoveFileData* request) {
    if (buffers.in == nullptr || buffers.inSize < sizeof(MoveFileData)) {
      Fail(kErrorInvalidParameter);
      return nullptr;
    }
    std::memcpy(request, buffers.in, sizeof *request);
    const auto file = handles_.find(request->fileHandle);
    if (file == handles_.end() || file->second.isVolume) {
      Fail(kErrorInvalidHandle);
      return nullptr;
    }
    return &file->second;
  }

  // The reason a move of a file another program removed is refused with.
  static std::string GoneReason(const OpenObject& file) {
    return "the volume was changed by another program: \"" + file.path + "\" is no longer there";
  }

  // A refused move: noted for the programs and the tests, and failed with its error.
  void NoteMoveFailure(std::uint32_t error, std::string reason) {
    if (reason.empty()) reason = MoveErrorText(error);
    moveFailures_.Note(MoveFailureKindOf(error), reason);
    lastMoveFailure_ = {error, std::move(reason)};
  }
  bool RefuseMove(std::uint32_t error, std::string reason) {
    NoteMoveFailure(error, std::move(reason));
    return Fail(error);
  }

  // A batch of moves its commit stopped: noted with the reason the user reads. A failed write is
  // told by the system's own words; any other stop (another program changed what the batch relied
  // on) by the mover's reason and what became of the batch, "not completed" or "not made" as each
  // file system's messages say it. The backend reads the volume again afterwards: only the disk
  // knows which writes were made.
  void ReportFailedBatch(std::uint32_t error, std::string reason, const char* notDone) {
    if (error == kErrorWriteFault) {
      if (const int system = Self().Device().LastWriteError(); system != 0)
        reason = std::string("a write to the volume failed: ") + std::strerror(system) +
                 "; every file of the batch was left on its old or its new clusters, intact";
    } else {
      reason +=
          std::string("; the batch of moves was ") + notDone + " (its files are intact) and the volume was read again";
    }
    NoteMoveFailure(error, std::move(reason));
  }

  // IOCTL_DISK_GET_DRIVE_GEOMETRY: the image's disk shape.
  bool DriveGeometry(const ControlBuffers& buffers) {
    device::BlockDevice& bytes = Self().Device();
    const DiskGeometry g = device::ImageDiskGeometry(Self().SectorBytes(), bytes.Size(), bytes.IsBlockDevice());
    const std::uint32_t error = DriveGeometryReply(g, buffers);
    return error == kErrorSuccess || Fail(error);
  }

  MoveFailureRecord moveFailures_;  // the first since mounting or the last clear, for the programs
  MoveFailure lastMoveFailure_;     // the latest, for tests and the benchmarks

 private:
  Backend& Self() { return static_cast<Backend&>(*this); }
  const Backend& Self() const { return static_cast<const Backend&>(*this); }

  bool PathTestOf(const std::string& path, PathTest test) {
    return AnswerPathTest(
        Self().Tree(), path, test, [this](const std::string& p) { return Self().Lookup(p); },
        [this] { return Self().Refresh(); });
  }

  HandleTable<OpenObject> handles_;
  std::string sparePath_;  // a closed file's path, its storage kept for the next open
  ListingHandles listings_;
  std::int64_t nextId_ = 1;  // handles and find handles share the numbers, as on Windows
  std::uint32_t lastError_ = 0;
};

}  // namespace vornel
