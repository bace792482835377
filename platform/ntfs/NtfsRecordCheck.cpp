#include "platform/ntfs/NtfsRecordCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "platform/ntfs/NtfsLibrary.h"
#include "platform/ntfs/NtfsRecord.h"

namespace vornel::ntfs {

namespace {

// Clusters one attribute record of one MFT record names.
struct Owned {
  std::int64_t lcn = 0;
  std::int64_t length = 0;
  std::uint64_t owner = 0;  // the base record
  std::uint32_t type = 0;   // the attribute's
};

std::string AttributeName(std::uint32_t type) {
  switch (type) {
    case 0x20:
      return "$ATTRIBUTE_LIST";
    case 0x80:
      return "$DATA";
    case 0xA0:
      return "$INDEX_ALLOCATION";
    case 0xB0:
      return "$BITMAP";
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "attribute 0x%X", static_cast<unsigned>(type));
      return text;
    }
  }
}

std::string NameOf(std::uint64_t record, const RecordName& nameOf) {
  static const char* const kMetadata[] = {"$MFT",    "$MFTMirr", "$LogFile", "$Volume", "$AttrDef", "\\",
                                          "$Bitmap", "$Boot",    "$BadClus", "$Secure", "$UpCase",  "$Extend"};
  if (record < std::size(kMetadata)) return kMetadata[record];
  std::string name = nameOf ? nameOf(record) : std::string();
  return name.empty() ? "MFT record " + std::to_string(record) : name;
}

// A little-endian number of `bytes` bytes, sign-extended when `isSigned`.
std::int64_t Number(const std::uint8_t* at, int bytes, bool isSigned) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
  if (isSigned && bytes < 8 && (at[bytes - 1] & 0x80)) value |= ~0ull << (8 * bytes);
  return static_cast<std::int64_t>(value);
}

// Decodes one non-resident attribute's mapping pairs, appending the runs with clusters; false
// when they cannot be read.
bool AppendRuns(const ATTR_RECORD* a, std::uint64_t owner, std::vector<Owned>* runs) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(a);
  const std::uint32_t length = le32_to_cpu(a->length);
  std::uint32_t at = le16_to_cpu(a->mapping_pairs_offset);
  std::int64_t vcn = sle64_to_cpu(a->lowest_vcn);
  std::int64_t lcn = 0;
  while (at < length && bytes[at] != 0) {
    const int lengthBytes = bytes[at] & 0x0F;
    const int lcnBytes = bytes[at] >> 4;
    if (lengthBytes == 0 || lengthBytes > 8 || lcnBytes > 8 || length - at - 1 < std::uint32_t(lengthBytes + lcnBytes))
      return false;
    const std::int64_t count = Number(bytes + at + 1, lengthBytes, true);
    if (count <= 0 || vcn > INT64_MAX - count) return false;
    if (lcnBytes != 0) {  // else a hole: no clusters
      const std::int64_t delta = Number(bytes + at + 1 + lengthBytes, lcnBytes, true);
      if ((delta > 0 && lcn > INT64_MAX - delta) || (delta < 0 && lcn < INT64_MIN - delta)) return false;
      lcn += delta;
      runs->push_back({lcn, count, owner, le32_to_cpu(a->type)});
    }
    vcn += count;
    at += 1 + lengthBytes + lcnBytes;
  }
  return at < length;  // the terminating zero lies inside the attribute
}

// Appends every run of the record's non-resident attributes; the record's own fault when it
// cannot be read.
std::string CollectRecord(const std::uint8_t* raw, std::uint32_t size, std::uint64_t record, std::uint8_t* scratch,
                          std::vector<Owned>* runs, const RecordName& nameOf) {
  const auto* header = reinterpret_cast<const MFT_RECORD*>(raw);
  // Records never used, or deleted, own nothing.
  if (!ntfs_is_file_record(header->magic) || !(header->flags & MFT_RECORD_IN_USE)) return {};
  if (!FixedUpRecord(raw, size, scratch)) return "MFT record " + std::to_string(record) + " is damaged";
  const auto* m = reinterpret_cast<const MFT_RECORD*>(scratch);
  const std::uint64_t base = m->base_mft_record != 0 ? MREF(le64_to_cpu(m->base_mft_record)) : record;
  const std::uint32_t inUse = le32_to_cpu(m->bytes_in_use);
  for (std::uint32_t at = le16_to_cpu(m->attrs_offset); inUse <= size && at + 8 <= inUse;) {
    const auto* a = reinterpret_cast<const ATTR_RECORD*>(scratch + at);
    if (a->type == AT_END) return {};
    const std::uint32_t length = le32_to_cpu(a->length);
    if (length < 24 || length % 8 != 0 || length > inUse - at) break;
    if (a->non_resident) {
      if (length < kNonResidentHeaderBytes || !AppendRuns(a, base, runs))
        return "the runs of " + NameOf(base, nameOf) + "'s " + AttributeName(le32_to_cpu(a->type)) + " cannot be read";
    }
    at += length;
  }
  return NameOf(base, nameOf) + "'s MFT record " + std::to_string(record) + " is damaged";
}

// The first cluster of [lcn, lcn + count) marked free, or -1.
std::int64_t FirstFree(const std::vector<std::uint8_t>& bitmap, std::int64_t lcn, std::int64_t count) {
  for (std::int64_t c = lcn, end = lcn + count; c < end;) {
    const std::uint8_t byte = bitmap[static_cast<std::size_t>(c / 8)];
    if (c % 8 == 0 && end - c >= 8 && byte == 0xFF) {
      c += 8;
      continue;
    }
    if (!((byte >> (c % 8)) & 1)) return c;
    ++c;
  }
  return -1;
}

}  // namespace

std::string RecordsDisagreement(const ntfs_volume* volume, const std::vector<std::uint8_t>& mft,
                                const std::vector<std::uint8_t>& bitmap, const RecordName& nameOf) {
  const std::uint32_t size = volume->mft_record_size;
  if (size == 0 || size > 4096) return "MFT records of " + std::to_string(size) + " bytes cannot be checked";
  const std::int64_t clusters = volume->nr_clusters;
  std::vector<Owned> runs;
  runs.reserve(mft.size() / size * 2);
  alignas(8) std::uint8_t scratch[4096];
  for (std::uint64_t record = 0; record < mft.size() / size; ++record) {
    std::string fault = CollectRecord(mft.data() + record * size, size, record, scratch, &runs, nameOf);
    if (!fault.empty()) return fault;
  }
  for (const Owned& run : runs) {
    if (run.lcn < 0 || run.lcn >= clusters || run.length > clusters - run.lcn) {
      return "a run of " + NameOf(run.owner, nameOf) + "'s " + AttributeName(run.type) + " (" +
             std::to_string(run.length) + " clusters from cluster " + std::to_string(run.lcn) +
             ") lies past the end of the volume (" + std::to_string(clusters) + " clusters)";
    }
  }
  if (bitmap.size() * 8 < static_cast<std::uint64_t>(clusters)) return "$Bitmap is shorter than the volume";
  std::sort(runs.begin(), runs.end(), [](const Owned& a, const Owned& b) { return a.lcn < b.lcn; });
  // Sorted by their first cluster, a run overlaps an earlier one exactly when it starts before the
  // furthest end met so far.
  std::size_t furthest = 0;
  for (std::size_t i = 1; i < runs.size(); ++i) {
    const Owned& before = runs[furthest];
    if (runs[i].lcn < before.lcn + before.length) {
      return "cluster " + std::to_string(runs[i].lcn) + " belongs both to " + NameOf(before.owner, nameOf) + " (" +
             AttributeName(before.type) + ") and to " + NameOf(runs[i].owner, nameOf) + " (" +
             AttributeName(runs[i].type) + ")";
    }
    if (runs[i].lcn + runs[i].length > before.lcn + before.length) furthest = i;
  }
  for (const Owned& run : runs) {
    if (const std::int64_t free = FirstFree(bitmap, run.lcn, run.length); free >= 0) {
      return "cluster " + std::to_string(free) + " of " + NameOf(run.owner, nameOf) + " (" + AttributeName(run.type) +
             ") is marked free in $Bitmap";
    }
  }
  return {};
}

}  // namespace vornel::ntfs
