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
// once) and notes the copy to make; Commit writes the batch. Move answers commitFirst only when
// the batch is full.
//
// A move whose target lies among clusters a pending move frees cannot be made with it: the file
// leaving them still reads them until its record is durable. A batch is therefore made in rounds,
// and such a move goes in a later round than the move that frees its target; a move of a file
// with pending moves goes in their round or later. $Bitmap is written twice for the whole batch:
//
//   the targets of every round marked used, besides the clusters the disk marks used;
//   for each round: its copies, barrier; the records it writes (one aligned write each), barrier;
//   the old clusters of every round marked free,                                      barrier.
//
// A record is written in the last round that still precedes every round taking clusters it frees,
// so most records are written once, in the last round, and a round that writes none needs no
// barrier. A record's state after an earlier round is not written at all when its later state is
// written in time. Every sector written holds, besides what is already durable, only changes of
// its step, so a stop between any two writes leaves each file on its old clusters or its new ones.
// Within a round copies are made in the order of the moves, so a later copy of a file reads the
// data an earlier one put in place.
//
// Another program may change the volume while it is mounted. Commit compares what it will write
// with the disk just before it writes it, and drops what is left of the batch when anything
// differs (its files stay where they were): the $Bitmap pages before each write of them (nothing
// is written before the first), the blocks of $MFT holding a round's records after its copies.
// The records are written from the blocks read for that check, so no neighbouring record is
// written from an outdated copy either.
//
// A batch that stops early, for a change by another program or a failed write, gives back what it
// took: $Bitmap is written to match the records already written, the targets of the moves not
// made free again (unless $Bitmap itself changed meanwhile; then its clusters stay marked used).
//
// Refused before anything is noted: folders, compressed or encrypted files, files whose
// attributes span several MFT records or whose new mapping pairs would not fit their record (the
// attribute list would have to change), the volume's metadata files, pagefile.sys, hiberfil.sys
// and swapfile.sys, a range that is not wholly clusters of the file, and a target with any
// cluster in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/device/BlockDevice.h"
#include "platform/ntfs/NtfsBatchBitmap.h"
#include "platform/ntfs/NtfsFreedSpans.h"
#include "platform/ntfs/NtfsRecord.h"
#include "platform/ntfs/NtfsTree.h"

struct _ntfs_volume;

namespace vornel::ntfs {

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
  NtfsMover(struct _ntfs_volume* volume, device::BlockDevice& block, std::vector<std::uint8_t>& mft,
            std::vector<std::uint8_t>& bitmap)
      : volume_(volume), block_(block), mft_(mft), bitmap_(bitmap), batchBitmap_(bitmap) {}

  // Moves `count` clusters of the file from `vcn` on to `lcn` on, pending until Commit. *runs
  // becomes the file's new runs on success.
  MoveResult Move(const Node& node, std::int64_t vcn, std::int64_t lcn, std::int64_t count, std::vector<Run>* runs);
  // Makes every pending move durable. Nothing is pending afterwards, whatever the outcome; on a
  // failure the volume's copies of $MFT and $Bitmap no longer match the disk and must be read again.
  MoveResult Commit();

  bool HasPending() const { return !records_.empty(); }
  bool IsPending(std::uint64_t mftRecord) const { return records_.count(mftRecord) != 0; }

 private:
  // A batch holds at most this many moves, or copies of this many bytes. Larger batches share
  // their barriers among more moves, but their saved records outgrow the processor's caches: 512
  // moves made bench/ntfs's pass fastest.
  static constexpr std::size_t kBatchMoves = 512;
  static constexpr std::uint64_t kBatchBytes = 128ull << 20;
  // Blocks of $MFT between two of a round's that are read and written with them rather than
  // splitting the read and the write in two.
  static constexpr std::uint64_t kJoinedGapBlocks = 8;
  static constexpr std::size_t kNone = SIZE_MAX;

  struct Copy {
    std::int64_t from, to, count;  // clusters
  };
  struct Round {
    std::vector<Copy> copies;            // in the order of the moves
    std::vector<std::uint64_t> records;  // the records written after them (PlanRecordWrites)
  };
  // A pending record: its bytes before the batch (in recordBytes_), and its latest state.
  struct PendingRecord {
    std::size_t before;
    std::size_t latest;  // in versions_
  };
  // A record's state after the moves of one round.
  struct Version {
    std::uint64_t record;
    int round;
    int needed;            // the first round whose moves take clusters it frees
    int write;             // the round the record is written in this state, or kNotWritten
    std::size_t bytes;     // in recordBytes_; kNone while it is the record's latest state (in mft_)
    std::size_t previous;  // the record's state before it, or kNone
  };
  static constexpr int kNotWritten = -1;

  // Commit's steps; Commit then forgets the batch whatever they answer.
  MoveResult WriteBatch();
  // After `failure` in `round`: $Bitmap as the records written before that round leave it, the
  // targets of later moves free again (and, when `roundUncertain`, the targets of the round's own
  // records kept used, as those may have reached the disk). Answers `failure`, noting when
  // $Bitmap could not be given back.
  MoveResult GiveBack(int round, bool roundUncertain, MoveResult failure);
  bool Barrier() { return block_.Barrier(); }
  // Copies bytes of the volume (whole clusters) from one place to another.
  bool CopyClusters(std::uint64_t from, std::uint64_t to, std::uint64_t bytes);
  // The first round a move to [lcn, lcn + count) may go in: after every round freeing any of it.
  int RoundAfterFreeing(std::int64_t lcn, std::int64_t count) const;
  // Notes that a move of `round` takes [lcn, lcn + count): the records freeing any of it must be
  // written before that round's copies.
  void NoteTaken(std::int64_t lcn, std::int64_t count, int round);
  // Notes that the record changes in `round`, before the move writes its new state into mft_;
  // returns the index in versions_ of its state after that round.
  std::size_t NoteRecord(std::uint64_t record, int round);
  const std::uint8_t* VersionBytes(const Version& version) const;
  // Chooses the round each record state is written in: as late as the moves that take the
  // clusters it frees allow, and not at all when a later state is written in time instead. So
  // most records are written once, after the last round.
  void PlanRecordWrites();
  // What the disk holds of a record once the rounds before `round` are made: its written state
  // (index in versions_), kNone when none is.
  std::size_t WrittenVersion(std::uint64_t record, int round) const;
  const std::uint8_t* RecordBefore(std::uint64_t record, int round) const;
  // The record's state written in `round`, or nullptr when the round does not write it.
  const std::uint8_t* RecordAfter(std::uint64_t record, int round) const;
  // Whether the blocks of $MFT that hold the records the round writes hold on the disk what they
  // must once the rounds before it are made; the blocks read are kept (spans_) and written with
  // the round's records by WriteRecordBlocks.
  bool RecordsOnDiskBefore(int round, std::string* what);
  bool WriteRecordBlocks(int round);
  // The bytes MFT records go to the disk in: whole blocks read and written directly (*direct), or
  // single records through the library.
  std::uint64_t RecordUnit(bool* direct) const;
  // Where $MFT's byte `offset` lies on the disk; -1 when $MFT has no cluster there.
  std::int64_t MftDiskOffset(std::uint64_t offset) const;
  void Clear();

  struct _ntfs_volume* volume_;
  device::BlockDevice& block_;
  std::vector<std::uint8_t>& mft_;
  std::vector<std::uint8_t>& bitmap_;
  BatchBitmap batchBitmap_;  // the batch's changes of bitmap_
  // The pending batch: its rounds, its records with their saved states (bytes in recordBytes_),
  // the clusters its moves free, and its size.
  std::vector<Round> rounds_;
  std::unordered_map<std::uint64_t, PendingRecord> records_;
  std::vector<Version> versions_;
  std::vector<std::uint8_t> recordBytes_;
  FreedSpans freed_;  // by the record state (versions_) that frees them last
  std::size_t moves_ = 0;
  std::uint64_t copyBytes_ = 0;
  // The MFT blocks a round read, in runs that follow each other in $MFT and on the disk (the disk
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
