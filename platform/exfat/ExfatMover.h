// Moves a range of a file's clusters to free clusters on an exFAT volume so that a stop at any
// write keeps every file whole: targets marked used, data copied and new chain linked, barrier;
// the switch (one FAT entry, or the sector holding the file entry and its stream extension),
// barrier; the sources marked free. Moves are written in batches (Commit) that share those
// barriers. Later moves of a file join its batch; a move into clusters a pending move frees goes
// into a later round of the batch, whose copies follow that move's switch; a full batch is
// committed first (commitFirst).
// Every sector a batch writes is compared with the disk when the batch first touches it and again
// before the first write, and a batch another program spoiled stops with kErrorVolumeChanged
// before it writes anything. The argument: docs/write-orders.md, "exFAT".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/backend/MoveOutcome.h"
#include "platform/device/BlockDevice.h"
#include "platform/exfat/ExfatGeometry.h"
#include "platform/exfat/ExfatTree.h"

namespace vornel::exfat {

class ExfatMover {
 public:
  ExfatMover(device::BlockDevice& device, const Geometry& geometry, ExfatTree& tree)
      : device_(device), geometry_(geometry), tree_(tree) {}

  // Moves `count` clusters of `node` from file cluster `vcn` to heap clusters `lcn`.. (numbered
  // from the heap's first cluster). The tree shows the move done at once; the disk once the batch
  // is committed. beforeFirstWrite runs once before anything is written. A refused move changes
  // nothing.
  MoveOutcome Move(NodeId node, std::uint64_t vcn, std::uint64_t lcn, std::uint64_t count,
                   const std::function<bool()>& beforeFirstWrite);
  // Makes every pending move durable. On failure the caller reads the volume again: what reached
  // the disk leaves each file of the batch on its old or its new clusters.
  MoveOutcome Commit();
  bool HasPending() const { return !moves_.empty(); }
  bool IsPending(NodeId node) const { return nodeRounds_.count(node) != 0; }
  // Rounds of the pending batch: each costs two barriers.
  std::size_t PendingRounds() const { return rounds_.size(); }

  // A batch is committed once it holds this many moves, bytes of data or rounds.
  static constexpr std::size_t kMaxMoves = 256;
  static constexpr std::uint64_t kMaxBytes = 64ull << 20;
  static constexpr std::size_t kMaxRounds = 8;

 private:
  // The file entry and its stream extension: what a switch through the entry set changes.
  static constexpr std::size_t kSwitchedSetBytes = 64;
  struct PendingMove {
    NodeId node = kNoNode;
    std::vector<std::uint32_t> sources;  // in file order
    std::uint32_t target = 0;            // first of count consecutive clusters
    std::size_t round = 0;
    std::uint64_t setOffset = 0;                        // the switched set's file entry, when the set switches
    std::array<std::uint8_t, kSwitchedSetBytes> set{};  // as this move leaves them
  };
  // FAT entries (cluster, value): in the order noted while moves come, by cluster once sorted.
  using FatEntries = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  // What one round writes: its new chains, barrier; its switches, barrier.
  struct Round {
    FatEntries chain, switches;  // FAT entries of each step
    std::set<std::uint64_t> fatSectors, switchFatSectors, setSectors;
  };
  // Reads the sector at `offset` and checks it against the volume's copy the first time the batch
  // touches it; false when another program changed it.
  bool Touch(std::uint64_t offset);
  void SortBatch();
  void DropBatch();
  std::size_t RoundOf(NodeId id, std::uint32_t target, std::uint32_t n) const;
  std::vector<std::uint8_t> FatSector(std::uint64_t offset, std::size_t round, bool withSwitches) const;
  std::vector<std::uint8_t> SetSector(std::uint64_t offset, std::size_t round) const;
  std::vector<std::uint8_t> BitmapSector(std::uint64_t offset, bool withFrees) const;
  bool WriteSectors(const std::set<std::uint64_t>& offsets,
                    const std::function<std::vector<std::uint8_t>(std::uint64_t)>& sector);
  bool DiskStillHoldsTouched();
  // The round's data copied, in the order the moves were asked for.
  bool CopyRound(std::size_t round);
  static constexpr std::uint64_t kNoSector = ~0ull;
  static void NoteSector(std::set<std::uint64_t>* sectors, std::uint64_t sector, std::uint64_t* last);
  std::uint64_t FatSectorOf(std::uint32_t cluster) const;
  std::uint64_t BitmapSectorOf(std::uint32_t cluster) const;

  device::BlockDevice& device_;
  const Geometry& geometry_;
  ExfatTree& tree_;
  std::vector<PendingMove> moves_;  // in the order they were asked for
  std::vector<Round> rounds_;
  std::map<NodeId, std::size_t> nodeRounds_;                    // each pending file's last round
  std::map<std::uint32_t, std::size_t> freedIn_;                // each cluster the batch frees, by round
  std::map<std::uint64_t, std::vector<std::size_t>> setMoves_;  // moves switching a set, by sector
  std::uint64_t bytes_ = 0;
  std::vector<std::uint32_t> targets_;  // clusters the batch fills; sorted once it is committed
  std::set<std::uint64_t> bitmapSectors_;
  std::map<std::uint64_t, std::vector<std::uint8_t>> before_;  // each touched sector as on disk
  std::vector<std::uint8_t> scratch_;
  std::vector<std::uint8_t> run_;  // consecutive sectors read or written in one request
  // Kept between moves so that a move allocates only what it leaves pending.
  std::vector<std::uint32_t> clusters_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> chain_;
  std::vector<std::uint64_t> touched_;
};

}  // namespace vornel::exfat
