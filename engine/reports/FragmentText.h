// Fragment texts: where one file's clusters lie, as "first|past-last|" for every extent in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/volume/FileRecord.h"

namespace vornel {

// The longest text the fixed-size fragment exports write: the programs' documented buffer holds
// this many characters and a terminating zero.
inline constexpr std::size_t kFragmentTextLimit = 524288;

// Lcn of a run that has no clusters on the volume (retrieval pointers give -1).
inline constexpr std::uint64_t kRunWithoutClusters = ~0ull;

// From recorded extents: Lcn, then Lcn + Length, each followed by "|".
std::string FragmentTextFromExtents(std::span<const Extent> extents);
// From bounds as ReadExtentBounds gives them: pairs (first cluster, cluster past the run).
// A run without clusters is written "-1|-1|" so a signed 64-bit reader sees -1, not 2^64 - 1.
std::string FragmentTextFromBounds(const std::vector<std::uint64_t>& bounds);

// The scanned record of path (exact, case-sensitive match), or null.
const FileRecord* FindScannedRecord(const std::vector<FileRecord>& scanned, const char* path);

}  // namespace vornel
