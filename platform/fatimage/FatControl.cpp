// The device-control requests of a FAT volume: drive geometry, volume bitmap, retrieval pointers
// and cluster moves. Clusters are numbered from the first data cluster (FAT cluster 2) = 0.
#include <cstring>

#include "engine/volume/IoctlLayouts.h"
#include "platform/backend/ControlReplies.h"
#include "platform/fatimage/FatVolume.h"

namespace vornel::fat {
// The bitmap as the disk will hold it once the pending moves are written (DeviceIoControl made
// them durable); the count it covers is read after them, as reading the volume again after a
// failed commit may change it.
bool FatVolume::VolumeBitmap(const ControlBuffers& buffers) {
  const std::uint32_t error = VolumeBitmapReply(
      geometry_.clusterCount, buffers, [this](std::uint64_t start, std::uint64_t clusters, std::uint8_t* bits) {
        // Every cluster whose FAT entry is not 0 is in use: chained, last of a chain, bad or reserved.
        for (std::uint64_t i = 0; i < clusters; ++i) {
          if (table_.Get(static_cast<std::uint32_t>(start + i + 2)) != 0)
            bits[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
        }
        // A damaged chain may still end in a cluster the FAT marks free; it is never offered.
        for (const std::uint32_t cluster : tree_.FreeClustersInChains()) {
          const std::uint64_t i = cluster - 2;
          if (i >= start && i - start < clusters)
            bits[(i - start) / 8] |= static_cast<std::uint8_t>(1u << ((i - start) % 8));
        }
      });
  return error == kErrorSuccess || Fail(error);
}

bool FatVolume::RetrievalPointers(NodeId id, const ControlBuffers& buffers) {
  const std::uint32_t error = RetrievalPointersReply(buffers, [&](std::vector<FileRun>* runs) {
    const Node& node = tree_.At(id);
    if (node.damaged) return kErrorFileCorrupt;
    // An empty file, or the FAT12/16 root outside the data area, has no clusters and no runs.
    std::vector<std::uint32_t> chain;
    if (!ReadChain(table_, node.firstCluster, &chain)) return kErrorFileCorrupt;
    for (std::size_t i = 0; i < chain.size();) {
      std::size_t j = i + 1;
      while (j < chain.size() && chain[j] == chain[j - 1] + 1) ++j;  // consecutive clusters: one run
      runs->push_back(FileRun{static_cast<std::int64_t>(i), static_cast<std::int64_t>(chain[i]) - 2,
                              static_cast<std::int64_t>(j - i)});
      i = j;
    }
    return kErrorSuccess;
  });
  return error == kErrorSuccess || Fail(error);
}

bool FatVolume::CommitMoves(bool final) {
  if (!mover_ || !mover_->HasPending()) return true;
  MoveOutcome outcome = mover_->Commit(final);
  if (outcome.error == 0) return true;
  if (outcome.partial) writeFailed_ = true;
  ReportFailedBatch(outcome.error, std::move(outcome.reason), "not completed");
  ReadAgain(nullptr);  // only the disk knows which writes were made
  return false;
}

bool FatVolume::MoveFile(const ControlBuffers& buffers) {
  MoveFileData request;
  OpenObject* const file = MoveTarget(buffers, &request);
  if (file == nullptr) return false;
  if (request.startingVcn < 0 || request.startingLcn < 0) return Fail(kErrorInvalidParameter);
  ++moveRequests_;
  if (unreadable_) return RefuseMove(kErrorUnrecognizedVolume, "the volume no longer reads as FAT: " + unreadableWhy_);
  if (const std::string refusal = WriteRefusal(); !refusal.empty()) return RefuseMove(kErrorWriteProtect, refusal);
  if (const std::string busy = device_->WriteBlocker(); !busy.empty()) return RefuseMove(kErrorSharingViolation, busy);
  if (file->node == kNoNode) return RefuseMove(kErrorVolumeChanged, GoneReason(*file));
  auto move = [&](bool othersJustLookedFor) {
    return mover_->Move(
        file->node, static_cast<std::uint64_t>(request.startingVcn), static_cast<std::uint64_t>(request.startingLcn),
        request.clusterCount, [this] { return BeforeFirstChange(); }, othersJustLookedFor);
  };
  MoveOutcome outcome = move(false);
  if (outcome.commitFirst) {
    // The commit looked for a file system mounted from the image just before its writes; the
    // batch this move begins relies on that look rather than making its own a moment later.
    if (!CommitMoves(false)) return Fail(lastMoveFailure_.error);
    if (file->node == kNoNode) return RefuseMove(kErrorVolumeChanged, GoneReason(*file));
    outcome = move(true);
  }
  if (outcome.partial) writeFailed_ = true;
  if (outcome.error == kErrorVolumeChanged) {
    // Nothing more is done from the outdated copy: the next request works from the disk as it is.
    ReadAgain(nullptr);
    outcome.reason += outcome.partial ? "; the move stopped part-way (the file is intact; clusters it left marked used "
                                        "are reclaimed by fsck.fat -a) and the volume was read again"
                                      : "; the move was not made and the volume was read again";
  } else if (outcome.error == kErrorWriteFault) {
    if (const int system = device_->LastWriteError(); system != 0)
      outcome.reason = std::string("a write to the volume failed: ") + std::strerror(system);
    ReadAgain(nullptr);  // after a failed write only the disk knows which writes were made
  }
  if (outcome.error != 0) return RefuseMove(outcome.error, std::move(outcome.reason));
  movedClusters_ += request.clusterCount;
  Succeed();
  return true;
}

}  // namespace vornel::fat
