/*
 * Builds the fixed-layout replies to the geometry and volume-bitmap requests and checks the
 * retrieval request's buffers. Each returns a Windows error code and writes bytesReturned only
 * when the caller supplied a place for it.
 */
#include "platform/backend/ControlReplies.h"

#include <algorithm>
#include <cstring>

namespace vornel {
namespace {
void SetReturned(const ControlBuffers& buffers, std::uint64_t bytes) {
  if (buffers.bytesReturned) *buffers.bytesReturned = static_cast<std::uint32_t>(bytes);
}
}  // namespace

std::uint32_t DriveGeometryReply(const DiskGeometry& geometry, const ControlBuffers& buffers) {
  if (buffers.out == nullptr || buffers.outSize < sizeof geometry) return kErrorInsufficientBuffer;
  std::memcpy(buffers.out, &geometry, sizeof geometry);
  SetReturned(buffers, sizeof geometry);
  return kErrorSuccess;
}

std::uint32_t VolumeBitmapReply(std::uint64_t totalClusters, const ControlBuffers& buffers, const BitmapFill& fill) {
  if (buffers.in == nullptr || buffers.inSize < sizeof(StartingLcnInput)) return kErrorInvalidParameter;
  // The input is checked before the output, and outSize is known to cover the header, so room
  // below cannot underflow.
  if (buffers.out == nullptr || buffers.outSize < sizeof(VolumeBitmapHeader)) return kErrorInsufficientBuffer;
  StartingLcnInput request;
  std::memcpy(&request, buffers.in, sizeof request);
  // A start of 0 passes even when totalClusters is 0, giving an empty bitmap.
  if (request.startingLcn < 0 ||
      (request.startingLcn > 0 && static_cast<std::uint64_t>(request.startingLcn) >= totalClusters))
    return kErrorInvalidParameter;
  // The start is rounded down to a whole byte: a start of 13 begins the bitmap at 8 and covers
  // totalClusters - 8 clusters.
  const std::uint64_t start = static_cast<std::uint64_t>(request.startingLcn) & ~7ull;  // whole bytes
  const std::uint64_t clusters = totalClusters - start;
  const VolumeBitmapHeader header{static_cast<std::int64_t>(start), static_cast<std::int64_t>(clusters)};
  auto* bytes = static_cast<std::uint8_t*>(buffers.out);
  std::memcpy(bytes, &header, sizeof header);
  const std::uint64_t needed = (clusters + 7) / 8;
  const std::uint64_t room = buffers.outSize - sizeof header;
  const std::uint64_t filled = std::min(needed, room);
  std::uint8_t* bits = bytes + sizeof header;
  std::memset(bits, 0, filled);
  // fill is asked only for the clusters whose bytes fit. For 100 clusters, 13 bytes are needed,
  // and if all fit, the last byte keeps only its low 4 bits (100 % 8 = 4).
  fill(start, std::min(clusters, filled * 8), bits);
  // Bits past the last cluster mean nothing on the disk; Windows reports them clear.
  if (filled == needed && clusters % 8 != 0) bits[filled - 1] &= static_cast<std::uint8_t>((1u << (clusters % 8)) - 1);
  SetReturned(buffers, sizeof header + filled);
  // When the bitmap is cut short, the part that fit is still written and counted, and the call
  // reports kErrorMoreData.
  return filled < needed ? kErrorMoreData : kErrorSuccess;
}

std::uint32_t CheckRetrievalBuffers(const ControlBuffers& buffers) {
  // As for the bitmap, a missing or short input fails with kErrorInvalidParameter before the
  // output is looked at.
  if (buffers.in == nullptr || buffers.inSize < sizeof(StartingVcnInput)) return kErrorInvalidParameter;
  if (buffers.out == nullptr || buffers.outSize < sizeof(RetrievalPointersHeader)) return kErrorInsufficientBuffer;
  return kErrorSuccess;
}

}  // namespace vornel
