/*
 * Reads a file's cluster runs through the retrieval-pointers device control into a reusable buffer
 * and turns them into extents or bounds. Retrieve asks from VCN 0 with a growing buffer until the
 * whole answer fits. Read and ReadBounds then walk the header and runs, each run's length being
 * its nextVcn minus the previous run's end. Read also checks every run against the bitmap size and
 * hands the open file to its caller on success.
 */
#include "engine/volume/ExtentRetrieval.h"

#include <cstring>
#include <limits>

#include "engine/volume/IoctlLayouts.h"
#include "engine/volume/OpenFile.h"

namespace vornel {
namespace {

constexpr std::uint32_t kFirstSlots = 10;  // grown to 21 before the first call

// Copies rather than casts, so the byte vector's alignment does not matter; the buffer must
// already hold at least the header.
RetrievalPointersHeader HeaderOf(const std::vector<std::uint8_t>& buffer) {
  RetrievalPointersHeader header{};
  std::memcpy(&header, buffer.data(), sizeof header);
  return header;
}

// Entry i sits after the 16-byte header: entry 2 starts at byte 16 + 2 * 16 = 48.
RetrievalExtent ExtentAt(const std::vector<std::uint8_t>& buffer, std::uint32_t i) {
  RetrievalExtent extent{};
  std::memcpy(&extent, buffer.data() + sizeof(RetrievalPointersHeader) + std::size_t{i} * sizeof extent, sizeof extent);
  return extent;
}

}  // namespace

bool ExtentReader::Retrieve(VolumeOps& ops, Handle file) {
  const StartingVcnInput input{0};
  std::uint64_t slots = kFirstSlots;
  for (;;) {
    // Slots go 21, 43, 87, and so on; 21 slots ask for 336 bytes, which is the header plus room
    // for 20 runs.
    slots = 2 * slots + 1;
    const std::uint64_t bytes = slots * sizeof(RetrievalExtent);
    // A file system that keeps answering "more data" must not make the buffer size wrap.
    if (bytes > std::numeric_limits<std::uint32_t>::max()) return false;
    // The buffer only grows, so later files reuse the largest allocation made so far.
    if (buffer_.size() < bytes) buffer_.resize(static_cast<std::size_t>(bytes));
    std::uint32_t returned = 0;
    if (ops.DeviceIoControl(file, kFsctlGetRetrievalPointers, &input, sizeof input, buffer_.data(),
                            static_cast<std::uint32_t>(bytes), &returned)) {
      // Never read past what the buffer can hold, whatever count the answer claims.
      const std::uint64_t capacity = (bytes - sizeof(RetrievalPointersHeader)) / sizeof(RetrievalExtent);
      // A success shorter than the header fails, and so does a count past the capacity (20 runs at
      // 336 bytes).
      return returned >= sizeof(RetrievalPointersHeader) && HeaderOf(buffer_).extentCount <= capacity;
    }
    // Only more-data repeats the request with a larger buffer; any other error ends it.
    if (ops.LastError() != kErrorMoreData) return false;
  }
}

std::uint32_t ExtentReader::ExtentCount() const { return HeaderOf(buffer_).extentCount; }

int ExtentReader::Read(VolumeOps& ops, std::uint64_t bitmapSize, FileRecord& record, Handle* file) {
  *file = kInvalidHandle;
  record.Extents.clear();
  // The OpenFile closes the handle on every return except the last, where Release hands it to the
  // caller.
  OpenFile handle(ops, ops.CreateFile(record.Path, 0, kFileShareRead, kOpenExisting,
                                      record.IsDirectory ? kFileFlagBackupSemantics : 0));
  if (!handle.IsOpen() || !ops.GetFileInformationByHandle(handle.Get())) {
    record.Unreadable = true;
    return 0;
  }
  if (!Retrieve(ops, handle.Get())) {
    record.TotalClusters = 0;
    record.Unreadable = true;
    record.Movable = false;
    record.Extents.clear();
    return 0;
  }
  const std::uint32_t count = ExtentCount();
  record.Extents.reserve(count);
  // Starting at VCN 0 with runs ending at VCNs 5 and 12 gives lengths 5 and 7.
  std::uint64_t vcn = static_cast<std::uint64_t>(HeaderOf(buffer_).startingVcn);
  for (std::uint32_t i = 0; i < count; ++i) {
    const RetrievalExtent run = ExtentAt(buffer_, i);
    const std::uint64_t lcn = static_cast<std::uint64_t>(run.lcn);
    const std::uint64_t length = static_cast<std::uint64_t>(run.nextVcn) - vcn;
    // A run without clusters (sparse or compressed data), or one not wholly inside the bitmap,
    // would make later moves and bitmap updates reach clusters the engine does not hold.
    if (run.lcn == kNoLcn || lcn >= bitmapSize || length > bitmapSize - lcn) {
      record.IsSparse = true;
      record.Excluded = true;
      // The runs pushed before this one stay in Extents, and the OpenFile closes the file.
      return 0;
    }
    record.Extents.push_back(Extent{lcn, length});
    vcn = static_cast<std::uint64_t>(run.nextVcn);
  }
  *file = handle.Release();
  return 1;
}

int ExtentReader::ReadBounds(VolumeOps& ops, const std::string& path, std::vector<std::uint64_t>& bounds) {
  OpenFile handle(ops, ops.CreateFile(path, 0, kFileShareRead, kOpenExisting, 0));
  if (!handle.IsOpen() || !ops.GetFileInformationByHandle(handle.Get()) || !Retrieve(ops, handle.Get())) return 0;
  bounds.clear();
  const std::uint32_t count = ExtentCount();
  bounds.reserve(std::size_t{count} * 2);
  std::uint64_t vcn = static_cast<std::uint64_t>(HeaderOf(buffer_).startingVcn);
  for (std::uint32_t i = 0; i < count; ++i) {
    const RetrievalExtent run = ExtentAt(buffer_, i);
    const std::uint64_t lcn = static_cast<std::uint64_t>(run.lcn);
    const std::uint64_t length = static_cast<std::uint64_t>(run.nextVcn) - vcn;
    bounds.push_back(lcn);
    bounds.push_back(lcn + length);
    vcn = static_cast<std::uint64_t>(run.nextVcn);
  }
  return 1;
}

int ReadExtents(VolumeOps& ops, const VolumeContext& context, FileRecord& record, Handle* file) {
  // A fresh reader allocates its buffer anew on every call; a walk keeps one ExtentReader to reuse
  // it.
  ExtentReader reader;
  return reader.Read(ops, context.BitmapSize, record, file);
}

int ReadExtentBounds(VolumeOps& ops, const std::string& path, std::vector<std::uint64_t>& bounds) {
  ExtentReader reader;
  return reader.ReadBounds(ops, path, bounds);
}

}  // namespace vornel
