#include "platform/ntfs/NtfsMover.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/volume/VolumeOps.h"
#include "platform/ntfs/NtfsLibrary.h"

namespace vornel::ntfs {

MoveResult NtfsMover::Move(const Node& node, std::span<const Run> before, std::span<const DataPiece> pieces,
                           std::int64_t vcn, std::int64_t lcn, std::int64_t count, std::vector<Run>* runs) {
  if (node.mftRecord < FILE_first_user) return {kErrorAccessDenied, "the volume's own files are not moved"};
  if (node.damaged) return {kErrorFileCorrupt, "\"" + node.name + "\" is damaged"};  // refused before, with how
  if (node.unmovable != Unmovable::kNo)
    return {kErrorAccessDenied, "\"" + node.name + "\" is not moved: " + std::string(node.UnmovableWhy())};
  if (count <= 0 || vcn < 0 || lcn < 0) return {kErrorInvalidParameter, "the move names no clusters"};
  if (lcn >= volume_->nr_clusters)
    return {kErrorInvalidParameter, "the target clusters lie beyond the end of the volume"};
  const std::uint32_t size = volume_->mft_record_size;
  // The record that holds the range's runs: the piece the range begins in, else the base record.
  PieceRecord piece;
  if (!pieces.empty()) {
    const auto after = std::upper_bound(pieces.begin(), pieces.end(), vcn,
                                        [](std::int64_t v, const DataPiece& p) { return v < p.lowestVcn; });
    const DataPiece& in = after == pieces.begin() ? pieces.front() : *(after - 1);
    piece = {in.mftRecord, node.mftRecord, in.lowestVcn, in.highestVcn};
  }
  const std::uint64_t record = pieces.empty() ? node.mftRecord : piece.record;
  if (node.mftRecord >= digests_.Count() || record >= digests_.Count())
    return {kErrorVolumeChanged, "the volume was changed by another program: \"" + node.name + "\" is no longer there"};
  // The record as the batch left it, or as the disk holds it, which must be what was last read.
  const auto pending = records_.find(record);
  const std::uint8_t* now = nullptr;
  if (pending != records_.end()) {
    now = recordBytes_.data() + pending->second.current;
  } else {
    read_.resize(size);
    if (ntfs_attr_pread(volume_->mft_na, static_cast<s64>(record * size), size, read_.data()) != size)
      return {kErrorNotReady, "the MFT record of \"" + node.name + "\" cannot be read"};
    if (!digests_.Matches(record, read_.data(), size))
      return {kErrorVolumeChanged,
              "the volume was changed by another program: the MFT record of \"" + node.name + "\" changed"};
    now = read_.data();
  }
  record_.resize(size);
  RecordEdit edit = RemapData(volume_, now, size, node.name, before, vcn, lcn, count, record_.data(),
                              pieces.empty() ? nullptr : &piece);
  if (edit.error != 0) return {edit.error, edit.reason};
  // The range's stored clusters go to the target: fewer than the range where some of it has none.
  count = edit.clusters;
  if (lcn > volume_->nr_clusters - count)
    return {kErrorInvalidParameter, "the target clusters lie beyond the end of the volume"};
  for (std::int64_t c = lcn; c < lcn + count; ++c) {
    if ((bitmap_[static_cast<std::size_t>(c / 8)] >> (c % 8)) & 1)
      return {kErrorAccessDenied, "a target cluster is not free"};
  }
  const std::uint64_t bytes = static_cast<std::uint64_t>(count) * volume_->cluster_size;
  if (HasPending() && (moves_ >= kBatchMoves || copyBytes_ + bytes > kBatchBytes)) {
    MoveResult later;
    later.commitFirst = true;
    return later;
  }

  // After the rounds that free the target, and not before the file's pending moves.
  int round = RoundAfterFreeing(lcn, count);
  if (pending != records_.end()) round = std::max(round, versions_[pending->second.latest].round);
  if (rounds_.size() <= static_cast<std::size_t>(round)) rounds_.resize(static_cast<std::size_t>(round) + 1);
  NoteTaken(lcn, count, round);
  const std::size_t version = NoteRecord(record, now, round);
  std::memcpy(recordBytes_.data() + records_.at(record).current, record_.data(), size);
  // What the disk is to hold once the batch is made; a failed batch has everything read again.
  digests_.Set(record, record_.data(), size);
  batchBitmap_.Set(lcn, count, true, version);
  std::vector<Copy>& copies = rounds_[static_cast<std::size_t>(round)].copies;
  std::int64_t to = lcn;
  for (const auto& [from, length] : edit.oldPieces) {
    batchBitmap_.Set(from, length, false, version);
    freed_.Free(from, length, version);
    // A copy that continues the last one at both ends joins it, unless the joined copy would read
    // what it writes (a later move of a file whose last move went just past its old clusters).
    Copy* last = copies.empty() ? nullptr : &copies.back();
    const bool joins = last != nullptr && last->from + last->count == from && last->to + last->count == to &&
                       (from + length <= last->to || to + length <= last->from);
    if (joins)
      last->count += length;
    else
      copies.push_back({from, to, length});
    to += length;
  }
  ++moves_;
  copyBytes_ += bytes;
  *runs = std::move(edit.runs);
  return {};
}

int NtfsMover::RoundAfterFreeing(std::int64_t lcn, std::int64_t count) const {
  int round = 0;
  freed_.ForEachFreeing(lcn, count,
                        [&](std::size_t version) { round = std::max(round, versions_[version].round + 1); });
  return round;
}

void NtfsMover::NoteTaken(std::int64_t lcn, std::int64_t count, int round) {
  freed_.ForEachFreeing(
      lcn, count, [&](std::size_t version) { versions_[version].needed = std::min(versions_[version].needed, round); });
}

std::size_t NtfsMover::NoteRecord(std::uint64_t record, const std::uint8_t* now, int round) {
  const std::uint32_t size = volume_->mft_record_size;
  auto [pending, added] = records_.try_emplace(record, PendingRecord{recordBytes_.size(), kNone, kNone});
  if (added) {
    // Twice: the state before the batch, and the current one the moves change. (`now` lies in
    // recordBytes_ only for a record pending already.)
    pending->second.current = recordBytes_.size() + size;
    recordBytes_.resize(recordBytes_.size() + 2 * size);
    std::memcpy(recordBytes_.data() + pending->second.before, now, size);
    std::memcpy(recordBytes_.data() + pending->second.current, now, size);
  }
  std::size_t latest = pending->second.latest;
  if (latest == kNone || versions_[latest].round != round) {
    // The state after an earlier round is kept before the record changes again.
    if (latest != kNone) {
      const std::size_t current = pending->second.current;
      versions_[latest].bytes = recordBytes_.size();
      recordBytes_.resize(recordBytes_.size() + size);
      std::memcpy(recordBytes_.data() + versions_[latest].bytes, recordBytes_.data() + current, size);
    }
    versions_.push_back({record, round, INT_MAX, kNotWritten, kNone, latest});
    latest = pending->second.latest = versions_.size() - 1;
  }
  return latest;
}

const std::uint8_t* NtfsMover::VersionBytes(const Version& version) const {
  return recordBytes_.data() + (version.bytes == kNone ? records_.at(version.record).current : version.bytes);
}

void NtfsMover::PlanRecordWrites() {
  const int last = static_cast<int>(rounds_.size()) - 1;
  for (Round& round : rounds_) round.records.clear();
  for (const auto& [record, pending] : records_) {
    int next = INT_MAX;  // the round the record's later state is written in
    for (std::size_t v = pending.latest; v != kNone; v = versions_[v].previous) {
      Version& version = versions_[v];
      // needed > round always: a move taking what this state frees goes in a later round.
      const int latest = std::min(version.needed - 1, last);
      if (next <= latest) {
        version.write = kNotWritten;  // the later state is on the disk before anything needs this one
        continue;
      }
      version.write = latest;
      rounds_[static_cast<std::size_t>(latest)].records.push_back(record);
      next = latest;
    }
  }
}

std::size_t NtfsMover::WrittenVersion(std::uint64_t record, int round) const {
  const auto pending = records_.find(record);
  if (pending == records_.end()) return kNone;
  for (std::size_t v = pending->second.latest; v != kNone; v = versions_[v].previous) {
    if (versions_[v].write != kNotWritten && versions_[v].write < round) return v;
  }
  return kNone;
}

const std::uint8_t* NtfsMover::RecordBefore(std::uint64_t record, int round) const {
  const auto pending = records_.find(record);
  if (pending == records_.end()) return nullptr;
  const std::size_t written = WrittenVersion(record, round);
  return written != kNone ? VersionBytes(versions_[written]) : recordBytes_.data() + pending->second.before;
}

const std::uint8_t* NtfsMover::RecordAfter(std::uint64_t record, int round) const {
  const auto pending = records_.find(record);
  if (pending == records_.end()) return nullptr;
  for (std::size_t v = pending->second.latest; v != kNone; v = versions_[v].previous) {
    if (versions_[v].write == round) return VersionBytes(versions_[v]);
  }
  return nullptr;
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

bool NtfsMover::RecordsOnDiskBefore(int round, std::string* what) {
  const std::uint64_t recordBytes = volume_->mft_record_size;
  bool direct = false;
  const std::uint64_t unit = RecordUnit(&direct);
  std::vector<std::uint64_t> keys;
  const std::vector<std::uint64_t>& records = rounds_[static_cast<std::size_t>(round)].records;
  keys.reserve(records.size());
  for (const std::uint64_t record : records) keys.push_back(record * recordBytes / unit * unit);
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
    // Every record of the blocks as the rounds before leave it: a neighbour is written back as the
    // disk holds it.
    for (std::uint64_t at = 0; at < length && (span.key + at) / recordBytes < digests_.Count(); at += recordBytes) {
      const std::uint64_t record = (span.key + at) / recordBytes;
      const std::uint8_t* before = RecordBefore(record, round);
      if (before != nullptr ? std::memcmp(bytes + at, before, recordBytes) != 0
                            : !digests_.Matches(record, bytes + at, static_cast<std::uint32_t>(recordBytes))) {
        *what = "MFT record " + std::to_string((span.key + at) / recordBytes) + " changed";
        return false;
      }
    }
    bytes += length;
  }
  return true;
}

bool NtfsMover::WriteRecordBlocks(int round) {
  const std::uint64_t recordBytes = volume_->mft_record_size;
  bool direct = false;
  const std::uint64_t unit = RecordUnit(&direct);
  std::uint8_t* bytes = blockBytes_.data();
  for (const BlockSpan& span : spans_) {
    const std::uint64_t length = span.blocks * unit;
    // The blocks as read, with the round's records in them.
    for (std::uint64_t at = 0; at < length && (span.key + at) / recordBytes < digests_.Count(); at += recordBytes) {
      if (const std::uint8_t* after = RecordAfter((span.key + at) / recordBytes, round))
        std::memcpy(bytes + at, after, recordBytes);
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
  const MoveResult result = WriteBatch();
  if (result.error == 0) volume_->free_clusters += batchBitmap_.FreedClusters();
  Clear();
  return result;
}

MoveResult NtfsMover::WriteBatch() {
  const std::string failed = "a write to the volume failed";
  const std::string beforeAny = failed + " before any file was switched to its new clusters";
  const std::string whileSwitching = failed + " while files were switched to their new clusters";
  const std::string changed = "the volume was changed by another program";
  // A file system mounted from the image meanwhile would write beside the batch.
  if (std::string other = block_.LookForOtherWriters(); !other.empty()) return {kErrorSharingViolation, other};
  ntfs_attr* const bitmap = volume_->lcnbmp_na;
  std::string what;
  if (!batchBitmap_.OnDiskIs(bitmap, BatchBitmap::Pages::kBefore, &what))
    return {kErrorVolumeChanged, changed + " (" + what + ")"};
  PlanRecordWrites();
  // Every round's targets marked used; nothing maps them yet. A failure here may leave some pages
  // written and others not: nothing is given back then.
  if (!batchBitmap_.Write(bitmap, BatchBitmap::Pages::kBoth)) return {kErrorWriteFault, beforeAny, true};
  const std::uint64_t clusterBytes = volume_->cluster_size;
  bool switched = false;  // some record is written
  for (std::size_t r = 0; r < rounds_.size(); ++r) {
    const int round = static_cast<int>(r);
    // The round's data in place.
    for (const Copy& copy : rounds_[r].copies) {
      if (!CopyClusters(static_cast<std::uint64_t>(copy.from) * clusterBytes,
                        static_cast<std::uint64_t>(copy.to) * clusterBytes,
                        static_cast<std::uint64_t>(copy.count) * clusterBytes))
        return GiveBack(round, false, {kErrorWriteFault, switched ? whileSwitching : beforeAny, true});
    }
    // A round that writes no record needs no barrier: the round writing its records has one
    // after its own copies.
    if (rounds_[r].records.empty()) continue;
    if (!Barrier()) return GiveBack(round, false, {kErrorWriteFault, switched ? whileSwitching : beforeAny, true});
    // The records are compared last, just before they are written. The records written stay.
    if (!RecordsOnDiskBefore(round, &what))
      return GiveBack(round, false, {kErrorVolumeChanged, changed + " (" + what + ")", true});
    // Each record whole or not at all: every file of the round on its old clusters or its new ones.
    switched = true;
    if (!WriteRecordBlocks(round) || !Barrier()) return GiveBack(round, true, {kErrorWriteFault, whileSwitching, true});
  }
  // The old clusters free, unless another program changed $Bitmap since the batch wrote it: every
  // file is on its new clusters, and its old ones merely stay marked used.
  if (!batchBitmap_.OnDiskIs(bitmap, BatchBitmap::Pages::kBoth, &what))
    return {kErrorVolumeChanged, changed + " (" + what + "); the moved files' old clusters stay marked used", true};
  if (!batchBitmap_.Write(bitmap, BatchBitmap::Pages::kMoved) || !Barrier())
    return {kErrorWriteFault, failed + " after the files were moved; some of their old clusters stay marked used",
            true};
  return {};
}

MoveResult NtfsMover::GiveBack(int round, bool roundUncertain, MoveResult failure) {
  // The disk holds every round's targets marked used (Pages::kBoth), unless another program wrote
  // $Bitmap meanwhile: then nothing of it is written over.
  const BatchBitmap::Made made = [&](std::size_t version, bool used) {
    const std::uint64_t record = versions_[version].record;
    const std::size_t written = WrittenVersion(record, round);
    if (written != kNone && version <= written) return true;  // a record's states come in their order
    // Records of the round whose write failed may have reached the disk: what they take stays used.
    const std::size_t maybe = roundUncertain ? WrittenVersion(record, round + 1) : kNone;
    return used && maybe != kNone && version <= maybe;
  };
  std::string ignored;
  const bool given = batchBitmap_.OnDiskIs(volume_->lcnbmp_na, BatchBitmap::Pages::kBoth, &ignored) &&
                     batchBitmap_.Write(volume_->lcnbmp_na, made) && Barrier();
  if (!given) failure.reason += "; the clusters the batch took stay marked used";
  return failure;
}

void NtfsMover::Clear() {
  rounds_.clear();
  records_.clear();
  versions_.clear();
  recordBytes_.clear();
  freed_.Clear();
  batchBitmap_.Clear();
  spans_.clear();
  moves_ = 0;
  copyBytes_ = 0;
}

}  // namespace vornel::ntfs
