// What every backend shares in answering the listing calls: the entries a pattern selects in a
// folder and the open listings behind find handles.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/volume/VolumeOps.h"
#include "platform/VolumeNames.h"
#include "platform/backend/HandleTable.h"

namespace vornel {

// "." or "..", listed as folders.
FindData DotEntry(const char* name);

// The entries a listing pattern's last part (with '*' or '?') selects among a folder's children,
// in their order; a folder's own "." and ".." come first where the pattern matches them, as Windows
// lists them, and the root has neither. nameOf(child) is the child's name, entryOf(child) its entry;
// case is ignored as the volume's `table` has it.
template <typename Children, typename NameOf, typename EntryOf>
std::vector<FindData> MatchingEntries(std::string_view pattern, bool isRoot, const Children& children, NameOf nameOf,
                                      EntryOf entryOf, const CaseTable& table) {
  std::vector<FindData> entries;
  entries.reserve(children.size() + 2);  // a listing of every entry is the common case
  if (!isRoot && MatchesPattern(pattern, ".", table)) entries.push_back(DotEntry("."));
  if (!isRoot && MatchesPattern(pattern, "..", table)) entries.push_back(DotEntry(".."));
  // Asked once rather than for every child: a walk lists each folder with a pattern that takes all.
  const bool all = MatchesEveryName(pattern);
  for (const auto& child : children)
    if (all || MatchesPattern(pattern, nameOf(child), table)) entries.push_back(entryOf(child));
  return entries;
}

// The listings FindFirstFile opened and FindNextFile walks, by find handle.
class ListingHandles {
 public:
  // Keeps non-empty `entries` under `handle`; *out is the first.
  void Open(FindHandle handle, std::vector<FindData> entries, FindData* out);
  // 0 with *out the next entry, or kErrorInvalidHandle, or kErrorNoMoreFiles.
  std::uint32_t Next(FindHandle handle, FindData* out);
  bool Close(FindHandle handle) { return listings_.erase(handle) != 0; }

 private:
  struct Listing {
    std::vector<FindData> entries;
    std::size_t next = 0;
  };
  HandleTable<Listing> listings_;
};

}  // namespace vornel
