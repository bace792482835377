// Moving ranges of files' clusters on an NTFS volume, in an order that keeps the volume sound
// at every write. A move is made in three steps:
//
//   1. the target clusters are marked used in $Bitmap and the data is copied to them, barrier,
//   2. the file's MFT record is written with the new mapping pairs (one record write),  barrier,
//   3. the old clusters are marked free in $Bitmap,                                       barrier.
//
// Fault model: a 4,096-byte aligned write reaches the disk whole or not at all (NtfsDevice
// counts writes in these units), so the 1,024-byte MFT record, which never straddles one, is
// never torn; writes separated by a barrier reach the disk in order. A stop at any write then
// leaves every file readable with its old or its new clusters and no cluster owned twice: before
// step 2 the file still maps its old clusters and the target clusters are marked used but owned by
// nothing; after it, the old clusters may still be marked used. Such allocated-but-unowned clusters
// are what chkdsk reports and frees as "free space marked as allocated"; nothing here reclaims
// them, because telling them from clusters a damaged record still owns takes a full check.
//
// A barrier costs milliseconds on a real disk, so moves are made in batches that share them.
// Move only changes the volume's copies of $MFT and $Bitmap (the engine sees the move done at
// once) and notes the copy to make; Commit writes the batch in the three steps above, each
// sector holding besides what is already durable only changes of its step. Steps 1 and 3 write
// $Bitmap whole pages at a time: step 1 the bits of the disk and of the copy together (every
// cluster any record of any step maps is used), step 3 the copy. Two moves share a batch unless a
// target lies among the clusters a pending move frees: the file still reads those until that
// move's record is durable (Move answers commitFirst). Later moves of the same file may join:
// copies are made in the order of the moves, so a later copy reads the data an earlier one put
// in place, and only the last state of the record is written.
//
// Another program may change the volume while it is mounted. Commit compares what it will write
// with the disk just before it writes it, and drops the whole batch when anything differs (its
// files stay where they were): the $Bitmap pages before the first write (nothing is written
// then), the blocks of $MFT holding the batch's records after the copies (the targets are then
// marked free again, unless $Bitmap changed meanwhile too). The records are written from the
// blocks read for that check, so no neighbouring record is written from an outdated copy either.
//
// Refused before anything is noted: folders, compressed or encrypted files, files whose
// attributes span several MFT records or whose new mapping pairs would not fit their record (the
// attribute list would have to change), the volume's metadata files, pagefile.sys, hiberfil.sys
// and swapfile.sys, a range that is not wholly clusters of the file, and a target with any
// cluster in use.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/fatimage/BlockDevice.h"
#include "platform/ntfs/NtfsRecord.h"
#include "platform/ntfs/NtfsTree.h"

struct _ntfs_volume;

namespace vornel::ntfs {

// ERROR_MEDIA_CHANGED: what the volume holds is no longer what was read.
inline constexpr std::uint32_t kErrorVolumeChanged = 1110;

struct MoveResult {
  std::uint32_t error = 0;  // a Windows error code; 0 when moved
  std::string reason;
  bool wrote = false;        // something was written: the volume must be read again after a failure
  bool commitFirst = false;  // nothing done: the pending batch must be committed before this move
};

class NtfsMover {
 public:
  // `mft` is $MFT's bytes and `bitmap` $Bitmap's as this volume keeps them; moves change both.
  // All of them must outlive the mover, which must not outlive the library's mount.
  NtfsMover(struct _ntfs_volume* volume, fat::BlockDevice& block, std::vector<std::uint8_t>& mft,
            std::vector<std::uint8_t>& bitmap)
      : volume_(volume), block_(block), mft_(mft), bitmap_(bitmap) {}

  // Moves `count` clusters of the file from `vcn` on to `lcn` on, pending until Commit. *runs
  // becomes the file's new runs on success.
  MoveResult Move(const Node& node, std::int64_t vcn, std::int64_t lcn, std::int64_t count, std::vector<Run>* runs);
  // Makes every pending move durable. Nothing is pending afterwards, whatever the outcome; on a
  // failure the volume's copies of $MFT and $Bitmap no longer match the disk and must be read again.
  MoveResult Commit();

  bool HasPending() const { return !records_.empty(); }
  bool IsPending(std::uint64_t mftRecord) const { return records_.count(mftRecord) != 0; }

 private:
  // $Bitmap is written in pages of this many bytes.
  static constexpr std::uint64_t kPageBytes = 4096;
  // A batch holds at most this many moves, or copies of this many bytes.
  static constexpr std::size_t kBatchMoves = 8192;
  static constexpr std::uint64_t kBatchBytes = 128ull << 20;
  // Blocks of $MFT between two of a batch's that are read and written with them rather than
  // splitting the read and the write in two.
  static constexpr std::uint64_t kJoinedGapBlocks = 8;

  struct Copy {
    std::int64_t from, to, count;  // clusters
  };

  bool Barrier() { return block_.Barrier(); }
  // Copies bytes of the volume (whole clusters) from one place to another.
  bool CopyClusters(std::uint64_t from, std::uint64_t to, std::uint64_t bytes);
  bool FreedInBatch(std::int64_t lcn, std::int64_t count) const;
  void SetBits(std::int64_t lcn, std::int64_t count, bool used);
  // $Bitmap's pending pages as they were before the batch, as the moves leave them, or both
  // together (every cluster any record of any step maps marked used).
  enum class BitmapState { kBefore, kMoved, kBoth };
  // The pages [first, last] in that state, into scratch_.
  void PagesAs(BitmapState state, std::uint64_t first, std::uint64_t last);
  bool BitmapOnDiskIs(BitmapState state, std::string* what);
  bool WriteBitmapPages(BitmapState state);
  // Whether the blocks of $MFT that hold pending records hold on the disk what they held before
  // the batch; the blocks read are kept (spans_) and written with the new records.
  bool RecordsAsBefore(std::string* what);
  bool WriteRecordBlocks();
  // The bytes MFT records go to the disk in: whole blocks read and written directly (*direct), or
  // single records through the library.
  std::uint64_t RecordUnit(bool* direct) const;
  // Where $MFT's byte `offset` lies on the disk; -1 when $MFT has no cluster there.
  std::int64_t MftDiskOffset(std::uint64_t offset) const;
  void Clear();

  struct _ntfs_volume* volume_;
  fat::BlockDevice& block_;
  std::vector<std::uint8_t>& mft_;
  std::vector<std::uint8_t>& bitmap_;
  // The pending batch: each changed record's bytes (at its offset in recordBytes_) and each
  // changed $Bitmap page's bytes as they were before it, the clusters its moves free (first ->
  // count), the copies in move order, and how many clusters it frees less those it takes.
  std::unordered_map<std::uint64_t, std::size_t> records_;
  std::vector<std::uint8_t> recordBytes_;
  std::map<std::uint64_t, std::vector<std::uint8_t>> pages_;
  std::map<std::int64_t, std::int64_t> freed_;
  std::vector<Copy> copies_;
  std::size_t moves_ = 0;
  std::uint64_t copyBytes_ = 0;
  std::int64_t freedClusters_ = 0;
  // The MFT blocks a commit read, in runs that follow each other in $MFT and on the disk (the disk
  // offset is -1 where records go through the library), and their bytes in that order.
  struct BlockSpan {
    std::uint64_t key;  // offset in $MFT
    std::int64_t disk;
    std::uint64_t blocks;
  };
  std::vector<BlockSpan> spans_;
  std::vector<std::uint8_t> blockBytes_;
  std::vector<std::uint8_t> scratch_;
  std::vector<std::uint8_t> record_;  // a move's new record
};

}  // namespace vornel::ntfs
