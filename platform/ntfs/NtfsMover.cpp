#include "platform/ntfs/NtfsMover.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/volume/VolumeOps.h"
#include "platform/ntfs/NtfsLibrary.h"

namespace vornel::ntfs {

namespace {

constexpr std::uint32_t kErrorVolumeChanged = 1110;
constexpr std::uint32_t kErrorFileCorrupt = 1392;

// The runlist with [vcn, vcn + count) mapped to lcn on, runs that continue each other joined;
// the terminator is kept. Allocated with malloc: the library frees runlists with free.
runlist_element* Remapped(const runlist_element* rl, std::int64_t vcn, std::int64_t lcn, std::int64_t count) {
  std::vector<runlist_element> out;
  auto append = [&](std::int64_t v, std::int64_t l, std::int64_t n) {
    if (n <= 0) return;
    if (!out.empty()) {
      runlist_element& last = out.back();
      const bool joins =
          (last.lcn < 0 && l < 0 && last.lcn == l) || (last.lcn >= 0 && l >= 0 && last.lcn + last.length == l);
      if (joins && last.vcn + last.length == v) {
        last.length += n;
        return;
      }
    }
    out.push_back({v, l, n});
  };
  const std::int64_t end = vcn + count;
  const runlist_element* r = rl;
  for (; r->length > 0; ++r) {
    const std::int64_t rEnd = r->vcn + r->length;
    // The part before the range, the range itself (once), the part after it.
    const std::int64_t beforeEnd = std::min(rEnd, vcn);
    if (beforeEnd > r->vcn) append(r->vcn, r->lcn, beforeEnd - r->vcn);
    if (r->vcn <= vcn && vcn < rEnd) append(vcn, lcn, count);
    const std::int64_t afterStart = std::max(r->vcn, end);
    if (rEnd > afterStart) append(afterStart, r->lcn < 0 ? r->lcn : r->lcn + (afterStart - r->vcn), rEnd - afterStart);
  }
  out.push_back(*r);  // the terminator
  auto* copy = static_cast<runlist_element*>(std::malloc(out.size() * sizeof(runlist_element)));
  if (copy != nullptr) std::memcpy(copy, out.data(), out.size() * sizeof(runlist_element));
  return copy;
}

// The pieces of [vcn, vcn + count) on the disk, as (lcn, length); false when any of it has no
// clusters or lies outside the runlist.
bool OldPieces(const runlist_element* rl, std::int64_t vcn, std::int64_t count,
               std::vector<std::pair<std::int64_t, std::int64_t>>* pieces) {
  std::int64_t at = vcn;
  const std::int64_t end = vcn + count;
  for (const runlist_element* r = rl; r->length > 0 && at < end; ++r) {
    const std::int64_t rEnd = r->vcn + r->length;
    if (rEnd <= at) continue;
    if (r->vcn > at || r->lcn < 0) return false;
    const std::int64_t n = std::min(rEnd, end) - at;
    pieces->emplace_back(r->lcn + (at - r->vcn), n);
    at += n;
  }
  return at == end;
}

bool SameRuns(const std::vector<Run>& a, const std::vector<Run>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].vcn != b[i].vcn || a[i].lcn != b[i].lcn || a[i].length != b[i].length) return false;
  }
  return true;
}

// Closes what the move opened, on every path out of it.
struct OpenFile {
  ntfs_inode* inode = nullptr;
  ntfs_attr* data = nullptr;
  ~OpenFile() {
    if (data != nullptr) ntfs_attr_close(data);
    if (inode != nullptr) ntfs_inode_close(inode);
  }
};

}  // namespace

bool NtfsMover::Barrier() {
  ++barriers_;
  return block_.Barrier();
}

bool NtfsMover::TargetFree(std::int64_t lcn, std::int64_t count, bool* free) {
  const std::int64_t firstByte = lcn / 8;
  const std::int64_t lastByte = (lcn + count - 1) / 8;
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(lastByte - firstByte + 1));
  if (ntfs_attr_pread(volume_->lcnbmp_na, firstByte, static_cast<s64>(bits.size()), bits.data()) !=
      static_cast<s64>(bits.size()))
    return false;
  *free = true;
  for (std::int64_t c = lcn; c < lcn + count; ++c) {
    if ((bits[static_cast<std::size_t>(c / 8 - firstByte)] >> (c % 8)) & 1) *free = false;
  }
  return true;
}

MoveResult NtfsMover::Move(const Node& node, std::int64_t vcn, std::int64_t lcn, std::int64_t count,
                           std::vector<Run>* runs) {
  if (node.IsDirectory()) return {kErrorAccessDenied, "folders are not moved", false};
  if (node.mftRecord < FILE_first_user) return {kErrorAccessDenied, "the volume's own files are not moved", false};
  if (!node.damage.empty()) return {kErrorFileCorrupt, "\"" + node.name + "\" is damaged: " + node.damage, false};
  if (!node.unmovableWhy.empty())
    return {kErrorAccessDenied, "\"" + node.name + "\" is not moved: " + node.unmovableWhy, false};
  if (count <= 0 || vcn < 0 || lcn < 0) return {kErrorInvalidParameter, "the move names no clusters", false};
  if (lcn + count > volume_->nr_clusters)
    return {kErrorInvalidParameter, "the target clusters lie beyond the end of the volume", false};

  OpenFile file;
  file.inode = ntfs_inode_open(volume_, static_cast<MFT_REF>(node.mftRecord));
  if (file.inode == nullptr) return {kErrorVolumeChanged, "\"" + node.name + "\" can no longer be read", false};
  if (NInoAttrList(file.inode))
    return {kErrorAccessDenied, "\"" + node.name + "\"'s attributes span several MFT records", false};
  file.data = ntfs_attr_open(file.inode, AT_DATA, AT_UNNAMED, 0);
  if (file.data == nullptr || !NAttrNonResident(file.data) || ntfs_attr_map_whole_runlist(file.data) != 0)
    return {kErrorInvalidParameter, "\"" + node.name + "\" has no clusters to move", false};
  ntfs_attr* data = file.data;
  if (NAttrCompressed(data) || NAttrEncrypted(data))
    return {kErrorAccessDenied, "\"" + node.name + "\" is compressed or encrypted", false};
  // The file as the engine saw it: another program may have changed it since.
  if (!SameRuns(CoalescedRuns(data->rl), node.runs))
    return {kErrorVolumeChanged,
            "the volume was changed by another program: \"" + node.name + "\" has other clusters now", false};
  std::vector<std::pair<std::int64_t, std::int64_t>> pieces;
  if (!OldPieces(data->rl, vcn, count, &pieces))
    return {kErrorInvalidParameter, "the clusters to move are not all clusters of \"" + node.name + "\"", false};
  bool free = false;
  if (!TargetFree(lcn, count, &free)) return {kErrorWriteFault, "$Bitmap cannot be read", false};
  if (!free) return {kErrorAccessDenied, "a target cluster is not free", false};

  runlist_element* remapped = Remapped(data->rl, vcn, lcn, count);
  if (remapped == nullptr) return {kErrorWriteFault, "out of memory", false};
  // The new mapping pairs must fit the record as it is: a longer attribute that no longer fits
  // would have to move to another record, and the attribute list with it.
  {
    ntfs_attr_search_ctx* ctx = ntfs_attr_get_search_ctx(file.inode, nullptr);
    bool fits = false;
    if (ctx != nullptr && ntfs_attr_lookup(AT_DATA, AT_UNNAMED, 0, CASE_SENSITIVE, 0, nullptr, 0, ctx) == 0 &&
        ctx->attr->lowest_vcn == 0) {
      const int pairs = ntfs_get_size_for_mapping_pairs(volume_, remapped, 0, INT_MAX);
      const std::uint32_t needed = (le16_to_cpu(ctx->attr->mapping_pairs_offset) + pairs + 7u) & ~7u;
      const std::uint32_t length = le32_to_cpu(ctx->attr->length);
      const std::uint32_t spare = le32_to_cpu(ctx->mrec->bytes_allocated) - le32_to_cpu(ctx->mrec->bytes_in_use);
      fits = pairs > 0 && (needed <= length || needed - length <= spare);
    }
    if (ctx != nullptr) ntfs_attr_put_search_ctx(ctx);
    if (!fits) {
      std::free(remapped);
      return {kErrorAccessDenied, "\"" + node.name + "\"'s new runs would not fit its MFT record", false};
    }
  }

  // 1. Allocate exactly the target clusters.
  const MoveResult failed{kErrorWriteFault, "a write to the volume failed; \"" + node.name + "\" was left intact",
                          true};
  if (ntfs_bitmap_set_run(volume_->lcnbmp_na, lcn, count) != 0) {
    std::free(remapped);
    return failed;
  }
  bool allSet = false;
  {
    // Read back: every target bit set, and (as checked before) none was set already.
    const std::int64_t firstByte = lcn / 8;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>((lcn + count - 1) / 8 - firstByte + 1));
    allSet = ntfs_attr_pread(volume_->lcnbmp_na, firstByte, static_cast<s64>(bits.size()), bits.data()) ==
             static_cast<s64>(bits.size());
    for (std::int64_t c = lcn; allSet && c < lcn + count; ++c)
      allSet = (bits[static_cast<std::size_t>(c / 8 - firstByte)] >> (c % 8)) & 1;
  }
  if (!allSet) {
    ntfs_bitmap_clear_run(volume_->lcnbmp_na, lcn, count);
    std::free(remapped);
    return {kErrorAccessDenied, "the target clusters could not be allocated exactly", true};
  }
  volume_->free_clusters -= count;

  // 2. Copy, then make the copy durable before anything points at it.
  const std::uint64_t clusterBytes = volume_->cluster_size;
  std::int64_t to = lcn;
  for (const auto& [from, length] : pieces) {
    if (!block_.Copy(static_cast<std::uint64_t>(from) * clusterBytes, static_cast<std::uint64_t>(to) * clusterBytes,
                     static_cast<std::uint64_t>(length) * clusterBytes, &scratch_)) {
      ntfs_bitmap_clear_run(volume_->lcnbmp_na, lcn, count);
      std::free(remapped);
      return failed;
    }
    to += length;
  }
  if (!Barrier()) {
    std::free(remapped);
    return failed;
  }

  // 3. One write of the file's record with the new mapping pairs.
  runlist_element* old = data->rl;
  data->rl = remapped;
  std::free(old);
  if (ntfs_attr_update_mapping_pairs(data, 0) != 0 ||
      ntfs_mft_record_write(volume_, file.inode->mft_no, file.inode->mrec) != 0) {
    // Which of the two records is on the disk only the disk knows; the caller reads it again.
    NInoClearDirty(file.inode);
    return {kErrorWriteFault,
            "a write to the volume failed while \"" + node.name +
                "\" was switched to its new clusters; it is intact on its old or its new ones",
            true};
  }
  // The record is written; nothing else of the file changed (names, sizes and times stay).
  NInoClearDirty(file.inode);
  NInoFileNameClearDirty(file.inode);
  *runs = CoalescedRuns(data->rl);
  if (!Barrier()) return {kErrorWriteFault, "a barrier after the move of \"" + node.name + "\" failed", true};

  // 4. Free the old clusters.
  for (const auto& [from, length] : pieces) {
    if (ntfs_bitmap_clear_run(volume_->lcnbmp_na, from, length) != 0) {
      return {kErrorWriteFault,
              "\"" + node.name + "\" was moved, but its old clusters could not be marked free (chkdsk frees them)",
              true};
    }
    volume_->free_clusters += length;
  }
  if (!Barrier()) return {kErrorWriteFault, "a barrier after the move of \"" + node.name + "\" failed", true};
  return {};
}

}  // namespace vornel::ntfs
