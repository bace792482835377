// The device-control requests of a FAT volume: drive geometry, volume bitmap, retrieval pointers
// and cluster moves. Clusters are numbered from the first data cluster (FAT cluster 2) = 0.
#include <algorithm>
#include <cstring>

#include "engine/volume/IoctlLayouts.h"
#include "platform/fatimage/FatVolume.h"

namespace vornel::fat {
namespace {
constexpr std::uint32_t kErrorHandleEof = 38;
constexpr std::uint32_t kErrorFileCorrupt = 1392;
constexpr std::uint32_t kErrorUnrecognizedVolume = 1005;
}  // namespace

bool FatVolume::DeviceIoControl(Handle handle, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                                std::uint32_t outSize, std::uint32_t* bytesReturned) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return Fail(kErrorInvalidHandle);
  if (bytesReturned) *bytesReturned = 0;
  // A file's extents as the disk will hold them are durable before they are reported.
  if (code == kFsctlGetRetrievalPointers && !it->second.isVolume && it->second.node != kNoNode &&
      mover_->IsPending(it->second.node))
    CommitMoves();
  const OpenObject object = it->second;
  // A file whose path another program removed since it was opened.
  if (!object.isVolume && object.node == kNoNode && code != kFsctlMoveFile) return Fail(kErrorFileNotFound);
  switch (code) {
    case kIoctlDiskGetDriveGeometry:
      return object.isVolume ? DriveGeometry(out, outSize, bytesReturned) : Fail(kErrorInvalidParameter);
    case kFsctlGetVolumeBitmap:
      return object.isVolume ? VolumeBitmap(in, inSize, out, outSize, bytesReturned) : Fail(kErrorInvalidParameter);
    case kFsctlGetRetrievalPointers:
      return object.isVolume ? Fail(kErrorInvalidParameter)
                             : RetrievalPointers(object.node, in, inSize, out, outSize, bytesReturned);
    case kFsctlMoveFile:
      return object.isVolume ? MoveFile(in, inSize) : Fail(kErrorInvalidParameter);
    default:
      return Fail(kErrorInvalidParameter);
  }
}

// The disk shape every image backend reports.
bool FatVolume::DriveGeometry(void* out, std::uint32_t outSize, std::uint32_t* bytesReturned) {
  if (out == nullptr || outSize < sizeof(DiskGeometry)) return Fail(kErrorInsufficientBuffer);
  const DiskGeometry g = ImageDiskGeometry(geometry_.bytesPerSector, device_->Size(), device_->IsBlockDevice());
  std::memcpy(out, &g, sizeof g);
  if (bytesReturned) *bytesReturned = sizeof g;
  return true;
}

bool FatVolume::VolumeBitmap(const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                             std::uint32_t* bytesReturned) {
  if (in == nullptr || inSize < sizeof(StartingLcnInput)) return Fail(kErrorInvalidParameter);
  if (out == nullptr || outSize < sizeof(VolumeBitmapHeader)) return Fail(kErrorInsufficientBuffer);
  CommitMoves();
  StartingLcnInput request;
  std::memcpy(&request, in, sizeof request);
  if (request.startingLcn < 0 || static_cast<std::uint64_t>(request.startingLcn) >= geometry_.clusterCount)
    return Fail(kErrorInvalidParameter);
  const std::uint64_t start = static_cast<std::uint64_t>(request.startingLcn) & ~7ull;  // whole bytes
  const std::uint64_t clusters = geometry_.clusterCount - start;
  const VolumeBitmapHeader header{static_cast<std::int64_t>(start), static_cast<std::int64_t>(clusters)};
  auto* bytes = static_cast<std::uint8_t*>(out);
  std::memcpy(bytes, &header, sizeof header);
  const std::uint64_t needed = (clusters + 7) / 8;
  const std::uint64_t room = outSize - sizeof header;
  const std::uint64_t fill = std::min(needed, room);
  std::uint8_t* bits = bytes + sizeof header;
  std::memset(bits, 0, fill);
  // Every cluster whose FAT entry is not 0 is in use: chained, last of a chain, bad or reserved.
  const std::uint64_t end = std::min<std::uint64_t>(clusters, fill * 8);
  for (std::uint64_t i = 0; i < end; ++i) {
    if (table_.Get(static_cast<std::uint32_t>(start + i + 2)) != 0)
      bits[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
  }
  // A damaged chain may still end in a cluster the FAT marks free; it is never offered.
  for (const std::uint32_t cluster : tree_.FreeClustersInChains()) {
    const std::uint64_t i = cluster - 2;
    if (i >= start && i - start < end) bits[(i - start) / 8] |= static_cast<std::uint8_t>(1u << ((i - start) % 8));
  }
  if (bytesReturned) *bytesReturned = static_cast<std::uint32_t>(sizeof header + fill);
  if (fill < needed) return Fail(kErrorMoreData);
  return true;
}

bool FatVolume::RetrievalPointers(NodeId id, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                                  std::uint32_t* bytesReturned) {
  if (in == nullptr || inSize < sizeof(StartingVcnInput)) return Fail(kErrorInvalidParameter);
  if (out == nullptr || outSize < sizeof(RetrievalPointersHeader)) return Fail(kErrorInsufficientBuffer);
  const Node& node = tree_.At(id);
  if (node.damaged) return Fail(kErrorFileCorrupt);
  StartingVcnInput request;
  std::memcpy(&request, in, sizeof request);
  std::vector<std::uint32_t> chain;
  if (!ReadChain(table_, node.firstCluster, &chain)) return Fail(kErrorFileCorrupt);
  if (request.startingVcn < 0) return Fail(kErrorInvalidParameter);
  const auto startVcn = static_cast<std::uint64_t>(request.startingVcn);
  RetrievalPointersHeader header{};
  auto* bytes = static_cast<std::uint8_t*>(out);
  if (chain.empty()) {
    // An empty file, or the FAT12/16 root outside the data area: no clusters, no extents.
    std::memcpy(bytes, &header, sizeof header);
    if (bytesReturned) *bytesReturned = sizeof header;
    return true;
  }
  if (startVcn >= chain.size()) return Fail(kErrorHandleEof);
  header.startingVcn = static_cast<std::int64_t>(startVcn);
  const std::uint64_t room = (outSize - sizeof header) / sizeof(RetrievalExtent);
  std::uint64_t written = 0;
  bool more = false;
  for (std::size_t i = static_cast<std::size_t>(startVcn); i < chain.size();) {
    std::size_t j = i + 1;
    while (j < chain.size() && chain[j] == chain[j - 1] + 1) ++j;  // consecutive clusters: one extent
    if (written == room) {
      more = true;
      break;
    }
    const RetrievalExtent extent{static_cast<std::int64_t>(j), static_cast<std::int64_t>(chain[i]) - 2};
    std::memcpy(bytes + sizeof header + written * sizeof extent, &extent, sizeof extent);
    ++written;
    i = j;
  }
  header.extentCount = static_cast<std::uint32_t>(written);
  std::memcpy(bytes, &header, sizeof header);
  if (bytesReturned) *bytesReturned = static_cast<std::uint32_t>(sizeof header + written * sizeof(RetrievalExtent));
  if (more) return Fail(kErrorMoreData);
  return true;
}

void FatVolume::NoteMoveFailure(std::uint32_t error, std::string reason) {
  if (reason.empty()) reason = MoveErrorText(error);
  moveFailures_.Note(MoveFailureKindOf(error), reason);
  lastMoveFailure_ = {error, std::move(reason)};
}

bool FatVolume::RefuseMove(std::uint32_t error, std::string reason) {
  NoteMoveFailure(error, std::move(reason));
  return Fail(error);
}

bool FatVolume::CommitMoves(bool final) {
  if (!mover_ || !mover_->HasPending()) return true;
  MoveOutcome outcome = mover_->Commit(final);
  if (outcome.error == 0) return true;
  if (outcome.partial) writeFailed_ = true;
  if (outcome.error == kErrorWriteFault) {
    if (const int system = device_->LastWriteError(); system != 0)
      outcome.reason = std::string("a write to the volume failed: ") + std::strerror(system) +
                       "; every file of the batch was left on its old or its new clusters, intact";
  } else {
    outcome.reason += "; the batch of moves was not completed (its files are intact) and the volume was read again";
  }
  NoteMoveFailure(outcome.error, std::move(outcome.reason));
  ReadAgain(nullptr);  // only the disk knows which writes were made
  return false;
}

bool FatVolume::MoveFile(const void* in, std::uint32_t inSize) {
  if (in == nullptr || inSize < sizeof(MoveFileData)) return Fail(kErrorInvalidParameter);
  MoveFileData request;
  std::memcpy(&request, in, sizeof request);
  auto file = handles_.find(request.fileHandle);
  if (file == handles_.end() || file->second.isVolume) return Fail(kErrorInvalidHandle);
  if (request.startingVcn < 0 || request.startingLcn < 0) return Fail(kErrorInvalidParameter);
  ++moveRequests_;
  if (unreadable_) return RefuseMove(kErrorUnrecognizedVolume, "the volume no longer reads as FAT: " + unreadableWhy_);
  if (const std::string refusal = WriteRefusal(); !refusal.empty()) return RefuseMove(kErrorWriteProtect, refusal);
  if (const std::string busy = device_->WriteBlocker(); !busy.empty()) return RefuseMove(kErrorSharingViolation, busy);
  if (file->second.node == kNoNode) {
    return RefuseMove(kErrorVolumeChanged,
                      "the volume was changed by another program: \"" + file->second.path + "\" is no longer there");
  }
  auto move = [&] {
    return mover_->Move(file->second.node, static_cast<std::uint64_t>(request.startingVcn),
                        static_cast<std::uint64_t>(request.startingLcn), request.clusterCount,
                        [this] { return BeforeFirstChange(); });
  };
  MoveOutcome outcome = move();
  if (outcome.commitFirst) {
    if (!CommitMoves(false)) return Fail(lastMoveFailure_.error);
    if (file->second.node == kNoNode) {
      return RefuseMove(kErrorVolumeChanged,
                        "the volume was changed by another program: \"" + file->second.path + "\" is no longer there");
    }
    outcome = move();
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
  lastError_ = kErrorSuccess;
  return true;
}

}  // namespace vornel::fat
