/*
 * Builds the dot entries of a listing and keeps open listings by find handle. Open gives out the
 * first entry, and each Next call gives the one after.
 */
#include "platform/backend/FolderListing.h"

#include <utility>

namespace vornel {

FindData DotEntry(const char* name) {
  FindData data;
  data.attributes = kAttrDirectory;
  data.name = name;
  return data;
}

void ListingHandles::Open(FindHandle handle, std::vector<FindData> entries, FindData* out) {
  *out = entries[0];
  // The cursor starts at 1 because entry 0 was already copied to *out.
  listings_.emplace(handle, Listing{std::move(entries), 1});
}

std::uint32_t ListingHandles::Next(FindHandle handle, FindData* out) {
  auto it = listings_.find(handle);
  if (it == listings_.end()) return kErrorInvalidHandle;
  Listing& listing = it->second;
  if (listing.next >= listing.entries.size()) return kErrorNoMoreFiles;
  // Each entry is handed out once: it moves rather than copies.
  *out = std::move(listing.entries[listing.next++]);
  return 0;
}

}  // namespace vornel
