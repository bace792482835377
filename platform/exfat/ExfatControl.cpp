// The device-control requests of an exFAT volume: drive geometry, volume bitmap, retrieval
// pointers and cluster moves. Clusters are numbered from the heap's first cluster (cluster 2) = 0.
#include <cstring>

#include "engine/volume/IoctlLayouts.h"
#include "platform/backend/ControlReplies.h"
#include "platform/exfat/ExfatVolume.h"

namespace vornel::exfat {

// As the disk will hold it once the pending moves are written (DeviceIoControl made them durable).
bool ExfatVolume::VolumeBitmap(const ControlBuffers& buffers) {
  const std::uint32_t error = VolumeBitmapReply(
      geometry_.clusterCount, buffers, [this](std::uint64_t start, std::uint64_t clusters, std::uint8_t* bits) {
        for (std::uint64_t i = 0; i < clusters; ++i) {
          // Bit i stands for cluster start + i, while the tree numbers the heap from 2: with start
          // 0, bit 5 asks about cluster 7. Bits fill each byte from its lowest bit up.
          if (tree_.InUse(static_cast<std::uint32_t>(start + i + 2)))
            bits[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
        }
      });
  return error == kErrorSuccess || Fail(error);
}

bool ExfatVolume::RetrievalPointers(NodeId id, const ControlBuffers& buffers) {
  const std::uint32_t error = RetrievalPointersReply(buffers, [&](std::vector<FileRun>* runs) {
    std::vector<std::uint32_t> clusters;
    if (!tree_.Clusters(id, &clusters)) return kErrorFileCorrupt;
    // Consecutive clusters merge into one run: clusters 10, 11, 12 and 20 give runs {VCN 0, LCN 8,
    // 3} and {VCN 3, LCN 18, 1}.
    for (std::size_t i = 0; i < clusters.size();) {
      std::size_t j = i + 1;
      while (j < clusters.size() && clusters[j] == clusters[j - 1] + 1) ++j;  // consecutive clusters: one run
      runs->push_back(FileRun{static_cast<std::int64_t>(i), static_cast<std::int64_t>(clusters[i]) - 2,
                              static_cast<std::int64_t>(j - i)});
      i = j;
    }
    return kErrorSuccess;
  });
  return error == kErrorSuccess || Fail(error);
}

bool ExfatVolume::CommitMoves() {
  // With no mover or nothing pending there is nothing to write, which counts as success.
  if (!mover_ || !mover_->HasPending()) return true;
  MoveOutcome outcome = mover_->Commit();
  if (outcome.error == 0) return true;
  // After a partial write, writeFailed_ makes MoveFile refuse every later move in the pass.
  if (outcome.partial) writeFailed_ = true;
  ReportFailedBatch(outcome.error, std::move(outcome.reason), "not made");
  ReadAgain(nullptr);  // only the disk knows which writes were made
  return false;
}

bool ExfatVolume::MoveFile(const ControlBuffers& buffers) {
  MoveFileData request;
  OpenObject* const file = MoveTarget(buffers, &request);
  if (file == nullptr) return false;
  // Negative positions are rejected before the request is counted.
  if (request.startingVcn < 0 || request.startingLcn < 0) return Fail(kErrorInvalidParameter);
  ++moveRequests_;
  // The checks run in order: unreadable volume, write refusal, an earlier failed write, then
  // another writer of the device.
  if (unreadable_)
    return RefuseMove(kErrorUnrecognizedVolume, "the volume no longer reads as exFAT: " + unreadableWhy_);
  if (const std::string refusal = WriteRefusal(); !refusal.empty()) return RefuseMove(kErrorWriteProtect, refusal);
  if (writeFailed_) {
    return RefuseMove(kErrorWriteProtect,
                      "a write of this pass failed; the volume stays marked dirty: run fsck.exfat on it first");
  }
  if (const std::string busy = device_->WriteBlocker(); !busy.empty()) return RefuseMove(kErrorSharingViolation, busy);
  auto gone = [&] { return RefuseMove(kErrorVolumeChanged, GoneReason(*file)); };
  if (file->node == kNoNode) return gone();
  auto move = [&] {
    return mover_->Move(file->node, static_cast<std::uint64_t>(request.startingVcn),
                        static_cast<std::uint64_t>(request.startingLcn), request.clusterCount,
                        [this] { return MarkDirty(); });
  };
  MoveOutcome outcome = move();
  // The mover asks for its pending moves to be written before it can plan this one. After the
  // commit the file is checked again, then the move is asked for once more.
  if (outcome.commitFirst) {
    // The error comes from the batch that failed.
    if (!CommitMoves()) return Fail(lastMoveFailure_.error);
    if (file->node == kNoNode) return gone();
    outcome = move();
  }
  if (outcome.partial) writeFailed_ = true;
  if (outcome.error == kErrorVolumeChanged) {
    ReadAgain(nullptr);  // nothing more is done from the outdated copy
    outcome.reason += "; the move was not made and the volume was read again";
  } else if (outcome.error == kErrorWriteFault) {
    // The system's error, when the device kept one, replaces the mover's reason. The volume is
    // then read again, as after a failed commit.
    if (const int system = device_->LastWriteError(); system != 0)
      outcome.reason = std::string("a write to the volume failed: ") + std::strerror(system);
    ReadAgain(nullptr);
  }
  if (outcome.error != 0) return RefuseMove(outcome.error, std::move(outcome.reason));
  // Only a move that succeeded adds its clusters to the count.
  movedClusters_ += request.clusterCount;
  Succeed();
  return true;
}

}  // namespace vornel::exfat
