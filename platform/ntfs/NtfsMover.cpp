#include "platform/ntfs/NtfsMover.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/volume/VolumeOps.h"
#include "platform/ntfs/NtfsLibrary.h"

namespace vornel::ntfs {

namespace {
constexpr std::uint32_t kErrorFileCorrupt = 1392;

// Runs of consecutive keys of a map, as [first, last] pairs.
template <typename Map>
std::vector<std::pair<std::uint64_t, std::uint64_t>> ConsecutiveKeys(const Map& map) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
  for (const auto& entry : map) {
    if (!spans.empty() && spans.back().second + 1 == entry.first)
      spans.back().second = entry.first;
    else
      spans.emplace_back(entry.first, entry.first);
  }
  return spans;
}
}  // namespace

MoveResult NtfsMover::Move(const Node& node, std::int64_t vcn, std::int64_t lcn, std::int64_t count,
                           std::vector<Run>* runs) {
  if (node.IsDirectory()) return {kErrorAccessDenied, "folders are not moved"};
  if (node.mftRecord < FILE_first_user) return {kErrorAccessDenied, "the volume's own files are not moved"};
  if (!node.damage.empty()) return {kErrorFileCorrupt, "\"" + node.name + "\" is damaged: " + node.damage};
  if (!node.unmovableWhy.empty()) return {kErrorAccessDenied, "\"" + node.name + "\" is not moved: " + node.unmovableWhy};
  if (count <= 0 || vcn < 0 || lcn < 0) return {kErrorInvalidParameter, "the move names no clusters"};
  if (lcn > volume_->nr_clusters - count)
    return {kErrorInvalidParameter, "the target clusters lie beyond the end of the volume"};
  const std::uint32_t size = volume_->mft_record_size;
  const std::uint64_t at = node.mftRecord * size;
  if (at + size > mft_.size())
    return {kErrorVolumeChanged, "the volume was changed by another program: \"" + node.name + "\" is no longer there"};
  record_.resize(size);
  RecordEdit edit = RemapData(volume_, mft_.data() + at, size, node.name, node.runs, vcn, lcn, count, record_.data());
  if (edit.error != 0) return {edit.error, edit.reason};
  for (std::int64_t c = lcn; c < lcn + count; ++c) {
    if ((bitmap_[static_cast<std::size_t>(c / 8)] >> (c % 8)) & 1) return {kErrorAccessDenied, "a target cluster is not free"};
  }
  const std::uint64_t bytes = static_cast<std::uint64_t>(count) * volume_->cluster_size;
  if (HasPending() && (FreedInBatch(lcn, count) || moves_ >= kBatchMoves || copyBytes_ + bytes > kBatchBytes)) {
    MoveResult later;
    later.commitFirst = true;
    return later;
  }

  if (records_.try_emplace(node.mftRecord, recordBytes_.size()).second)
    recordBytes_.insert(recordBytes_.end(), mft_.begin() + static_cast<std::ptrdiff_t>(at),
                        mft_.begin() + static_cast<std::ptrdiff_t>(at + size));
  std::memcpy(mft_.data() + at, record_.data(), size);
  SetBits(lcn, count, true);
  std::int64_t to = lcn;
  for (const auto& [from, length] : edit.oldPieces) {
    SetBits(from, length, false);
    freed_.emplace(from, length);
    // A copy that continues the last one at both ends joins it, unless the joined copy would read
    // what it writes (a later move of a file whose last move went just past its old clusters).
    Copy* last = copies_.empty() ? nullptr : &copies_.back();
    const bool joins = last != nullptr && last->from + last->count == from && last->to + last->count == to &&
                       (from + length <= last->to || to + length <= last->from);
    if (joins)
      last->count += length;
    else
      copies_.push_back({from, to, length});
    to += length;
  }
  ++moves_;
  copyBytes_ += bytes;
  *runs = std::move(edit.runs);
  return {};
}

bool NtfsMover::FreedInBatch(std::int64_t lcn, std::int64_t count) const {
  auto it = freed_.lower_bound(lcn + count);  // the first span starting at or after the range's end
  if (it == freed_.begin()) return false;
  --it;  // the last span starting before the range's end
  return it->first + it->second > lcn;
}

void NtfsMover::SetBits(std::int64_t lcn, std::int64_t count, bool used) {
  const auto first = static_cast<std::uint64_t>(lcn) / 8;
  const auto last = static_cast<std::uint64_t>(lcn + count - 1) / 8;
  for (std::uint64_t page = first / kPageBytes; page <= last / kPageBytes; ++page) {
    if (pages_.count(page) != 0) continue;
    const std::uint64_t start = page * kPageBytes;
    const std::uint64_t end = std::min<std::uint64_t>(start + kPageBytes, bitmap_.size());
    pages_.emplace(page, std::vector<std::uint8_t>(bitmap_.begin() + static_cast<std::ptrdiff_t>(start),
                                                   bitmap_.begin() + static_cast<std::ptrdiff_t>(end)));
  }
  for (std::int64_t c = lcn; c < lcn + count; ++c) {
    const auto bit = static_cast<std::uint8_t>(1u << (c % 8));
    std::uint8_t& byte = bitmap_[static_cast<std::size_t>(c / 8)];
    if (((byte & bit) != 0) != used) freedClusters_ += used ? -1 : 1;
    byte = used ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
  }
}

std::int64_t NtfsMover::MftDiskOffset(std::uint64_t offset) const {
  const std::uint64_t clusterBytes = volume_->cluster_size;
  const LCN lcn = ntfs_attr_vcn_to_lcn(volume_->mft_na, static_cast<VCN>(offset / clusterBytes));
  if (lcn < 0) return -1;
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(lcn) * clusterBytes + offset % clusterBytes);
}

// MFT records are checked and written in blocks of whole write units and whole records. When a
// cluster holds whole blocks, a block's bytes are consecutive on the disk and are read and written
// directly (keyed by their offset in $MFT); otherwise each record goes through the library, which
// finds its pieces.
std::uint64_t NtfsMover::RecordUnit(bool* direct) const {
  const std::uint64_t block = std::max<std::uint64_t>(block_.SectorSize(), volume_->mft_record_size);
  *direct = volume_->cluster_size % block == 0;
  return *direct ? block : volume_->mft_record_size;
}

void NtfsMover::PagesAs(BitmapState state, std::uint64_t first, std::uint64_t last) {
  const std::uint64_t start = first * kPageBytes;
  const std::uint64_t end = std::min<std::uint64_t>((last + 1) * kPageBytes, bitmap_.size());
  scratch_.resize(end - start);
  for (std::uint64_t page = first; page <= last; ++page) {
    const std::vector<std::uint8_t>& before = pages_.at(page);
    std::uint8_t* bytes = scratch_.data() + (page - first) * kPageBytes;
    const std::uint8_t* moved = bitmap_.data() + page * kPageBytes;
    for (std::size_t i = 0; i < before.size(); ++i) {
      bytes[i] = state == BitmapState::kBefore  ? before[i]
                 : state == BitmapState::kMoved ? moved[i]
                                                : static_cast<std::uint8_t>(before[i] | moved[i]);
    }
  }
}

bool NtfsMover::BitmapOnDiskIs(BitmapState state, std::string* what) {
  std::vector<std::uint8_t> disk;
  for (const auto& [first, last] : ConsecutiveKeys(pages_)) {
    PagesAs(state, first, last);
    disk.resize(scratch_.size());
    if (ntfs_attr_pread(volume_->lcnbmp_na, static_cast<s64>(first * kPageBytes), static_cast<s64>(disk.size()),
                        disk.data()) != static_cast<s64>(disk.size())) {
      *what = "$Bitmap cannot be read";
      return false;
    }
    if (disk != scratch_) {
      *what = "$Bitmap changed";
      return false;
    }
  }
  return true;
}

bool NtfsMover::WriteBitmapPages(BitmapState state) {
  for (const auto& [first, last] : ConsecutiveKeys(pages_)) {
    PagesAs(state, first, last);
    if (ntfs_attr_pwrite(volume_->lcnbmp_na, static_cast<s64>(first * kPageBytes), static_cast<s64>(scratch_.size()),
                         scratch_.data()) != static_cast<s64>(scratch_.size()))
      return false;
  }
  return true;
}

bool NtfsMover::RecordsAsBefore(std::string* what) {
  const std::uint64_t recordBytes = volume_->mft_record_size;
  bool direct = false;
  const std::uint64_t unit = RecordUnit(&direct);
  // What a record held when the batch began: its saved bytes when pending, else the copy's.
  auto before = [&](std::uint64_t record) -> const std::uint8_t* {
    const auto pending = records_.find(record);
    return pending != records_.end() ? recordBytes_.data() + pending->second : mft_.data() + record * recordBytes;
  };
  std::vector<std::uint64_t> keys;
  keys.reserve(records_.size());
  for (const auto& entry : records_) keys.push_back(entry.first * recordBytes / unit * unit);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  // Blocks that lie in one stretch both of $MFT and of the disk are read and written together,
  // with the few blocks between them: those are compared like the others and written back as read.
  spans_.clear();
  std::uint64_t totalBlocks = 0;
  for (const std::uint64_t key : keys) {
    const std::int64_t disk = direct ? MftDiskOffset(key) : -1;
    if (direct && disk < 0) {
      *what = "$MFT cannot be read";
      return false;
    }
    BlockSpan* last = spans_.empty() ? nullptr : &spans_.back();
    const std::uint64_t end = last != nullptr ? last->key + last->blocks * unit : 0;
    if (direct && last != nullptr && key >= end && key - end <= kJoinedGapBlocks * unit &&
        disk - last->disk == static_cast<std::int64_t>(key - last->key)) {
      const std::uint64_t blocks = (key - last->key) / unit + 1;
      totalBlocks += blocks - last->blocks;
      last->blocks = blocks;
    } else {
      spans_.push_back({key, disk, 1});
      ++totalBlocks;
    }
  }
  blockBytes_.resize(totalBlocks * unit);
  std::uint8_t* bytes = blockBytes_.data();
  for (const BlockSpan& span : spans_) {
    const std::uint64_t length = span.blocks * unit;
    const bool read = direct ? block_.Read(static_cast<std::uint64_t>(span.disk), bytes, length)
                             : ntfs_attr_pread(volume_->mft_na, static_cast<s64>(span.key), static_cast<s64>(length),
                                               bytes) == static_cast<s64>(length);
    if (!read) {
      *what = "$MFT cannot be read";
      return false;
    }
    // Every record of the blocks as it was: a neighbour is written back as the disk holds it.
    for (std::uint64_t at = 0; at < length && span.key + at + recordBytes <= mft_.size(); at += recordBytes) {
      if (std::memcmp(bytes + at, before((span.key + at) / recordBytes), recordBytes) != 0) {
        *what = "MFT record " + std::to_string((span.key + at) / recordBytes) + " changed";
        return false;
      }
    }
    bytes += length;
  }
  return true;
}

bool NtfsMover::WriteRecordBlocks() {
  const std::uint64_t recordBytes = volume_->mft_record_size;
  bool direct = false;
  const std::uint64_t unit = RecordUnit(&direct);
  std::uint8_t* bytes = blockBytes_.data();
  for (const BlockSpan& span : spans_) {
    const std::uint64_t length = span.blocks * unit;
    // The blocks as read, with the batch's records in them as they are now.
    for (std::uint64_t at = 0; at < length && span.key + at + recordBytes <= mft_.size(); at += recordBytes) {
      if (records_.count((span.key + at) / recordBytes) != 0)
        std::memcpy(bytes + at, mft_.data() + span.key + at, recordBytes);
    }
    const bool written = direct ? block_.Write(static_cast<std::uint64_t>(span.disk), bytes, length)
                                : ntfs_attr_pwrite(volume_->mft_na, static_cast<s64>(span.key),
                                                   static_cast<s64>(length), bytes) == static_cast<s64>(length);
    if (!written) return false;
    bytes += length;
  }
  return true;
}

bool NtfsMover::CopyClusters(std::uint64_t from, std::uint64_t to, std::uint64_t bytes) {
  const std::uint64_t unit = block_.SectorSize();
  if (to % unit == 0 && bytes % unit == 0) return block_.Copy(from, to, bytes, &scratch_);
  // Clusters smaller than a write unit: the blocks at the copy's ends are read, changed and written
  // whole by the library's device, as its own writes are; the other clusters in them keep their bytes.
  constexpr std::uint64_t kPiece = 1 << 20;
  scratch_.resize(std::min(kPiece, bytes));
  for (std::uint64_t done = 0; done < bytes; done += kPiece) {
    const std::uint64_t n = std::min(kPiece, bytes - done);
    if (!block_.Read(from + done, scratch_.data(), n) ||
        ntfs_pwrite(volume_->dev, static_cast<s64>(to + done), static_cast<s64>(n), scratch_.data()) !=
            static_cast<s64>(n))
      return false;
  }
  return true;
}

MoveResult NtfsMover::Commit() {
  if (!HasPending()) return {};
  MoveResult result;
  const std::string failed = "a write to the volume failed";
  std::string what;
  const std::uint64_t clusterBytes = volume_->cluster_size;
  if (!BitmapOnDiskIs(BitmapState::kBefore, &what)) {
    result = {kErrorVolumeChanged, "the volume was changed by another program (" + what + ")"};
  } else {
    // 1. The targets marked used and the data in place; nothing maps them yet.
    bool ok = WriteBitmapPages(BitmapState::kBoth);
    for (std::size_t i = 0; ok && i < copies_.size(); ++i) {
      const Copy& copy = copies_[i];
      ok = CopyClusters(static_cast<std::uint64_t>(copy.from) * clusterBytes,
                        static_cast<std::uint64_t>(copy.to) * clusterBytes,
                        static_cast<std::uint64_t>(copy.count) * clusterBytes);
    }
    if (!ok || !Barrier()) {
      result = {kErrorWriteFault, failed + " before any file was switched to its new clusters", true};
    } else if (!RecordsAsBefore(&what)) {
      // The records are compared last, just before they are written: the targets go back to free
      // when nobody changed $Bitmap meanwhile.
      std::string ignored;
      const bool freed = BitmapOnDiskIs(BitmapState::kBoth, &ignored) && WriteBitmapPages(BitmapState::kBefore) &&
                         Barrier();
      result = {kErrorVolumeChanged, "the volume was changed by another program (" + what + ")" +
                                         (freed ? "" : "; the clusters the batch took stay marked used"),
                true};
    } else if (!WriteRecordBlocks() || !Barrier()) {
      // 2. Each record whole or not at all: every file on its old clusters or its new ones.
      result = {kErrorWriteFault, failed + " while files were switched to their new clusters", true};
    } else if (!WriteBitmapPages(BitmapState::kMoved) || !Barrier()) {
      // 3. The old clusters free.
      result = {kErrorWriteFault, failed + " after the files were moved; some of their old clusters stay marked used",
                true};
    } else {
      volume_->free_clusters += freedClusters_;
    }
  }
  Clear();
  return result;
}

void NtfsMover::Clear() {
  records_.clear();
  recordBytes_.clear();
  spans_.clear();
  freedClusters_ = 0;
  pages_.clear();
  freed_.clear();
  copies_.clear();
  moves_ = 0;
  copyBytes_ = 0;
}

}  // namespace vornel::ntfs
