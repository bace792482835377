// The memory volume's answers to the four device-control requests: geometry, bitmap and retrieval
// pointers in the replies every backend gives (platform/backend/ControlReplies.h), and its own moves.
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/volume/IoctlLayouts.h"
#include "platform/backend/ControlReplies.h"
#include "platform/device/ImageDiskShape.h"
#include "platform/memory/MemoryVolume.h"

namespace vornel {

namespace {

// Joins neighbours that continue each other on the volume, as a file system reports them.
void MergeNeighbours(std::vector<Extent>& extents) {
  // Builds a fresh list and drops zero-length runs; for example {Lcn 10, Length 4} then {Lcn 14,
  // Length 2} become {10, 6}. Two runs without clusters also join, since neither has a position to
  // compare.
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

// A handle whose entry is kNone is the volume device, so DispatchControl is told which kind of
// request this is. An unknown handle fails before anything is dispatched.
bool MemoryVolume::DeviceIoControl(Handle handle, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                                   std::uint32_t outSize, std::uint32_t* bytesReturned) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return Fail(kErrorInvalidHandle);
  const EntryId entry = it->second.entry;
  return DispatchControl(*this, code, entry == kNone, entry, ControlBuffers{in, inSize, out, outSize, bytesReturned});
}

bool MemoryVolume::Answered(std::uint32_t error) {
  if (error != kErrorSuccess) return Fail(error);
  lastError_ = kErrorSuccess;
  return true;
}

bool MemoryVolume::DriveGeometry(const ControlBuffers& buffers) {
  // The fault is checked before any reply is built, so a failing query writes nothing to the
  // output buffer.
  if (auto fault = failQuery_.find(static_cast<int>(Query::Geometry)); fault != failQuery_.end())
    return Fail(fault->second);
  // The disk shape of an image file holding the volume.
  const std::uint64_t bytes = clusterCount_ * sectorsPerCluster_ * bytesPerSector_;
  // For example, 1000 clusters of 8 sectors of 512 bytes give an image of 4,096,000 bytes.
  return Answered(DriveGeometryReply(device::ImageDiskGeometry(bytesPerSector_, bytes, false), buffers));
}

bool MemoryVolume::VolumeBitmap(const ControlBuffers& buffers) {
  // Every request takes a number, including one that then fails, so a fault keyed by number hits
  // exactly one request.
  ++bitmapRequests_;
  if (auto fault = failBitmapAt_.find(bitmapRequests_); fault != failBitmapAt_.end()) return Fail(fault->second);
  return Answered(VolumeBitmapReply(
      clusterCount_, buffers, [this](std::uint64_t start, std::uint64_t clusters, std::uint8_t* bits) {
        // The callback copies whole bytes starting at the byte that holds cluster start; count
        // rounds up, so 13 clusters take 2 bytes.
        const std::uint64_t firstByte = start / 8;
        const std::uint64_t count = (clusters + 7) / 8;
        // On a little-endian machine, byte k of used_'s memory holds clusters 8k to 8k+7 in bit
        // order, which is already the bitmap layout. The other branch shifts that byte out of its
        // word: byte 9 is bits 8 to 15 of word 1.
        if constexpr (std::endian::native == std::endian::little) {
          if (count > 0) std::memcpy(bits, reinterpret_cast<const std::uint8_t*>(used_.data()) + firstByte, count);
        } else {
          for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t at = firstByte + i;
            bits[i] = static_cast<std::uint8_t>(used_[at / 8] >> (8 * (at % 8)));
          }
        }
      }));
}

bool MemoryVolume::RetrievalPointers(EntryId id, const ControlBuffers& buffers) {
  if (auto fault = FaultFor(failRetrieval_, id)) return Fail(*fault);
  return Answered(RetrievalPointersReply(buffers, [&](std::vector<FileRun>* runs) {
    // VCNs run on from 0, one run per extent, and a run without clusters is reported as kNoLcn.
    // For example {100,3}, {none,2}, {200,5} become runs at VCN 0, 3 and 5.
    std::int64_t vcn = 0;
    runs->reserve(entries_[id].extents.size());
    for (const Extent& extent : entries_[id].extents) {
      const auto length = static_cast<std::int64_t>(extent.Length);
      runs->push_back(FileRun{vcn, extent.Lcn == kNoClusters ? kNoLcn : static_cast<std::int64_t>(extent.Lcn), length});
      vcn += length;
    }
    return kErrorSuccess;
  }));
}

bool MemoryVolume::MoveFile(const ControlBuffers& buffers) {
  const void* const in = buffers.in;
  const std::uint32_t inSize = buffers.inSize;
  // The request is copied into a local with memcpy, so the caller's buffer need not be aligned.
  if (in == nullptr || inSize < sizeof(MoveFileData)) return Fail(kErrorInvalidParameter);
  MoveFileData request{};
  std::memcpy(&request, in, sizeof request);
  auto file = handles_.find(request.fileHandle);
  // Only a file or folder handle can be moved; the volume device cannot.
  if (file == handles_.end() || file->second.entry == kNone) return Fail(kErrorInvalidHandle);
  // The counter counts only requests that got past the handle check, and FailMovesAfter and
  // MoveRequests both use it.
  ++moveRequests_;
  const EntryId id = file->second.entry;
  Entry& entry = entries_[id];
  const std::uint64_t count = request.clusterCount;

  std::uint32_t error = kErrorSuccess;
  std::uint64_t total = 0;
  for (const Extent& extent : entry.extents) total += extent.Length;
  // The checks run in a fixed order: write refusal, then the FailMovesAfter fault, then the
  // per-path fault, then the range. The range test is written as count > total - vcn so it cannot
  // overflow. For example, with total 10, VCN 8 and count 3, 3 > 2 makes the request invalid.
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
    // For example, with extents {100,4} and {300,6} and the range 2 to 7: the first extent gives
    // before {100,2} and moved {102,2}, and the second gives moved {300,3} and after {303,3}.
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

  // A move is logged whether it succeeds or fails, and always before the failure is recorded.
  if (recordCalls_) {
    Log("move " + PathOf(id) + " " + std::to_string(request.startingVcn) + " " + std::to_string(request.startingLcn) +
        " " + std::to_string(count) + (error == kErrorSuccess ? " ok" : " fail"));
  }
  if (error != kErrorSuccess) {
    // A write-protect failure caused by a refusal keeps the refusal's text as its reason; every
    // other failure keeps the standard text for its error.
    moveFailures_.Note(MoveFailureKindOf(error),
                       error == kErrorWriteProtect && !writeRefusal_.empty() ? writeRefusal_ : MoveErrorText(error));
    return Fail(error);
  }

  // The vacated clusters go free and the target clusters become used. The new list is before, then
  // the target run, then after, merged so that runs which continue each other on the volume show
  // as one run.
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
