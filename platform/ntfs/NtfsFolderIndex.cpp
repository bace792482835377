/*
 * Finds a folder record's $I30 index allocation and, when one non-resident attribute in the record
 * covers all of it, decodes that attribute's mapping pairs into coalesced runs. FindFolderIndex
 * scans the record first; FolderIndexRuns relies on FolderIndexAt to choose between no runs,
 * failure and decoding.
 */
#include "platform/ntfs/NtfsFolderIndex.h"

#include <cstdlib>

#include "platform/ntfs/NtfsLibrary.h"
#include "platform/ntfs/NtfsRecord.h"

namespace vornel::ntfs {

FolderIndexPlace FolderIndexAt(const ntfs_volume* volume, const std::uint8_t* record, const RecordLayout& layout) {
  FolderIndexPlace place;
  if (layout.indexAllocation == 0) return place;
  place.present = true;
  const auto* a = reinterpret_cast<const ATTR_RECORD*>(record + layout.indexAllocation);
  // A resident attribute, or one too short for the non-resident header, leaves present true with
  // offset 0, which FolderIndexRuns reports as failure.
  if (!a->non_resident || le32_to_cpu(a->length) < kNonResidentHeaderBytes) return place;
  // All of it: from VCN 0 to the last cluster it allocates. Another piece would lie in another
  // record, which the switch would not reach.
  const std::int64_t clusters = sle64_to_cpu(a->allocated_size) >> volume->cluster_size_bits;
  // Example: 4096-byte clusters (bits 12) and 16384 allocated bytes give 4 clusters, so the
  // attribute is whole only with VCNs 0 through 3.
  if (sle64_to_cpu(a->lowest_vcn) == 0 && sle64_to_cpu(a->highest_vcn) == clusters - 1 && clusters > 0)
    place.offset = layout.indexAllocation;
  return place;
}

FolderIndexPlace FindFolderIndex(const ntfs_volume* volume, const std::uint8_t* record, std::uint32_t size) {
  return FolderIndexAt(volume, record, ScanRecord(record, size));
}

bool FolderIndexRuns(const ntfs_volume* volume, const std::uint8_t* record, const RecordLayout& layout,
                     std::vector<Run>* runs) {
  runs->clear();
  const FolderIndexPlace place = FolderIndexAt(volume, record, layout);
  if (!place.present) return true;
  if (place.offset == 0) return false;
  const auto* a = reinterpret_cast<const ATTR_RECORD*>(record + place.offset);
  // The mapping pairs must begin inside the attribute before the library decodes them.
  if (le16_to_cpu(a->mapping_pairs_offset) >= le32_to_cpu(a->length)) return false;
  runlist_element* rl = ntfs_mapping_pairs_decompress(volume, a, nullptr);
  if (rl == nullptr) return false;
  CoalescedRunsInto(rl, runs);
  std::free(rl);
  return true;
}

}  // namespace vornel::ntfs
