// Moves ranges of files' clusters on an NTFS volume so that a stop at any write keeps every
// file's data: the target clusters marked used and the data copied, barrier; the file's MFT
// record switched in one aligned write, barrier; the old clusters freed, barrier. Moves are noted
// at once and written in batches (Commit) that share their barriers, in rounds where a move takes
// clusters another move of the batch frees; before each write the disk is compared with what the
// batch expects, and a batch that differs or fails is dropped, giving back the clusters it took.
// The argument for this order, its fault model and what a move refuses: docs/write-orders.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/device/BlockDevice.h"
#include "platform/ntfs/NtfsBatchBitmap.h"
#include "platform/ntfs/NtfsFreedSpans.h"
#include "platform/ntfs/NtfsMftRecords.h"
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
  // `digests` are $MFT's records' and `bitmap` is $Bitmap's bytes as this volume keeps them; moves
  // change both. A record a move changes is read from the disk and checked against its digest.
  // All of them must outlive the mover, which must not outlive the library's mount.
  NtfsMover(struct _ntfs_volume* volume, device::BlockDevice& block, MftDigests& digests,
            std::vector<std::uint8_t>& bitmap)
      : volume_(volume), block_(block), digests_(digests), bitmap_(bitmap), batchBitmap_(bitmap) {}

  // Moves `count` clusters of the file (whose runs are `before`) from `vcn` on to `lcn` on, pending
  // until Commit. *runs becomes the file's new runs on success. A file whose $DATA is spread over
  // records (`pieces`, NtfsTree::Pieces) moves within one piece, changing only the record holding it.
  MoveResult Move(const Node& node, std::span<const Run> before, std::span<const DataPiece> pieces, std::int64_t vcn,
                  std::int64_t lcn, std::int64_t count, std::vector<Run>* runs);
  // Makes every pending move durable. Nothing is pending afterwards, whatever the outcome; on a
  // failure the volume's copies of $MFT and $Bitmap no longer match the disk and must be read again.
  MoveResult Commit();

  bool HasPending() const { return !records_.empty(); }
  // Whether a move of the batch changes MFT record `mftRecord` (a base or an extension record).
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
  // A pending record: its bytes before the batch and as its last move left them (both in
  // recordBytes_), and its latest state.
  struct PendingRecord {
    std::size_t before;
    std::size_t current;
    std::size_t latest;  // in versions_
  };
  // A record's state after the moves of one round.
  struct Version {
    std::uint64_t record;
    int round;
    int needed;            // the first round whose moves take clusters it frees
    int write;             // the round the record is written in this state, or kNotWritten
    std::size_t bytes;     // in recordBytes_; kNone while it is the record's latest state (at `current`)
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
  // Notes that the record (whose bytes are `now`) changes in `round`, before the move writes its
  // new state at its `current`; returns the index in versions_ of its state after that round.
  std::size_t NoteRecord(std::uint64_t record, const std::uint8_t* now, int round);
  const std::uint8_t* VersionBytes(const Version& version) const;
  // Chooses the round each record state is written in: as late as the moves that take the
  // clusters it frees allow, and not at all when a later state is written in time instead. So
  // most records are written once, after the last round.
  void PlanRecordWrites();
  // What the disk holds of a record once the rounds before `round` are made: its written state
  // (index in versions_), kNone when none is.
  std::size_t WrittenVersion(std::uint64_t record, int round) const;
  // nullptr for a record no move of the batch changes: the disk must still hold its digest.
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
  MftDigests& digests_;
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
  std::vector<std::uint8_t> read_;    // a record as read from the disk for a move
};

}  // namespace vornel::ntfs
