// The device-control requests of an NTFS volume: drive geometry, volume bitmap, retrieval
// pointers and moves. Clusters are NTFS's own LCNs: the boot sector's cluster is cluster 0, as
// Windows numbers them.
#include <algorithm>
#include <cstring>

#include "engine/volume/IoctlLayouts.h"
#include "platform/backend/ControlReplies.h"
#include "platform/ntfs/NtfsMover.h"
#include "platform/ntfs/NtfsVolume.h"

namespace vornel::ntfs {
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
  // clusters stay in use in the bitmap. A folder answers with its index allocation's runs, as on
  // Windows; one this backend never moves, with none.
  if (node.unmovable != Unmovable::kNo && !node.IsDirectory()) return Fail(kErrorAccessDenied);
  const std::span<const Run> runs = node.unmovable == Unmovable::kNo ? tree_.Runs(id) : std::span<const Run>();
  // The node's runs are in the reply's shape already (a sparse run's LCN is negative): they are
  // answered from where they are, as every file of an analysis asks for them.
  const std::uint32_t error = RetrievalPointersFromRuns(buffers, runs);
  return error == kErrorSuccess || Fail(error);
}

bool NtfsVolume::MovePending(NodeId node) const {
  // An analysis asks for every file, with nothing pending: that answer needs no look-up.
  if (!mover_ || !mover_->HasPending()) return false;
  if (mover_->IsPending(tree_.At(node).mftRecord)) return true;
  const std::span<const DataPiece> pieces = tree_.Pieces(node);
  return std::any_of(pieces.begin(), pieces.end(), [&](const DataPiece& p) { return mover_->IsPending(p.mftRecord); });
}

bool NtfsVolume::MoveFile(const ControlBuffers& buffers) {
  MoveFileData request;
  OpenObject* const file = MoveTarget(buffers, &request);
  if (file == nullptr) return false;
  ++moveRequests_;
  if (unreadable_) return RefuseMove(kErrorUnrecognizedVolume, "the volume no longer reads as NTFS: " + unreadableWhy_);
  if (const std::string refusal = WriteRefusal(); !refusal.empty()) return RefuseMove(kErrorWriteProtect, refusal);
  if (!writable_) return RefuseMove(kErrorWriteProtect, "the volume is not open for writing");
  if (const std::string busy = block_->WriteBlocker(); !busy.empty()) return RefuseMove(kErrorSharingViolation, busy);
  if (file->node == kNoNode) return RefuseMove(kErrorVolumeChanged, GoneReason(*file));
  if (const NodeId id = file->node; tree_.At(id).damaged)
    return RefuseMove(kErrorFileCorrupt, "\"" + tree_.At(id).name + "\" is damaged: " + tree_.DamageOf(id));
  auto move = [&](std::vector<Run>* runs) {
    return mover_->Move(tree_.At(file->node), tree_.Runs(file->node), tree_.Pieces(file->node), request.startingVcn,
                        request.startingLcn, request.clusterCount, runs);
  };
  std::vector<Run> runs;
  MoveResult result = move(&runs);
  if (result.commitFirst) {
    if (const std::uint32_t error = CommitMoves(); error != 0) return Fail(error);
    if (file->node == kNoNode) return RefuseMove(kErrorVolumeChanged, GoneReason(*file));
    result = move(&runs);
  }
  if (result.error != 0) {
    // A file another program changed: nothing more is done from the outdated copy.
    if (result.error == kErrorVolumeChanged && CommitMoves() == 0) ReadAgain();
    return RefuseMove(result.error, result.reason);
  }
  tree_.SetRuns(file->node, std::move(runs));
  movedClusters_ += request.clusterCount;
  Succeed();
  return true;
}

}  // namespace vornel::ntfs
