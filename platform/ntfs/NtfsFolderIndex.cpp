#include "platform/ntfs/NtfsFolderIndex.h"

#include <cstdlib>

#include "platform/ntfs/NtfsLibrary.h"
#include "platform/ntfs/NtfsRecord.h"

namespace vornel::ntfs {

namespace {

bool NamedI30(const ATTR_RECORD* a, std::uint32_t length) {
  static constexpr std::uint16_t kI30[] = {'$', 'I', '3', '0'};
  const std::uint32_t nameOffset = le16_to_cpu(a->name_offset);
  if (a->name_length != 4 || nameOffset > length || length - nameOffset < sizeof kI30) return false;
  const auto* name = reinterpret_cast<const std::uint8_t*>(a) + nameOffset;
  for (int i = 0; i < 4; ++i) {
    if ((name[2 * i] | (name[2 * i + 1] << 8)) != kI30[i]) return false;
  }
  return true;
}

}  // namespace

FolderIndexPlace FindFolderIndex(const ntfs_volume* volume, const std::uint8_t* record, std::uint32_t size) {
  FolderIndexPlace place;
  const auto* m = reinterpret_cast<const MFT_RECORD*>(record);
  const std::uint32_t inUse = le32_to_cpu(m->bytes_in_use);
  if (inUse > size) return place;
  for (std::uint32_t at = le16_to_cpu(m->attrs_offset); at + 8 <= inUse;) {
    const auto* a = reinterpret_cast<const ATTR_RECORD*>(record + at);
    if (a->type == AT_END) break;
    const std::uint32_t length = le32_to_cpu(a->length);
    if (length < 24 || length % 8 != 0 || length > inUse - at) break;
    if (a->type == AT_INDEX_ALLOCATION && NamedI30(a, length)) {
      place.present = true;
      if (!a->non_resident || length < kNonResidentHeaderBytes) return place;
      // All of it: from VCN 0 to the last cluster it allocates. Another piece would lie in
      // another record, which the switch would not reach.
      const std::int64_t clusters = sle64_to_cpu(a->allocated_size) >> volume->cluster_size_bits;
      if (sle64_to_cpu(a->lowest_vcn) == 0 && sle64_to_cpu(a->highest_vcn) == clusters - 1 && clusters > 0)
        place.offset = at;
      return place;
    }
    at += length;
  }
  return place;
}

bool FolderIndexRuns(const ntfs_volume* volume, const std::uint8_t* record, std::uint32_t size,
                     std::vector<Run>* runs) {
  runs->clear();
  const FolderIndexPlace place = FindFolderIndex(volume, record, size);
  if (!place.present) return true;
  if (place.offset == 0) return false;
  const auto* a = reinterpret_cast<const ATTR_RECORD*>(record + place.offset);
  if (le16_to_cpu(a->mapping_pairs_offset) >= le32_to_cpu(a->length)) return false;
  runlist_element* rl = ntfs_mapping_pairs_decompress(volume, a, nullptr);
  if (rl == nullptr) return false;
  *runs = CoalescedRuns(rl);
  std::free(rl);
  return true;
}

}  // namespace vornel::ntfs
