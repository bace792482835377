#include "engine/defrag/MovePrimitives.h"

#include "engine/volume/IoctlLayouts.h"

namespace vornel {
namespace {

// Opens the file the way every move does: read access, others may read, folders with backup
// semantics (a folder cannot be opened otherwise).
Handle OpenForMove(VolumeOps& ops, const FileRecord& file) {
  return ops.CreateFile(file.Path, kGenericRead, kFileShareRead, kOpenExisting,
                        file.IsDirectory ? kFileFlagBackupSemantics : 0);
}

// Moves the file-relative clusters [vcn, vcn + length) to targetLcn, in requests of at most
// kMaxClustersPerMoveRequest clusters, updating the bitmap copy after each request that succeeded.
// True when all of them succeeded; stops at the first refusal.
bool MoveRange(VolumeOps& ops, VolumeContext& volume, Handle file, std::uint64_t vcn, std::uint64_t oldLcn,
               std::uint64_t targetLcn, std::uint64_t length) {
  std::uint64_t done = 0;
  do {
    const std::uint64_t chunk = length - done < kMaxClustersPerMoveRequest ? length - done : kMaxClustersPerMoveRequest;
    MoveFileData request{};
    request.fileHandle = file;
    request.startingVcn = static_cast<std::int64_t>(vcn + done);
    request.startingLcn = static_cast<std::int64_t>(targetLcn + done);
    request.clusterCount = static_cast<std::uint32_t>(chunk);
    std::uint32_t returned = 0;
    if (!ops.DeviceIoControl(volume.VolumeHandle, kFsctlMoveFile, &request, sizeof request, nullptr, 0, &returned))
      return false;
    if (volume.Bitmap) {
      // Free first, then mark: where old and new clusters overlap they end up in use.
      volume.Bitmap->MarkFree(oldLcn + done, chunk);
      volume.Bitmap->MarkUsed(targetLcn + done, chunk);
    }
    done += chunk;
  } while (done < length);
  return true;
}

}  // namespace

int MoveFileWhole(VolumeOps& ops, VolumeContext& volume, const FileRecord& file, std::uint64_t targetLcn) {
  const Handle handle = OpenForMove(ops, file);
  if (handle == kInvalidHandle) return 0;
  int result = 1;
  std::uint64_t vcn = 0;
  std::uint64_t target = targetLcn;
  for (const Extent& extent : file.Extents) {
    if (!MoveRange(ops, volume, handle, vcn, extent.Lcn, target, extent.Length)) {
      result = 0;
      break;
    }
    vcn += extent.Length;
    target += extent.Length;
  }
  ops.CloseHandle(handle);
  return result;
}

int MoveFileExtent(VolumeOps& ops, VolumeContext& volume, const FileRecord& file, std::size_t extentIndex,
                   std::uint64_t targetLcn) {
  if (extentIndex >= file.Extents.size()) return 0;
  const Handle handle = OpenForMove(ops, file);
  if (handle == kInvalidHandle) return 0;
  std::uint64_t vcn = 0;
  for (std::size_t i = 0; i < extentIndex; ++i) vcn += file.Extents[i].Length;
  const Extent& extent = file.Extents[extentIndex];
  const bool moved = MoveRange(ops, volume, handle, vcn, extent.Lcn, targetLcn, extent.Length);
  ops.CloseHandle(handle);
  return moved ? 1 : 0;
}

}  // namespace vornel
