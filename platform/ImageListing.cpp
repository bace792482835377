/*
 * Builds what image-backed volumes answer with for directory listings and disk geometry. DotEntry
 * makes a bare directory entry for a given name. ListingHandles keeps each open search's entries
 * by handle: Open hands out the first entry, and each Next call hands out the one after it.
 * ImageDiskGeometry reports a fixed 255-head, 63-sector layout whose cylinder count comes from the
 * image's size.
 */
#include "platform/ImageListing.h"

#include <algorithm>
#include <utility>

namespace vornel {

FindData DotEntry(const char* name) {
  FindData data;
  data.attributes = kAttrDirectory;
  data.name = name;
  return data;
}

// entries must hold at least one entry, since the first is returned here and the stored cursor
// starts at 1.
void ListingHandles::Open(FindHandle handle, std::vector<FindData> entries, FindData* out) {
  *out = entries[0];
  listings_.emplace(handle, Listing{std::move(entries), 1});
}

std::uint32_t ListingHandles::Next(FindHandle handle, FindData* out) {
  auto it = listings_.find(handle);
  if (it == listings_.end()) return kErrorInvalidHandle;
  Listing& listing = it->second;
  // The listing stays registered once exhausted, so every later call keeps answering
  // kErrorNoMoreFiles.
  if (listing.next >= listing.entries.size()) return kErrorNoMoreFiles;
  // Each entry is handed out once: it moves rather than copies.
  *out = std::move(listing.entries[listing.next++]);
  return 0;
}

DiskGeometry ImageDiskGeometry(std::uint32_t bytesPerSector, std::uint64_t bytes, bool blockDevice) {
  constexpr std::int32_t kMediaFixed = 12;
  constexpr std::int32_t kMediaRemovable = 11;
  DiskGeometry g{};
  g.tracksPerCylinder = 255;
  g.sectorsPerTrack = 63;
  g.bytesPerSector = bytesPerSector;
  const std::uint64_t cylinderBytes = 255ull * 63 * bytesPerSector;
  // With 512-byte sectors a cylinder is 8,225,280 bytes, so a 1,073,741,824-byte image reports 130
  // cylinders; an image smaller than one cylinder still reports 1.
  g.cylinders = static_cast<std::int64_t>(std::max<std::uint64_t>(1, bytes / cylinderBytes));
  g.mediaType = blockDevice ? kMediaRemovable : kMediaFixed;
  return g;
}

}  // namespace vornel
