#include "platform/ntfs/NtfsRecordCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "platform/ntfs/NtfsLibrary.h"
#include "platform/ntfs/NtfsMftRecords.h"
#include "platform/ntfs/NtfsRecord.h"

namespace vornel::ntfs {

namespace {

enum Fault : int { kNoFault = 0, kRecordDamaged, kRunsUnreadable, kAttributesDamaged };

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
bool AppendRuns(const ATTR_RECORD* a, std::uint64_t owner, std::vector<OwnedRun>* runs) {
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
// cannot be read (with the base record and, for runs, the attribute's type).
Fault CollectRecord(const std::uint8_t* raw, std::uint32_t size, std::uint64_t record, std::uint8_t* scratch,
                    std::vector<OwnedRun>* runs, std::uint64_t* owner, std::uint32_t* type) {
  const auto* header = reinterpret_cast<const MFT_RECORD*>(raw);
  // Records never used, or deleted, own nothing.
  if (!ntfs_is_file_record(header->magic) || !(header->flags & MFT_RECORD_IN_USE)) return kNoFault;
  if (!FixedUpRecord(raw, size, scratch)) return kRecordDamaged;
  const auto* m = reinterpret_cast<const MFT_RECORD*>(scratch);
  const std::uint64_t base = m->base_mft_record != 0 ? MREF(le64_to_cpu(m->base_mft_record)) : record;
  *owner = base;
  const std::uint32_t inUse = le32_to_cpu(m->bytes_in_use);
  for (std::uint32_t at = le16_to_cpu(m->attrs_offset); inUse <= size && at + 8 <= inUse;) {
    const auto* a = reinterpret_cast<const ATTR_RECORD*>(scratch + at);
    if (a->type == AT_END) return kNoFault;
    const std::uint32_t length = le32_to_cpu(a->length);
    if (length < 24 || length % 8 != 0 || length > inUse - at) break;
    if (a->non_resident) {
      if (length < kNonResidentHeaderBytes || !AppendRuns(a, base, runs)) {
        *type = le32_to_cpu(a->type);
        return kRunsUnreadable;
      }
    }
    at += length;
  }
  return kAttributesDamaged;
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

// Whether no cluster is owned twice and every owned cluster is marked used, found without
// sorting the runs (a sort of a million-file volume's runs costs a noticeable part of its
// mount): each owned cluster is set in a bitmap of its own and compared with $Bitmap a word at a
// time. That bitmap is only built while it is smaller than the runs themselves; else (few runs
// on a huge volume) false, and the sorted check decides. The runs lie inside the volume.
bool OwnedOnceAndMarked(const std::vector<OwnedRun>& runs, const std::vector<std::uint8_t>& bitmap,
                        std::int64_t clusters) {
  const auto words = static_cast<std::size_t>((clusters + 63) / 64);
  if (words * sizeof(std::uint64_t) > runs.size() * sizeof(OwnedRun)) return false;
  std::vector<std::uint64_t> owned(words, 0);
  const auto markedWord = [&](std::size_t word) {
    std::uint64_t value = 0;
    const std::size_t at = word * 8;
    for (std::size_t i = 0; i < 8 && at + i < bitmap.size(); ++i) value |= std::uint64_t{bitmap[at + i]} << (8 * i);
    return value;
  };
  for (const OwnedRun& run : runs) {
    for (std::int64_t c = run.lcn, end = run.lcn + run.length; c < end;) {
      const auto word = static_cast<std::size_t>(c / 64);
      const int first = static_cast<int>(c % 64);
      const int count = static_cast<int>(std::min<std::int64_t>(64 - first, end - c));
      const std::uint64_t mask = (count == 64 ? ~0ull : ((1ull << count) - 1)) << first;
      if ((owned[word] & mask) != 0 || (markedWord(word) & mask) != mask) return false;
      owned[word] |= mask;
      c += count;
    }
  }
  return true;
}

}  // namespace

RecordsCheck::RecordsCheck(const ntfs_volume* volume) : volume_(volume) {
  // Room for two runs a record, which few volumes exceed: reserved, not touched, so it costs no
  // memory until used, and the list is not copied over and over as it grows.
  runs_.reserve(2 * MftRecordCount(volume));
}

void RecordsCheck::Add(std::uint64_t record, const std::uint8_t* raw) {
  const std::uint32_t size = volume_->mft_record_size;
  if (fault_ != kNoFault || size == 0 || size > 4096) return;
  alignas(8) std::uint8_t scratch[4096];
  const std::size_t before = runs_.size();
  fault_ = CollectRecord(raw, size, record, scratch, &runs_, &faultOwner_, &faultType_);
  if (fault_ != kNoFault) {
    faultRecord_ = record;
    runs_.resize(before);
  }
}

std::string RecordsCheck::Finish(const std::vector<std::uint8_t>& bitmap, const RecordName& nameOf) {
  const std::uint32_t size = volume_->mft_record_size;
  if (size == 0 || size > 4096) return "MFT records of " + std::to_string(size) + " bytes cannot be checked";
  switch (fault_) {
    case kRecordDamaged:
      return "MFT record " + std::to_string(faultRecord_) + " is damaged";
    case kRunsUnreadable:
      return "the runs of " + NameOf(faultOwner_, nameOf) + "'s " + AttributeName(faultType_) + " cannot be read";
    case kAttributesDamaged:
      return NameOf(faultOwner_, nameOf) + "'s MFT record " + std::to_string(faultRecord_) + " is damaged";
    default:
      break;
  }
  const std::int64_t clusters = volume_->nr_clusters;
  std::vector<OwnedRun>& runs = runs_;
  for (const OwnedRun& run : runs) {
    if (run.lcn < 0 || run.lcn >= clusters || run.length > clusters - run.lcn) {
      return "a run of " + NameOf(run.owner, nameOf) + "'s " + AttributeName(run.type) + " (" +
             std::to_string(run.length) + " clusters from cluster " + std::to_string(run.lcn) +
             ") lies past the end of the volume (" + std::to_string(clusters) + " clusters)";
    }
  }
  if (bitmap.size() * 8 < static_cast<std::uint64_t>(clusters)) return "$Bitmap is shorter than the volume";
  if (OwnedOnceAndMarked(runs, bitmap, clusters)) return {};
  // Something disagrees: the report names the disagreement at the lowest cluster, found in
  // cluster order.
  std::sort(runs.begin(), runs.end(), [](const OwnedRun& a, const OwnedRun& b) { return a.lcn < b.lcn; });
  // Sorted by their first cluster, a run overlaps an earlier one exactly when it starts before the
  // furthest end met so far.
  std::size_t furthest = 0;
  for (std::size_t i = 1; i < runs.size(); ++i) {
    const OwnedRun& before = runs[furthest];
    if (runs[i].lcn < before.lcn + before.length) {
      return "cluster " + std::to_string(runs[i].lcn) + " belongs both to " + NameOf(before.owner, nameOf) + " (" +
             AttributeName(before.type) + ") and to " + NameOf(runs[i].owner, nameOf) + " (" +
             AttributeName(runs[i].type) + ")";
    }
    if (runs[i].lcn + runs[i].length > before.lcn + before.length) furthest = i;
  }
  for (const OwnedRun& run : runs) {
    if (const std::int64_t free = FirstFree(bitmap, run.lcn, run.length); free >= 0) {
      return "cluster " + std::to_string(free) + " of " + NameOf(run.owner, nameOf) + " (" + AttributeName(run.type) +
             ") is marked free in $Bitmap";
    }
  }
  return {};
}

}  // namespace vornel::ntfs
