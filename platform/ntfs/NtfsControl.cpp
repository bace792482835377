// The device-control requests of an NTFS volume: drive geometry, volume bitmap, retrieval
// pointers and moves. Clusters are NTFS's own LCNs: the boot sector's cluster is cluster 0, as
// Windows numbers them.
#include <cstring>

#include "engine/volume/IoctlLayouts.h"
#include "platform/backend/ControlReplies.h"
#include "platform/device/ImageDiskShape.h"
#include "platform/ntfs/NtfsMover.h"
#include "platform/ntfs/NtfsVolume.h"

namespace vornel::ntfs {
bool NtfsVolume::DeviceIoControl(Handle handle, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                                 std::uint32_t outSize, std::uint32_t* bytesReturned) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return Fail(kErrorInvalidHandle);
  // The volume's state and a moved file's extents are durable before they are reported.
  if (code == kFsctlGetVolumeBitmap ||
      (code == kFsctlGetRetrievalPointers && !it->second.isVolume && it->second.node != kNoNode && mover_ &&
       mover_->IsPending(tree_.At(it->second.node).mftRecord)))
    CommitMoves();
  // What the request needs of the handle (its path stays with it: a request is made for every file).
  const bool isVolume = it->second.isVolume;
  const NodeId node = it->second.node;
  // A volume that no longer reads as NTFS, or a file whose path another program removed since it
  // was opened.
  const std::uint32_t gone = unreadable_                    ? kErrorUnrecognizedVolume
                             : !isVolume && node == kNoNode ? kErrorFileNotFound
                                                            : kErrorSuccess;
  if (gone != kErrorSuccess && code != kFsctlMoveFile) {
    if (bytesReturned) *bytesReturned = 0;
    return Fail(gone);
  }
  return DispatchControl(*this, code, isVolume, node, ControlBuffers{in, inSize, out, outSize, bytesReturned});
}

bool NtfsVolume::DriveGeometry(const ControlBuffers& buffers) {
  const DiskGeometry g = device::ImageDiskGeometry(sectorBytes_, block_->Size(), block_->IsBlockDevice());
  const std::uint32_t error = DriveGeometryReply(g, buffers);
  return error == kErrorSuccess || Fail(error);
}

bool NtfsVolume::VolumeBitmap(const ControlBuffers& buffers) {
  const std::uint32_t error = VolumeBitmapReply(
      totalClusters_, buffers, [this](std::uint64_t start, std::uint64_t clusters, std::uint8_t* bits) {
        std::memcpy(bits, bitmap_.data() + start / 8, (clusters + 7) / 8);
      });
  return error == kErrorSuccess || Fail(error);
}

bool NtfsVolume::RetrievalPointers(NodeId id, const ControlBuffers& buffers) {
  if (const std::uint32_t unsound = CheckRetrievalBuffers(buffers); unsound != kErrorSuccess) return Fail(unsound);
  const Node& node = tree_.At(id);
  if (node.damaged) return Fail(kErrorFileCorrupt);
  // Files this backend never moves are reported so that the engine leaves them alone; their
  // clusters stay in use in the bitmap. Folders report no clusters of their own.
  if (node.unmovable != Unmovable::kNo && !node.IsDirectory()) return Fail(kErrorAccessDenied);
  // The node's runs are in the reply's shape already (a sparse run's LCN is negative): they are
  // answered from where they are, as every file of an analysis asks for them.
  const std::uint32_t error = RetrievalPointersFromRuns(buffers, tree_.Runs(id));
  return error == kErrorSuccess || Fail(error);
}

bool NtfsVolume::RefuseMove(std::uint32_t error, std::string reason) {
  if (reason.empty()) reason = MoveErrorText(error);
  moveFailures_.Note(MoveFailureKindOf(error), reason);
  return Fail(error);
}

bool NtfsVolume::MoveFile(const ControlBuffers& buffers) {
  const void* const in = buffers.in;
  const std::uint32_t inSize = buffers.inSize;
  if (in == nullptr || inSize < sizeof(MoveFileData)) return Fail(kErrorInvalidParameter);
  MoveFileData request;
  std::memcpy(&request, in, sizeof request);
  auto file = handles_.find(request.fileHandle);
  if (file == handles_.end() || file->second.isVolume) return Fail(kErrorInvalidHandle);
  ++moveRequests_;
  if (unreadable_) return RefuseMove(kErrorUnrecognizedVolume, "the volume no longer reads as NTFS: " + unreadableWhy_);
  if (const std::string refusal = WriteRefusal(); !refusal.empty()) return RefuseMove(kErrorWriteProtect, refusal);
  if (!writable_) return RefuseMove(kErrorWriteProtect, "the volume is not open for writing");
  if (const std::string busy = block_->WriteBlocker(); !busy.empty()) return RefuseMove(kErrorSharingViolation, busy);
  if (file->second.node == kNoNode) {
    return RefuseMove(kErrorVolumeChanged,
                      "the volume was changed by another program: \"" + file->second.path + "\" is no longer there");
  }
  if (const NodeId id = file->second.node; tree_.At(id).damaged)
    return RefuseMove(kErrorFileCorrupt, "\"" + tree_.At(id).name + "\" is damaged: " + tree_.DamageOf(id));
  auto move = [&](std::vector<Run>* runs) {
    return mover_->Move(tree_.At(file->second.node), tree_.Runs(file->second.node), request.startingVcn,
                        request.startingLcn, request.clusterCount, runs);
  };
  std::vector<Run> runs;
  MoveResult result = move(&runs);
  if (result.commitFirst) {
    if (const std::uint32_t error = CommitMoves(); error != 0) return Fail(error);
    if (file->second.node == kNoNode) {
      return RefuseMove(kErrorVolumeChanged,
                        "the volume was changed by another program: \"" + file->second.path + "\" is no longer there");
    }
    result = move(&runs);
  }
  if (result.error != 0) {
    // A file another program changed: nothing more is done from the outdated copy.
    if (result.error == kErrorVolumeChanged && CommitMoves() == 0) ReadAgain();
    return RefuseMove(result.error, result.reason);
  }
  tree_.SetRuns(file->second.node, std::move(runs));
  movedClusters_ += request.clusterCount;
  lastError_ = kErrorSuccess;
  return true;
}

}  // namespace vornel::ntfs
