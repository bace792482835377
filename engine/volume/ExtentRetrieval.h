// Reading a file's extents with FSCTL_GET_RETRIEVAL_POINTERS.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/volume/FileRecord.h"
#include "engine/volume/VolumeContext.h"
#include "engine/volume/VolumeOps.h"

namespace vornel {

// Holds the retrieval buffer between files, so a walk over a million files allocates it once.
// The sizes asked of the file system are those of a fresh buffer per file: 21 slots of 16 bytes
// first, then 2n + 1 slots after each "more data" answer.
class ExtentReader {
 public:
  // Opens record.Path (folders with backup semantics) and fills record.Extents in file order.
  // 1: *file is the open file, which the caller closes. 0: nothing is left open; Unreadable is set
  // when the file could not be opened or read, IsSparse and Excluded when a run lies outside the
  // first bitmapSize clusters or has no clusters (the extents before that run stay in the list).
  int Read(VolumeOps& ops, std::uint64_t bitmapSize, FileRecord& record, Handle* file);

  // Two values per extent: its first cluster and one past its last. Runs without clusters are
  // listed like the others. 0 when the file cannot be opened or read; no handle stays open.
  int ReadBounds(VolumeOps& ops, const std::string& path, std::vector<std::uint64_t>& bounds);

 private:
  // The retrieval pointers of the open file into buffer_; false on any failure but "more data".
  bool Retrieve(VolumeOps& ops, Handle file);
  std::uint32_t ExtentCount() const;
  std::vector<std::uint8_t> buffer_;
};

// One-off forms of the two reads.
int ReadExtents(VolumeOps& ops, const VolumeContext& context, FileRecord& record, Handle* file);
int ReadExtentBounds(VolumeOps& ops, const std::string& path, std::vector<std::uint64_t>& bounds);

}  // namespace vornel
