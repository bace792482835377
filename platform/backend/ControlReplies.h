// The byte layouts every backend answers the three read requests with (IoctlLayouts.h), written
// once so that the backends differ only in where their clusters come from. Each returns 0, or the
// error the request fails with; kErrorMoreData comes with the part that fit, as Windows gives it.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "engine/volume/IoctlLayouts.h"
#include "platform/backend/ControlDispatch.h"

namespace vornel {

// IOCTL_DISK_GET_DRIVE_GEOMETRY.
std::uint32_t DriveGeometryReply(const DiskGeometry& geometry, const ControlBuffers& buffers);

// FSCTL_GET_VOLUME_BITMAP over a volume of `totalClusters`. fill(start, clusters, bits) sets the
// bit of each cluster start + i in use (i < clusters) in zeroed `bits`, bit i % 8 of byte i / 8;
// bits past the volume's last cluster are cleared after it, as Windows reports them.
// LCN 0 is always a sound start, so that a volume without clusters answers with an empty bitmap.
using BitmapFill = std::function<void(std::uint64_t start, std::uint64_t clusters, std::uint8_t* bits)>;
std::uint32_t VolumeBitmapReply(std::uint64_t totalClusters, const ControlBuffers& buffers, const BitmapFill& fill);

// A run of a file's clusters: `length` clusters from file cluster `vcn` on, at volume cluster
// `lcn`, or kNoLcn for a run without clusters (sparse or compressed data).
struct FileRun {
  std::int64_t vcn = 0;
  std::int64_t lcn = 0;
  std::int64_t length = 0;
};

// FSCTL_GET_RETRIEVAL_POINTERS from `runs`, the file's runs in VCN order (any contiguous range of
// records with `vcn`, `lcn` and `length` as FileRun has them, a negative LCN for a run without
// clusters), once the buffers were found sound (CheckRetrievalBuffers). The first extent given is
// the whole run holding the starting VCN, and the header's VCN is that run's first, as Windows may
// round it down.
// A template over the backend's own runs: it answers for every file of an analysis, and a backend
// that keeps its runs in this shape answers without copying them.
std::uint32_t CheckRetrievalBuffers(const ControlBuffers& buffers);
template <class Runs>
std::uint32_t RetrievalPointersFromRuns(const ControlBuffers& buffers, const Runs& runs) {
  StartingVcnInput request;
  std::memcpy(&request, buffers.in, sizeof request);
  if (request.startingVcn < 0) return kErrorInvalidParameter;
  RetrievalPointersHeader header{};
  auto* bytes = static_cast<std::uint8_t*>(buffers.out);
  const auto end = std::end(runs);
  auto run = std::begin(runs);
  if (run == end) {
    // Resident data, an empty file or a folder: no clusters, no extents.
    std::memcpy(bytes, &header, sizeof header);
    if (buffers.bytesReturned) *buffers.bytesReturned = sizeof header;
    return kErrorSuccess;
  }
  const auto& lastRun = *std::prev(end);
  if (request.startingVcn >= lastRun.vcn + lastRun.length) return kErrorHandleEof;
  while (request.startingVcn >= run->vcn + run->length) ++run;
  header.startingVcn = run->vcn;
  const std::uint64_t room = (buffers.outSize - sizeof header) / sizeof(RetrievalExtent);
  std::uint64_t written = 0;
  for (; run != end && written < room; ++run, ++written) {
    const RetrievalExtent extent{run->vcn + run->length, run->lcn < 0 ? kNoLcn : run->lcn};
    std::memcpy(bytes + sizeof header + written * sizeof extent, &extent, sizeof extent);
  }
  header.extentCount = static_cast<std::uint32_t>(written);
  std::memcpy(bytes, &header, sizeof header);
  if (buffers.bytesReturned)
    *buffers.bytesReturned = static_cast<std::uint32_t>(sizeof header + written * sizeof(RetrievalExtent));
  return run != end ? kErrorMoreData : kErrorSuccess;
}

// The same for a backend that gathers a file's runs first: runsOf(runs) gives them in VCN order,
// or the error the file is refused with (damaged, never moved); it is asked once the buffers are
// found sound.
template <class RunsOf>
std::uint32_t RetrievalPointersReply(const ControlBuffers& buffers, RunsOf&& runsOf) {
  if (const std::uint32_t unsound = CheckRetrievalBuffers(buffers); unsound != kErrorSuccess) return unsound;
  // The thread's own buffer, kept between requests, so that a request allocates nothing once it
  // has grown.
  thread_local std::vector<FileRun> runs;
  runs.clear();
  if (const std::uint32_t refused = runsOf(&runs); refused != kErrorSuccess) return refused;
  return RetrievalPointersFromRuns(buffers, runs);
}

}  // namespace vornel
