#include "platform/ntfs/NtfsRecord.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/volume/VolumeOps.h"
#include "platform/ntfs/NtfsFolderIndex.h"
#include "platform/ntfs/NtfsLibrary.h"
#include "platform/ntfs/NtfsRangeRemap.h"

namespace vornel::ntfs {

namespace {

struct FreeRunlist {
  void operator()(runlist_element* rl) const { std::free(rl); }
};
using Runlist = std::unique_ptr<runlist_element, FreeRunlist>;

bool SameRuns(const std::vector<Run>& a, std::span<const Run> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].vcn != b[i].vcn || a[i].lcn != b[i].lcn || a[i].length != b[i].length) return false;
  }
  return true;
}

// Windows' compression units are 16 clusters (2^4); a larger exponent than this is damage.
constexpr unsigned kMaxCompressionUnit = 16;

RecordEdit Refused(std::uint32_t error, std::string reason) {
  RecordEdit edit;
  edit.error = error;
  edit.reason = std::move(reason);
  return edit;
}

// The non-resident unnamed $DATA attribute of a sound record that begins at `lowestVcn`; nullptr
// when it holds none.
ATTR_RECORD* DataPieceAt(std::uint8_t* record, std::int64_t lowestVcn) {
  const auto* m = reinterpret_cast<const MFT_RECORD*>(record);
  for (std::uint32_t at = le16_to_cpu(m->attrs_offset);;) {
    auto* a = reinterpret_cast<ATTR_RECORD*>(record + at);
    if (a->type == AT_END) return nullptr;
    if (a->type == AT_DATA && a->name_length == 0 && a->non_resident &&
        le32_to_cpu(a->length) >= kNonResidentHeaderBytes && sle64_to_cpu(a->lowest_vcn) == lowestVcn)
      return a;
    at += le32_to_cpu(a->length);
  }
}

// The part of `runs` from VCN `first` to `last`, runs at the edges cut there.
std::vector<Run> RunsWithin(std::span<const Run> runs, std::int64_t first, std::int64_t last) {
  std::vector<Run> within;
  for (const Run& run : runs) {
    const std::int64_t from = std::max(run.vcn, first);
    const std::int64_t to = std::min(run.vcn + run.length, last + 1);
    if (from < to) within.push_back({from, run.lcn < 0 ? -1 : run.lcn + (from - run.vcn), to - from});
  }
  return within;
}

}  // namespace

bool NamedI30(const std::uint8_t* attribute, std::uint32_t length) {
  const auto* a = reinterpret_cast<const ATTR_RECORD*>(attribute);
  static constexpr std::uint16_t kI30[] = {'$', 'I', '3', '0'};
  const std::uint32_t nameOffset = le16_to_cpu(a->name_offset);
  if (a->name_length != 4 || nameOffset > length || length - nameOffset < sizeof kI30) return false;
  const auto* name = reinterpret_cast<const std::uint8_t*>(a) + nameOffset;
  for (int i = 0; i < 4; ++i) {
    if ((name[2 * i] | (name[2 * i + 1] << 8)) != kI30[i]) return false;
  }
  return true;
}

bool FixedUpRecord(const std::uint8_t* raw, std::uint32_t size, std::uint8_t* out) {
  std::memcpy(out, raw, size);
  auto* m = reinterpret_cast<MFT_RECORD*>(out);
  return ntfs_is_file_record(m->magic) && ntfs_mst_post_read_fixup(reinterpret_cast<NTFS_RECORD*>(m), size) == 0 &&
         (m->flags & MFT_RECORD_IN_USE) && le32_to_cpu(m->bytes_allocated) == size;
}

RecordLayout ScanRecord(const std::uint8_t* record, std::uint32_t size) {
  RecordLayout layout;
  const auto* m = reinterpret_cast<const MFT_RECORD*>(record);
  const std::uint32_t inUse = le32_to_cpu(m->bytes_in_use);
  if (inUse > size) return layout;
  for (std::uint32_t at = le16_to_cpu(m->attrs_offset); at + 8 <= inUse;) {
    const auto* a = reinterpret_cast<const ATTR_RECORD*>(record + at);
    if (a->type == AT_END) {
      layout.sound = true;
      return layout;
    }
    const std::uint32_t length = le32_to_cpu(a->length);
    if (length < 24 || length % 8 != 0 || length > inUse - at) return layout;
    if (a->type == AT_ATTRIBUTE_LIST) layout.attributeList = true;
    if (a->type == AT_STANDARD_INFORMATION && layout.standardInformation == 0) layout.standardInformation = at;
    if (a->type == AT_DATA && a->name_length == 0) {
      if (layout.unnamedData != 0) layout.severalUnnamedData = true;
      if (layout.unnamedData == 0) layout.unnamedData = at;
    }
    if (a->type == AT_FILE_NAME && layout.fileName == 0) layout.fileName = at;
    // Folders only: a file's record holds none of these, and is spared the name's compare.
    if (a->type == AT_INDEX_ROOT && layout.indexRoot == 0 && NamedI30(record + at, length)) layout.indexRoot = at;
    if (a->type == AT_INDEX_ALLOCATION && layout.indexAllocation == 0 && NamedI30(record + at, length))
      layout.indexAllocation = at;
    if (a->type == AT_BITMAP && layout.indexBitmap == 0 && NamedI30(record + at, length)) layout.indexBitmap = at;
    at += length;
  }
  return layout;
}

RecordEdit RemapData(const ntfs_volume* volume, const std::uint8_t* raw, std::uint32_t size, const std::string& name,
                     std::span<const Run> expected, std::int64_t vcn, std::int64_t lcn, std::int64_t count,
                     std::uint8_t* out, const PieceRecord* piece) {
  const auto quoted = [&name] { return "\"" + name + "\""; };  // for refusals only
  RecordEdit edit;
  if (!FixedUpRecord(raw, size, out)) return Refused(kErrorFileCorrupt, quoted() + "'s MFT record is damaged");
  auto* m = reinterpret_cast<MFT_RECORD*>(out);
  const RecordLayout layout = ScanRecord(out, size);
  if (!layout.sound) return Refused(kErrorFileCorrupt, quoted() + "'s MFT record is damaged");
  auto* data = layout.unnamedData != 0 ? reinterpret_cast<ATTR_RECORD*>(out + layout.unnamedData) : nullptr;
  const std::int64_t lowest = piece != nullptr ? piece->lowestVcn : 0;
  if (piece != nullptr) {
    // The record must still hold this piece of this file, as the attribute list said.
    const std::string changed = "the volume was changed by another program: MFT record " +
                                std::to_string(piece->record) + " no longer holds the runs of " + quoted() +
                                " from VCN " + std::to_string(lowest);
    const std::uint64_t base = m->base_mft_record != 0 ? MREF_LE(m->base_mft_record) : piece->record;
    if (base != piece->baseRecord || (m->flags & MFT_RECORD_IS_DIRECTORY)) return Refused(kErrorVolumeChanged, changed);
    data = DataPieceAt(out, lowest);
    if (data == nullptr || sle64_to_cpu(data->highest_vcn) != piece->highestVcn)
      return Refused(kErrorVolumeChanged, changed);
    if (data->flags & ATTR_COMPRESSION_MASK)
      return Refused(kErrorAccessDenied, quoted() + " is compressed and its runs span several MFT records");
    // Each switch is one record's write: a range in two pieces would need two. (A range past the
    // file's end is refused below as not the file's.)
    const std::int64_t end = expected.empty() ? 0 : expected.back().vcn + expected.back().length;
    if (vcn + count <= end && (vcn < lowest || count > piece->highestVcn + 1 - vcn))
      return Refused(kErrorInvalidParameter, "the range to move spans two of " + quoted() +
                                                 "'s MFT records: one holds its runs from VCN " +
                                                 std::to_string(lowest) + " to " + std::to_string(piece->highestVcn) +
                                                 ", and a move stays within one");
  } else if (m->flags & MFT_RECORD_IS_DIRECTORY) {
    // A folder's clusters are its index allocation, moved when this record holds all of it
    // (NtfsFolderIndex.h); its attribute list, if any, stays as it is.
    const FolderIndexPlace index = FolderIndexAt(volume, out, layout);
    if (index.offset == 0 && (index.present || layout.attributeList || m->base_mft_record != 0))
      return Refused(kErrorAccessDenied, quoted() + "'s attributes span several MFT records");
    data = index.offset != 0 ? reinterpret_cast<ATTR_RECORD*>(out + index.offset) : nullptr;
  } else if (layout.attributeList || m->base_mft_record != 0) {
    return Refused(kErrorAccessDenied, quoted() + "'s attributes span several MFT records");
  }
  if (data == nullptr || !data->non_resident || le32_to_cpu(data->length) < kNonResidentHeaderBytes ||
      sle64_to_cpu(data->lowest_vcn) != lowest)
    return Refused(kErrorInvalidParameter, quoted() + " has no clusters to move");
  const std::uint32_t pairsOffset = le16_to_cpu(data->mapping_pairs_offset);
  if (pairsOffset >= le32_to_cpu(data->length))
    return Refused(kErrorFileCorrupt, quoted() + "'s MFT record is damaged");

  const Runlist rl(ntfs_mapping_pairs_decompress(volume, data, nullptr));
  if (!rl) return Refused(kErrorFileCorrupt, quoted() + "'s runs cannot be read");
  const runlist_element* terminator = rl.get();
  for (; terminator->length > 0; ++terminator) {
    // The whole attribute is in this record: every run is mapped, to clusters or to none. A piece's
    // list also has the VCNs of other pieces unmapped; its own are compared below.
    if (piece == nullptr && terminator->lcn < LCN_HOLE)
      return Refused(kErrorFileCorrupt, quoted() + "'s runs cannot be read");
  }
  // The file as the engine saw it: another program may have changed it since.
  if (!SameRuns(CoalescedRuns(rl.get()), piece != nullptr ? RunsWithin(expected, lowest, piece->highestVcn)
                                                          : std::vector(expected.begin(), expected.end())))
    return Refused(kErrorVolumeChanged,
                   "the volume was changed by another program: " + quoted() + " has other clusters now");
  // Compressed and encrypted data move as they are stored: their clusters are copied, never read
  // as what they hold.
  const bool compressed = (data->flags & ATTR_COMPRESSION_MASK) != 0;
  if (compressed && data->compression_unit > kMaxCompressionUnit)
    return Refused(kErrorFileCorrupt, quoted() + "'s MFT record is damaged");
  const std::int64_t unit = compressed ? std::int64_t{1} << data->compression_unit : 1;
  RangeRemap remap = RemapRange(expected, vcn, count, lcn, unit);
  switch (remap.fault) {
    case RangeFault::kOutside:
      return Refused(kErrorInvalidParameter, "the clusters to move are not all clusters of " + quoted());
    case RangeFault::kNoClusters:
      return Refused(kErrorInvalidParameter, "the range to move holds no clusters of " + quoted());
    case RangeFault::kSplitsUnit:
      return Refused(kErrorInvalidParameter,
                     "the range to move begins or ends inside a compression unit of " + quoted());
    case RangeFault::kNone:
      break;
  }

  // The new mapping pairs must fit the record as it is: a longer attribute that no longer fits
  // would have to move to another record, and the attribute list with it. A piece's pairs begin at
  // its lowest VCN and end at its highest, as before.
  const std::vector<Run> recordRuns = piece != nullptr ? RunsWithin(remap.runs, lowest, piece->highestVcn) : remap.runs;
  std::vector<runlist_element> remapped;
  remapped.reserve(recordRuns.size() + 1);
  for (const Run& run : recordRuns)
    remapped.push_back({run.vcn, run.lcn < 0 ? static_cast<LCN>(LCN_HOLE) : run.lcn, run.length});
  if (piece != nullptr)
    remapped.push_back({piece->highestVcn + 1, LCN_RL_NOT_MAPPED, 0});
  else
    remapped.push_back(*terminator);
  const int pairs = ntfs_get_size_for_mapping_pairs(volume, remapped.data(), lowest, INT_MAX);
  const std::uint32_t length = (pairsOffset + static_cast<std::uint32_t>(std::max(pairs, 0)) + 7u) & ~7u;
  if (pairs <= 0 || ntfs_attr_record_resize(m, data, length) != 0)
    return Refused(kErrorAccessDenied, quoted() + "'s new runs would not fit its MFT record");
  auto* pairsAt = reinterpret_cast<std::uint8_t*>(data) + pairsOffset;
  std::memset(pairsAt, 0, length - pairsOffset);
  if (ntfs_mapping_pairs_build(volume, pairsAt, static_cast<int>(length - pairsOffset), remapped.data(), lowest,
                               nullptr) != 0 ||
      ntfs_mst_pre_write_fixup(reinterpret_cast<NTFS_RECORD*>(m), size) != 0)
    return Refused(kErrorAccessDenied, quoted() + "'s new runs would not fit its MFT record");
  edit.oldPieces = std::move(remap.oldPieces);
  edit.clusters = remap.clusters;
  edit.runs = std::move(remap.runs);
  return edit;
}

}  // namespace vornel::ntfs
