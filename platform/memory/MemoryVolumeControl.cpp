// The memory volume's answers to the four device-control requests: geometry, bitmap, retrieval
// pointers and moves, with the byte layouts of IoctlLayouts.h.
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/volume/IoctlLayouts.h"
#include "platform/memory/MemoryVolume.h"

namespace vornel {

namespace {

constexpr std::uint32_t kErrorInvalidFunction = 1;
constexpr std::uint32_t kErrorHandleEof = 38;

void SetReturned(std::uint32_t* bytesReturned, std::uint64_t bytes) {
  if (bytesReturned) *bytesReturned = static_cast<std::uint32_t>(bytes);
}

// Joins neighbours that continue each other on the volume, as a file system reports them.
void MergeNeighbours(std::vector<Extent>& extents) {
  std::vector<Extent> merged;
  merged.reserve(extents.size());
  for (const Extent& extent : extents) {
    if (extent.Length == 0) continue;
    if (!merged.empty()) {
      Extent& back = merged.back();
      const bool bothWithout = back.Lcn == kNoClusters && extent.Lcn == kNoClusters;
      const bool continues =
          back.Lcn != kNoClusters && extent.Lcn != kNoClusters && back.Lcn + back.Length == extent.Lcn;
      if (bothWithout || continues) {
        back.Length += extent.Length;
        continue;
      }
    }
    merged.push_back(extent);
  }
  extents = std::move(merged);
}

}  // namespace

bool MemoryVolume::DeviceIoControl(Handle handle, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                                   std::uint32_t outSize, std::uint32_t* bytesReturned) {
  SetReturned(bytesReturned, 0);
  auto it = handles_.find(handle);
  if (it == handles_.end()) return Fail(kErrorInvalidHandle);
  const bool onVolume = it->second.entry == kNone;
  switch (code) {
    case kIoctlDiskGetDriveGeometry:
      if (!onVolume) return Fail(kErrorInvalidParameter);
      return ReadGeometry(out, outSize, bytesReturned);
    case kFsctlGetVolumeBitmap:
      if (!onVolume) return Fail(kErrorInvalidParameter);
      return ReadBitmap(in, inSize, out, outSize, bytesReturned);
    case kFsctlGetRetrievalPointers:
      if (onVolume) return Fail(kErrorInvalidParameter);
      return ReadRetrievalPointers(it->second.entry, in, inSize, out, outSize, bytesReturned);
    case kFsctlMoveFile:
      if (!onVolume) return Fail(kErrorInvalidParameter);
      return MoveClusters(in, inSize);
    default:
      return Fail(kErrorInvalidFunction);
  }
}

bool MemoryVolume::ReadGeometry(void* out, std::uint32_t outSize, std::uint32_t* bytesReturned) {
  if (auto fault = failQuery_.find(static_cast<int>(Query::Geometry)); fault != failQuery_.end())
    return Fail(fault->second);
  if (out == nullptr || outSize < sizeof(DiskGeometry)) return Fail(kErrorInsufficientBuffer);
  // A plausible fixed disk: 255 heads, 63 sectors a track, enough cylinders to hold the volume.
  DiskGeometry geometry{};
  geometry.mediaType = 12;
  geometry.tracksPerCylinder = 255;
  geometry.sectorsPerTrack = 63;
  geometry.bytesPerSector = bytesPerSector_;
  const std::uint64_t sectors = clusterCount_ * sectorsPerCluster_;
  geometry.cylinders = static_cast<std::int64_t>((sectors + 255 * 63 - 1) / (255 * 63));
  std::memcpy(out, &geometry, sizeof geometry);
  SetReturned(bytesReturned, sizeof geometry);
  lastError_ = kErrorSuccess;
  return true;
}

bool MemoryVolume::ReadBitmap(const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                              std::uint32_t* bytesReturned) {
  ++bitmapRequests_;
  if (auto fault = failBitmapAt_.find(bitmapRequests_); fault != failBitmapAt_.end()) return Fail(fault->second);
  if (in == nullptr || inSize < sizeof(StartingLcnInput)) return Fail(kErrorInvalidParameter);
  StartingLcnInput input{};
  std::memcpy(&input, in, sizeof input);
  if (input.startingLcn < 0) return Fail(kErrorInvalidParameter);
  const std::uint64_t start = static_cast<std::uint64_t>(input.startingLcn) & ~7ull;  // whole bytes
  if (start > 0 && start >= clusterCount_) return Fail(kErrorInvalidParameter);
  if (out == nullptr || outSize < sizeof(VolumeBitmapHeader)) return Fail(kErrorInsufficientBuffer);

  const std::uint64_t clusters = clusterCount_ - start;
  const VolumeBitmapHeader header{static_cast<std::int64_t>(start), static_cast<std::int64_t>(clusters)};
  std::memcpy(out, &header, sizeof header);
  const std::uint64_t needed = (clusters + 7) / 8;
  const std::uint64_t copied = std::min<std::uint64_t>(needed, outSize - sizeof header);
  auto* bytes = static_cast<std::uint8_t*>(out) + sizeof header;
  const std::uint64_t firstByte = start / 8;
  if constexpr (std::endian::native == std::endian::little) {
    if (copied > 0) std::memcpy(bytes, reinterpret_cast<const std::uint8_t*>(used_.data()) + firstByte, copied);
  } else {
    for (std::uint64_t i = 0; i < copied; ++i) {
      const std::uint64_t at = firstByte + i;
      bytes[i] = static_cast<std::uint8_t>(used_[at / 8] >> (8 * (at % 8)));
    }
  }
  SetReturned(bytesReturned, sizeof header + copied);
  if (copied < needed) return Fail(kErrorMoreData);
  lastError_ = kErrorSuccess;
  return true;
}

bool MemoryVolume::ReadRetrievalPointers(EntryId id, const void* in, std::uint32_t inSize, void* out,
                                         std::uint32_t outSize, std::uint32_t* bytesReturned) {
  if (auto fault = FaultFor(failRetrieval_, id)) return Fail(*fault);
  if (in == nullptr || inSize < sizeof(StartingVcnInput)) return Fail(kErrorInvalidParameter);
  StartingVcnInput input{};
  std::memcpy(&input, in, sizeof input);
  if (input.startingVcn < 0) return Fail(kErrorInvalidParameter);
  if (out == nullptr || outSize < sizeof(RetrievalPointersHeader)) return Fail(kErrorInsufficientBuffer);

  const std::vector<Extent>& extents = entries_[id].extents;
  const std::uint64_t wanted = static_cast<std::uint64_t>(input.startingVcn);
  // The first extent returned is the one holding the asked VCN; StartingVcn is where it begins.
  std::size_t first = 0;
  std::uint64_t vcn = 0;
  while (first < extents.size() && vcn + extents[first].Length <= wanted) vcn += extents[first++].Length;
  if (first == extents.size() && !extents.empty()) return Fail(kErrorHandleEof);

  const std::size_t fit = (outSize - sizeof(RetrievalPointersHeader)) / sizeof(RetrievalExtent);
  const std::size_t given = std::min(fit, extents.size() - first);
  RetrievalPointersHeader header{};
  header.extentCount = static_cast<std::uint32_t>(given);
  header.startingVcn = static_cast<std::int64_t>(extents.empty() ? wanted : vcn);
  auto* bytes = static_cast<std::uint8_t*>(out);
  std::memcpy(bytes, &header, sizeof header);
  for (std::size_t i = 0; i < given; ++i) {
    const Extent& extent = extents[first + i];
    vcn += extent.Length;
    const RetrievalExtent entry{static_cast<std::int64_t>(vcn),
                                extent.Lcn == kNoClusters ? kNoLcn : static_cast<std::int64_t>(extent.Lcn)};
    std::memcpy(bytes + sizeof header + i * sizeof entry, &entry, sizeof entry);
  }
  SetReturned(bytesReturned, sizeof header + given * sizeof(RetrievalExtent));
  if (given < extents.size() - first) return Fail(kErrorMoreData);
  lastError_ = kErrorSuccess;
  return true;
}

bool MemoryVolume::MoveClusters(const void* in, std::uint32_t inSize) {
  if (in == nullptr || inSize < sizeof(MoveFileData)) return Fail(kErrorInvalidParameter);
  MoveFileData request{};
  std::memcpy(&request, in, sizeof request);
  auto file = handles_.find(request.fileHandle);
  if (file == handles_.end() || file->second.entry == kNone) return Fail(kErrorInvalidHandle);
  ++moveRequests_;
  const EntryId id = file->second.entry;
  Entry& entry = entries_[id];
  const std::uint64_t count = request.clusterCount;

  std::uint32_t error = kErrorSuccess;
  std::uint64_t total = 0;
  for (const Extent& extent : entry.extents) total += extent.Length;
  if (!writeRefusal_.empty()) {
    error = kErrorWriteProtect;
  } else if (failMovesAt_ && moveRequests_ >= *failMovesAt_) {
    error = failMovesError_;
  } else if (auto fault = FaultFor(failMove_, id)) {
    error = *fault;
  } else if (count == 0 || request.startingVcn < 0 || request.startingLcn < 0 ||
             static_cast<std::uint64_t>(request.startingVcn) > total ||
             count > total - static_cast<std::uint64_t>(request.startingVcn)) {
    error = kErrorInvalidParameter;  // the range must lie within the file
  }

  // Cut the file's extents into the part before the range, the range, and the part after it.
  const std::uint64_t from = request.startingVcn < 0 ? 0 : static_cast<std::uint64_t>(request.startingVcn);
  const std::uint64_t to = from + count;
  std::vector<Extent> before, moved, after;
  if (error == kErrorSuccess) {
    std::uint64_t vcn = 0;
    for (const Extent& extent : entry.extents) {
      const std::uint64_t begin = vcn, end = vcn + extent.Length;
      vcn = end;
      auto piece = [&](std::uint64_t a, std::uint64_t b) {
        return Extent{extent.Lcn == kNoClusters ? kNoClusters : extent.Lcn + (a - begin), b - a};
      };
      if (begin < from) before.push_back(piece(begin, std::min(end, from)));
      if (end > from && begin < to) moved.push_back(piece(std::max(begin, from), std::min(end, to)));
      if (end > to) after.push_back(piece(std::max(begin, to), end));
    }
    // A run without clusters has nothing to move.
    if (std::any_of(moved.begin(), moved.end(), [](const Extent& e) { return e.Lcn == kNoClusters; }))
      error = kErrorInvalidParameter;
    else if (static_cast<std::uint64_t>(request.startingLcn) > clusterCount_ ||
             count > clusterCount_ - static_cast<std::uint64_t>(request.startingLcn))
      error = kErrorInvalidParameter;  // the target runs past the volume's end
    else if (!RangeFree(static_cast<std::uint64_t>(request.startingLcn), count))
      error = kErrorAccessDenied;  // some target cluster is in use
  }

  if (recordCalls_) {
    Log("move " + PathOf(id) + " " + std::to_string(request.startingVcn) + " " + std::to_string(request.startingLcn) +
        " " + std::to_string(count) + (error == kErrorSuccess ? " ok" : " fail"));
  }
  if (error != kErrorSuccess) {
    moveFailures_.Note(MoveFailureKindOf(error),
                       error == kErrorWriteProtect && !writeRefusal_.empty() ? writeRefusal_ : MoveErrorText(error));
    return Fail(error);
  }

  for (const Extent& extent : moved) SetRange(extent.Lcn, extent.Length, false);
  SetRange(static_cast<std::uint64_t>(request.startingLcn), count, true);
  before.push_back(Extent{static_cast<std::uint64_t>(request.startingLcn), count});
  before.insert(before.end(), after.begin(), after.end());
  MergeNeighbours(before);
  entry.extents = std::move(before);
  lastError_ = kErrorSuccess;
  return true;
}

}  // namespace vornel
