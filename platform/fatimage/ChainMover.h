// Moves a range of a file's clusters to free clusters so that a stop at any write keeps every
// file's data: copy, barrier; link the new chain, barrier; switch the one entry pointing into the
// range, barrier; free the old clusters. Moves are written in batches (Commit) that share their
// barriers; a move that could spoil a pending one has the batch committed first (commitFirst).
// A batch compares every FAT and folder sector it writes, and the FAT sectors of its sources and
// targets, with the disk just before writing them, and stops with kErrorVolumeChanged when
// another program changed them. The argument for this order and for what may share a batch:
// docs/write-orders.md.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/backend/MoveOutcome.h"
#include "platform/device/BlockDevice.h"
#include "platform/fatimage/FatGeometry.h"
#include "platform/fatimage/FatTable.h"
#include "platform/fatimage/FatTree.h"

namespace vornel::fat {

class ChainMover {
 public:
  ChainMover(device::BlockDevice& device, const Geometry& geometry, FatTable& table, FatTree& tree)
      : device_(device), geometry_(geometry), table_(table), tree_(tree) {}

  // Moves `count` clusters of `node` starting at file cluster `vcn` to data clusters `lcn`..
  // (numbered from the first data cluster). The file's folder entry and its targets' FAT sectors
  // are compared with the disk, the data is copied, and the volume's copy of the FAT and folders
  // changed (the engine sees the move done at once); Commit compares the rest and writes it.
  // beforeFirstWrite runs once before anything changes on disk.
  // The first move of a batch looks for a file system mounted from the image first, unless
  // `othersJustLookedFor`: the commit that ended the last batch looked within the same request.
  // A move refused before its first write writes nothing.
  // A move that succeeds is pending until Commit; one that fails leaves the pending ones as
  // they are (the caller commits them, then reads the volume again).
  MoveOutcome Move(NodeId node, std::uint64_t vcn, std::uint64_t lcn, std::uint64_t count,
                   const std::function<bool()>& beforeFirstWrite, bool othersJustLookedFor = false);
  // Makes every pending move durable. On failure the caller must read the volume again: what
  // reached the disk leaves each file of the batch on its old or its new clusters, intact.
  // `final` writes the frees too; otherwise they are held back and written with the next batch's
  // chains (the moves are durable either way; only the old clusters stay marked used meanwhile).
  MoveOutcome Commit(bool final = true);
  bool HasPending() const { return pendingCount_ > 0 || !heldFrees_.empty(); }
  bool IsPending(NodeId node) const;
  // For tests: the device's sector-write count at the end of each commit so far.
  const std::vector<std::uint64_t>& CommitEnds() const { return commitEnds_; }
  // For benchmarks: how often a move had the pending batch committed first, by cause.
  struct Waits {
    std::uint64_t freedTarget = 0;   // a target among the clusters a pending move frees
    std::uint64_t filledSource = 0;  // a source among the clusters a pending move fills
    std::uint64_t fullBatch = 0;     // the batch had reached its move or byte limit
  };
  const Waits& CommitWaits() const { return waits_; }

  // A batch is committed once it holds this many moves or bytes. On the benchmark volume a depth
  // pass commits 149 times for moves into clusters freed in the same batch whatever the limit,
  // and each of these needs its two barriers; at 4,096 moves four more batches ended at the
  // limit, at this many none does. The bytes bound what one barrier must flush and what a stop
  // throws away.
  static constexpr std::size_t kBatchMoves = 16384;
  static constexpr std::uint64_t kBatchBytes = 128ull << 20;
  // For tests: smaller batches, so that a small volume's pass has several.
  void SetBatchMoves(std::size_t moves) { batchMoves_ = moves == 0 ? 1 : moves; }

 private:
  struct PendingMove {
    NodeId node = kNoNode;
    std::vector<std::uint32_t> range;  // the old clusters, freed in step 4
    std::uint32_t before = 0;          // the FAT entry switched in step 3, or 0 for the folder entry
    std::uint32_t target = 0;
    std::uint32_t count = 0;
    std::uint32_t after = 0;  // what the new chain's last entry holds
  };
  enum Mark : std::uint8_t { kTarget = 1, kFreed = 2 };
  void MarkPending(const PendingMove& move, bool on);
  MoveOutcome FailCommit(MoveOutcome outcome);

  bool CopyData(const std::vector<std::uint32_t>& from, std::uint32_t to);
  // Writes the FAT sectors changed since the last write when the disk still holds what they held
  // then.
  enum class Checked { Done, Changed, Failed };
  Checked WriteFatChanges();
  // The batch's switches of folder entries, each folder sector read and written once however
  // many of them it holds, and only when every entry to switch in it is as read; *changed names
  // a file whose entry another program changed.
  enum class Switch { Done, Changed, Failed };
  Switch WriteFirstClusters(std::span<const PendingMove> batch, NodeId* changed);
  // True when the folder entries of every move of the batch hold on disk what was read; read in
  // spans of nearby entries rather than one by one.
  bool FolderEntriesAsRead(std::span<const PendingMove> batch, std::string* reason);
  // True when the FAT sectors of the `n` target clusters from `target` hold on disk what this
  // volume's copy holds (pending changes as last written), so the clusters are free there too;
  // else *reason says so for `id`'s move.
  bool TargetsFreeOnDisk(NodeId id, std::uint32_t target, std::uint32_t n, std::string* reason);
  bool FolderEntryAsRead(NodeId id, std::string* reason);
  // Adds to fatSectors_ the FAT sectors a move relies on and changes.
  void AddSectorsOf(const std::vector<std::uint32_t>& range, std::uint32_t before, std::uint32_t target,
                    std::uint32_t n);

  device::BlockDevice& device_;
  const Geometry& geometry_;
  FatTable& table_;
  FatTree& tree_;
  // Kept between moves so that a move allocates nothing once they have grown.
  std::vector<std::uint8_t> buffer_;
  std::vector<std::uint32_t> chain_;
  std::vector<std::uint32_t> range_;
  std::vector<std::uint8_t> sector_;
  std::vector<std::uint8_t> span_;
  std::vector<std::uint64_t> fatSectors_;
  std::vector<PendingMove> pending_;
  std::size_t batchMoves_ = kBatchMoves;
  std::size_t pendingCount_ = 0;  // pending_ keeps its moves' vectors between batches
  std::uint64_t pendingBytes_ = 0;
  std::vector<std::uint8_t> marks_;  // per FAT cluster: Mark bits of pending moves
  std::vector<std::uint64_t> commitEnds_;
  Waits waits_;
  std::vector<const PendingMove*> entryMoves_;  // reused by the folder-entry steps of a commit
  // Old clusters of committed moves whose switches are durable but whose frees are not written.
  std::vector<std::uint32_t> heldFrees_;
};

}  // namespace vornel::fat
