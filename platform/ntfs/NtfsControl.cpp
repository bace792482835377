// The device-control requests of an NTFS volume: drive geometry, volume bitmap, retrieval
// pointers and moves. Clusters are NTFS's own LCNs: the boot sector's cluster is cluster 0, as
// Windows numbers them.
#include <algorithm>
#include <cstring>

#include "engine/volume/IoctlLayouts.h"
#include "platform/ntfs/NtfsMover.h"
#include "platform/ntfs/NtfsVolume.h"

namespace vornel::ntfs {
namespace {
constexpr std::uint32_t kErrorHandleEof = 38;
constexpr std::uint32_t kErrorFileCorrupt = 1392;
constexpr std::uint32_t kErrorUnrecognizedVolume = 1005;
}  // namespace

bool NtfsVolume::DeviceIoControl(Handle handle, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                                 std::uint32_t outSize, std::uint32_t* bytesReturned) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return Fail(kErrorInvalidHandle);
  if (bytesReturned) *bytesReturned = 0;
  // The volume's state and a moved file's extents are durable before they are reported.
  if (code == kFsctlGetVolumeBitmap ||
      (code == kFsctlGetRetrievalPointers && !it->second.isVolume && it->second.node != kNoNode && mover_ &&
       mover_->IsPending(tree_.At(it->second.node).mftRecord)))
    CommitMoves();
  // What the request needs of the handle (its path stays with it: a request is made for every file).
  const bool isVolume = it->second.isVolume;
  const NodeId node = it->second.node;
  if (unreadable_ && code != kFsctlMoveFile) return Fail(kErrorUnrecognizedVolume);
  // A file whose path another program removed since it was opened.
  if (!isVolume && node == kNoNode && code != kFsctlMoveFile) return Fail(kErrorFileNotFound);
  switch (code) {
    case kIoctlDiskGetDriveGeometry:
      return isVolume ? DriveGeometry(out, outSize, bytesReturned) : Fail(kErrorInvalidParameter);
    case kFsctlGetVolumeBitmap:
      return isVolume ? VolumeBitmap(in, inSize, out, outSize, bytesReturned) : Fail(kErrorInvalidParameter);
    case kFsctlGetRetrievalPointers:
      return isVolume ? Fail(kErrorInvalidParameter) : RetrievalPointers(node, in, inSize, out, outSize, bytesReturned);
    case kFsctlMoveFile:
      return isVolume ? MoveFile(in, inSize) : Fail(kErrorInvalidParameter);
    default:
      return Fail(kErrorInvalidParameter);
  }
}

// The disk shape every image backend reports.
bool NtfsVolume::DriveGeometry(void* out, std::uint32_t outSize, std::uint32_t* bytesReturned) {
  if (out == nullptr || outSize < sizeof(DiskGeometry)) return Fail(kErrorInsufficientBuffer);
  const DiskGeometry g = ImageDiskGeometry(sectorBytes_, block_->Size(), block_->IsBlockDevice());
  std::memcpy(out, &g, sizeof g);
  if (bytesReturned) *bytesReturned = sizeof g;
  return true;
}

bool NtfsVolume::VolumeBitmap(const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                              std::uint32_t* bytesReturned) {
  if (in == nullptr || inSize < sizeof(StartingLcnInput)) return Fail(kErrorInvalidParameter);
  if (out == nullptr || outSize < sizeof(VolumeBitmapHeader)) return Fail(kErrorInsufficientBuffer);
  StartingLcnInput request;
  std::memcpy(&request, in, sizeof request);
  if (request.startingLcn < 0 || static_cast<std::uint64_t>(request.startingLcn) >= totalClusters_)
    return Fail(kErrorInvalidParameter);
  const std::uint64_t start = static_cast<std::uint64_t>(request.startingLcn) & ~7ull;  // whole bytes
  const std::uint64_t clusters = totalClusters_ - start;
  const VolumeBitmapHeader header{static_cast<std::int64_t>(start), static_cast<std::int64_t>(clusters)};
  auto* bytes = static_cast<std::uint8_t*>(out);
  std::memcpy(bytes, &header, sizeof header);
  const std::uint64_t needed = (clusters + 7) / 8;
  const std::uint64_t fill = std::min<std::uint64_t>(needed, outSize - sizeof header);
  std::memcpy(bytes + sizeof header, bitmap_.data() + start / 8, fill);
  // Bits past the last cluster mean nothing on the disk; Windows reports them clear.
  if (fill == needed && clusters % 8 != 0)
    bytes[sizeof header + fill - 1] &= static_cast<std::uint8_t>((1u << (clusters % 8)) - 1);
  if (bytesReturned) *bytesReturned = static_cast<std::uint32_t>(sizeof header + fill);
  if (fill < needed) return Fail(kErrorMoreData);
  return true;
}

bool NtfsVolume::RetrievalPointers(NodeId id, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                                   std::uint32_t* bytesReturned) {
  if (in == nullptr || inSize < sizeof(StartingVcnInput)) return Fail(kErrorInvalidParameter);
  if (out == nullptr || outSize < sizeof(RetrievalPointersHeader)) return Fail(kErrorInsufficientBuffer);
  const Node& node = tree_.At(id);
  if (!node.damage.empty()) return Fail(kErrorFileCorrupt);
  // Files this backend never moves are reported so that the engine leaves them alone; their
  // clusters stay in use in the bitmap. Folders report no clusters of their own.
  if (!node.unmovableWhy.empty() && !node.IsDirectory()) return Fail(kErrorAccessDenied);
  StartingVcnInput request;
  std::memcpy(&request, in, sizeof request);
  if (request.startingVcn < 0) return Fail(kErrorInvalidParameter);
  RetrievalPointersHeader header{};
  auto* bytes = static_cast<std::uint8_t*>(out);
  if (node.runs.empty()) {
    // Resident data, an empty file or a folder: no clusters, no extents.
    std::memcpy(bytes, &header, sizeof header);
    if (bytesReturned) *bytesReturned = sizeof header;
    return true;
  }
  const Run& lastRun = node.runs.back();
  if (request.startingVcn >= lastRun.vcn + lastRun.length) return Fail(kErrorHandleEof);
  // The extent holding the starting VCN comes first, from that VCN on.
  auto run = std::find_if(node.runs.begin(), node.runs.end(),
                          [&](const Run& r) { return request.startingVcn < r.vcn + r.length; });
  header.startingVcn = request.startingVcn;
  const std::uint64_t room = (outSize - sizeof header) / sizeof(RetrievalExtent);
  std::uint64_t written = 0;
  bool more = false;
  for (; run != node.runs.end(); ++run) {
    if (written == room) {
      more = true;
      break;
    }
    const std::int64_t skip = std::max<std::int64_t>(0, request.startingVcn - run->vcn);
    const RetrievalExtent extent{run->vcn + run->length, run->lcn < 0 ? kNoLcn : run->lcn + skip};
    std::memcpy(bytes + sizeof header + written * sizeof extent, &extent, sizeof extent);
    ++written;
  }
  header.extentCount = static_cast<std::uint32_t>(written);
  std::memcpy(bytes, &header, sizeof header);
  if (bytesReturned) *bytesReturned = static_cast<std::uint32_t>(sizeof header + written * sizeof(RetrievalExtent));
  if (more) return Fail(kErrorMoreData);
  return true;
}

bool NtfsVolume::RefuseMove(std::uint32_t error, std::string reason) {
  if (reason.empty()) reason = MoveErrorText(error);
  moveFailures_.Note(MoveFailureKindOf(error), reason);
  return Fail(error);
}

bool NtfsVolume::MoveFile(const void* in, std::uint32_t inSize) {
  if (in == nullptr || inSize < sizeof(MoveFileData)) return Fail(kErrorInvalidParameter);
  MoveFileData request;
  std::memcpy(&request, in, sizeof request);
  auto file = handles_.find(request.fileHandle);
  if (file == handles_.end() || file->second.isVolume) return Fail(kErrorInvalidHandle);
  ++moveRequests_;
  if (unreadable_) return RefuseMove(kErrorUnrecognizedVolume, "the volume no longer reads as NTFS: " + unreadableWhy_);
  if (const std::string refusal = WriteRefusal(); !refusal.empty()) return RefuseMove(kErrorWriteProtect, refusal);
  if (!writable_) return RefuseMove(kErrorWriteProtect, "the volume is not open for writing");
  if (const std::string busy = block_->WriteBlocker(); !busy.empty())
    return RefuseMove(fat::kErrorSharingViolation, busy);
  if (file->second.node == kNoNode) {
    return RefuseMove(kErrorVolumeChanged,
                      "the volume was changed by another program: \"" + file->second.path + "\" is no longer there");
  }
  auto move = [&](std::vector<Run>* runs) {
    return mover_->Move(tree_.At(file->second.node), request.startingVcn, request.startingLcn, request.clusterCount,
                        runs);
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
