#include "platform/fatimage/ChainMover.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "engine/volume/VolumeOps.h"
#include "platform/fatimage/FatLayout.h"

namespace vornel::fat {
bool ChainMover::CopyData(const std::vector<std::uint32_t>& from, std::uint32_t to) {
  const std::uint64_t clusterBytes = geometry_.clusterBytes;
  for (std::size_t i = 0; i < from.size();) {
    // One copy per run of consecutive source clusters.
    std::size_t j = i + 1;
    while (j < from.size() && from[j] == from[j - 1] + 1) ++j;
    if (!device_.Copy(geometry_.ClusterOffset(from[i]), geometry_.ClusterOffset(to + static_cast<std::uint32_t>(i)),
                      (j - i) * clusterBytes, &buffer_))
      return false;
    i = j;
  }
  return true;
}

ChainMover::Checked ChainMover::WriteFatChanges() {
  if (!table_.ChangesMatchDisk(device_, &buffer_)) return Checked::Changed;
  return table_.WriteChanges(device_) ? Checked::Done : Checked::Failed;
}

namespace {
// Folder entries this close together are read in one call: the bytes between cost less than a
// second system call.
constexpr std::uint64_t kEntryGap = 4096;
constexpr std::uint64_t kEntrySpan = 64 * 1024;
}  // namespace

ChainMover::Switch ChainMover::WriteFirstClusters(std::span<const PendingMove> batch, NodeId* changed) {
  entryMoves_.clear();
  for (const PendingMove& move : batch)
    if (move.before == 0) entryMoves_.push_back(&move);
  // Stable, so that a file's switches keep their order within a sector.
  const std::uint64_t bps = geometry_.bytesPerSector;
  std::stable_sort(entryMoves_.begin(), entryMoves_.end(), [&](const PendingMove* a, const PendingMove* b) {
    return tree_.At(a->node).entryOffset / bps < tree_.At(b->node).entryOffset / bps;
  });
  sector_.resize(bps);
  for (std::size_t i = 0; i < entryMoves_.size();) {
    // Every switch of one sector in one write. Each is a switch whose new chain is durable, so
    // whichever of the sector's writes a stop keeps, every file in it reads its old or its new
    // clusters; one write keeps all or none of them, which the separate writes allowed too.
    // The sector is read afresh: another program may have changed the other entries in it.
    const std::uint64_t sectorStart = tree_.At(entryMoves_[i]->node).entryOffset / bps * bps;
    if (!device_.Read(sectorStart, sector_.data(), sector_.size())) return Switch::Failed;
    std::size_t j = i;
    for (; j < entryMoves_.size() && tree_.At(entryMoves_[j]->node).entryOffset / bps * bps == sectorStart; ++j) {
      const PendingMove& move = *entryMoves_[j];
      Node& node = tree_.At(move.node);
      std::uint8_t* entry = sector_.data() + (node.entryOffset - sectorStart);
      if (std::memcmp(entry, tree_.EntryBytes(move.node), kDirEntrySize) != 0) {
        *changed = move.node;
        return Switch::Changed;
      }
      Store16(entry + dirent::kClusterLow, static_cast<std::uint16_t>(move.target));
      if (geometry_.type == FatType::Fat32)
        Store16(entry + dirent::kClusterHigh, static_cast<std::uint16_t>(move.target >> 16));
      // What the entry will hold once written; a failed write reads the volume again anyway.
      tree_.NoteEntryWritten(move.node, entry);
      node.firstCluster = move.target;
    }
    if (!device_.Write(sectorStart, sector_.data(), sector_.size())) return Switch::Failed;
    i = j;
  }
  return Switch::Done;
}

bool ChainMover::FolderEntriesAsRead(std::span<const PendingMove> batch, std::string* reason) {
  entryMoves_.clear();
  for (const PendingMove& move : batch) entryMoves_.push_back(&move);
  std::sort(entryMoves_.begin(), entryMoves_.end(), [&](const PendingMove* a, const PendingMove* b) {
    return tree_.At(a->node).entryOffset < tree_.At(b->node).entryOffset;
  });
  for (std::size_t i = 0; i < entryMoves_.size();) {
    const std::uint64_t first = tree_.At(entryMoves_[i]->node).entryOffset;
    std::uint64_t end = first + kDirEntrySize;
    std::size_t j = i + 1;
    for (; j < entryMoves_.size(); ++j) {
      const std::uint64_t at = tree_.At(entryMoves_[j]->node).entryOffset;
      if (at > end + kEntryGap || at + kDirEntrySize - first > kEntrySpan) break;
      end = std::max(end, at + kDirEntrySize);
    }
    span_.resize(end - first);
    const bool read = device_.Read(first, span_.data(), span_.size());
    for (std::size_t k = i; k < j; ++k) {
      const NodeId id = entryMoves_[k]->node;
      if (!read ||
          std::memcmp(span_.data() + (tree_.At(id).entryOffset - first), tree_.EntryBytes(id), kDirEntrySize) != 0) {
        *reason = "the volume was changed by another program: the folder entry of \"" + tree_.At(id).name +
                  "\" no longer holds what was read";
        return false;
      }
    }
    i = j;
  }
  return true;
}

bool ChainMover::FolderEntryAsRead(NodeId id, std::string* reason) {
  const Node& node = tree_.At(id);
  std::uint8_t entry[kDirEntrySize];
  if (device_.Read(node.entryOffset, entry, sizeof entry) &&
      std::memcmp(entry, tree_.EntryBytes(id), kDirEntrySize) == 0)
    return true;
  *reason = "the volume was changed by another program: the folder entry of \"" + node.name +
            "\" no longer holds what was read";
  return false;
}

void ChainMover::AddSectorsOf(const std::vector<std::uint32_t>& range, std::uint32_t before, std::uint32_t target,
                              std::uint32_t n) {
  for (std::uint32_t c : range) table_.AddSectorsOf(c, &fatSectors_);
  if (before != 0) table_.AddSectorsOf(before, &fatSectors_);
  for (std::uint32_t i = 0; i < n; ++i) table_.AddSectorsOf(target + i, &fatSectors_);
}

bool ChainMover::TargetsFreeOnDisk(NodeId id, std::uint32_t target, std::uint32_t n, std::string* reason) {
  fatSectors_.clear();
  for (std::uint32_t i = 0; i < n; ++i) table_.AddSectorsOf(target + i, &fatSectors_);
  if (table_.SectorsMatchDisk(device_, &fatSectors_, &buffer_)) return true;
  *reason = "the volume was changed by another program: the FAT entries of the clusters \"" + tree_.At(id).name +
            "\" was to be moved to no longer hold what was read";
  return false;
}

bool ChainMover::IsPending(NodeId node) const {
  for (std::size_t i = 0; i < pendingCount_; ++i)
    if (pending_[i].node == node) return true;
  return false;
}

void ChainMover::MarkPending(const PendingMove& move, bool on) {
  for (std::uint32_t i = 0; i < move.count; ++i) {
    std::uint8_t& mark = marks_[move.target + i];
    mark = on ? static_cast<std::uint8_t>(mark | kTarget) : 0;
  }
  for (std::uint32_t c : move.range) {
    std::uint8_t& mark = marks_[c];
    mark = on ? static_cast<std::uint8_t>(mark | kFreed) : 0;
  }
}

MoveOutcome ChainMover::Move(NodeId id, std::uint64_t vcn, std::uint64_t lcn, std::uint64_t count,
                             const std::function<bool()>& beforeFirstWrite, bool othersJustLookedFor) {
  if (id == kNoNode) return {kErrorInvalidHandle, "the file is not open", false};
  Node& node = tree_.At(id);
  if (node.IsDirectory()) return {kErrorAccessDenied, "folders are not moved", false};
  if (node.damaged)
    return {kErrorFileCorrupt, "\"" + node.name + "\" is damaged (its chain or name is unusable)", false};
  // The copy of the FAT and folders shows pending moves done, so these answer as they would once
  // the batch is durable.
  std::vector<std::uint32_t>& chain = chain_;
  if (!ReadChain(table_, node.firstCluster, &chain))
    return {kErrorFileCorrupt, "\"" + node.name + "\"'s cluster chain is damaged", false};
  if (count == 0 || vcn >= chain.size() || count > chain.size() - vcn)
    return {kErrorInvalidParameter, "the clusters to move are not all clusters of \"" + node.name + "\"", false};
  if (lcn >= geometry_.clusterCount || count > geometry_.clusterCount - lcn)
    return {kErrorInvalidParameter, "the target clusters lie beyond the end of the volume", false};
  const auto target = static_cast<std::uint32_t>(lcn + 2);
  const auto n = static_cast<std::uint32_t>(count);
  const auto v = static_cast<std::size_t>(vcn);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (table_.Get(target + i) != 0) return {kErrorAccessDenied, "a target cluster is not free", false};
  }
  std::vector<std::uint32_t>& range = range_;
  range.assign(chain.begin() + static_cast<std::ptrdiff_t>(v), chain.begin() + static_cast<std::ptrdiff_t>(v + n));
  // On FAT12 an entry can lie across two sectors; a stop between its two writes would leave half
  // an entry. Such moves are refused rather than risk it.
  auto straddles = [&](std::uint32_t c) { return table_.Straddles(c); };
  bool torn = std::any_of(range.begin(), range.end(), straddles) || (v > 0 && straddles(chain[v - 1]));
  for (std::uint32_t i = 0; i < n && !torn; ++i) torn = straddles(target + i);
  if (torn) return {kErrorAccessDenied, "a FAT12 entry of the move lies across two sectors", false};

  if (marks_.size() != geometry_.clusterCount + 2u) {
    if (pendingCount_ > 0) return {0, {}, false, true};  // the volume was read anew: never mix the two
    marks_.assign(geometry_.clusterCount + 2u, 0);
  }
  bool dependent = pendingCount_ >= batchMoves_ || pendingBytes_ + count * geometry_.clusterBytes > kBatchBytes;
  for (std::uint32_t i = 0; i < n && !dependent; ++i) dependent = (marks_[target + i] & kFreed) != 0;
  for (std::uint32_t c : range) dependent = dependent || (marks_[c] & kTarget) != 0;
  if (dependent && pendingCount_ > 0) {
    bool freed = false;
    for (std::uint32_t i = 0; i < n && !freed; ++i) freed = (marks_[target + i] & kFreed) != 0;
    if (freed)
      ++waits_.freedTarget;
    else if (std::any_of(range.begin(), range.end(), [&](std::uint32_t c) { return (marks_[c] & kTarget) != 0; }))
      ++waits_.filledSource;
    else
      ++waits_.fullBatch;
    return {0, {}, false, true};
  }

  // Read before the copy, its first write: the copy must not land in clusters another program
  // took since the volume was read, and a file another program deleted or rewrote is refused at
  // its own move. What else the move relies on (the FAT entries of its range and of the entry it
  // switches) reaches the disk only through Commit, which compares it with the disk just before
  // its first FAT write; a copy made from a changed source lands in clusters free on disk and
  // referenced by nothing, and the batch is then dropped.
  const std::uint32_t before = v > 0 ? chain[v - 1] : 0;
  MoveOutcome changed{kErrorVolumeChanged, {}, false};
  if (!FolderEntryAsRead(id, &changed.reason) || !TargetsFreeOnDisk(id, target, n, &changed.reason)) return changed;
  if (pendingCount_ == 0 && !othersJustLookedFor) {
    // A file system mounted from the image meanwhile may take the target clusters for its own.
    if (const std::string other = device_.LookForOtherWriters(); !other.empty())
      return {kErrorSharingViolation, other, false};
  }
  if (!beforeFirstWrite()) return {kErrorWriteFault, "a write to the volume failed; the file was left intact", true};
  // 1. Copy the data; its barrier is the batch's. The move answers only once its data is copied,
  // so that a volume that takes no writes (a full host file system, a failing disk) refuses each
  // move rather than answering a batch done that it cannot make.
  if (!CopyData(range, target))
    return {kErrorWriteFault, "a write to the volume failed; the file was left on its old clusters, intact", true};

  // The rest is done in memory now and written in step order by Commit.
  if (pendingCount_ == pending_.size()) pending_.emplace_back();
  PendingMove& move = pending_[pendingCount_++];
  move.node = id;
  move.range = range;
  move.target = target;
  move.count = n;
  move.before = before;
  move.after = v + n < chain.size() ? chain[v + n] : table_.Get(chain.back());
  pendingBytes_ += count * geometry_.clusterBytes;
  MarkPending(move, true);
  for (std::uint32_t i = 0; i + 1 < n; ++i) table_.Set(target + i, target + i + 1);
  table_.Set(target + n - 1, move.after);
  if (before != 0)
    table_.Set(before, target);
  else
    node.firstCluster = target;
  for (std::uint32_t c : range) table_.Set(c, 0);
  return {};
}

MoveOutcome ChainMover::FailCommit(MoveOutcome outcome) {
  table_.ForgetChanges();
  for (std::size_t i = 0; i < pendingCount_; ++i) MarkPending(pending_[i], false);
  pendingCount_ = 0;
  pendingBytes_ = 0;
  heldFrees_.clear();
  return outcome;
}

MoveOutcome ChainMover::Commit(bool final) {
  if (!HasPending()) return {};
  const MoveOutcome failed{kErrorWriteFault,
                           "a write to the volume failed; every file of the batch was left on its old or its new "
                           "clusters, intact",
                           true};
  // The changes are taken back in memory and made again step by step, so that each write holds
  // only what its step may write.
  const std::uint32_t freeAfter = table_.FreeCount();
  table_.RollBack();
  const auto batch = std::span(pending_.data(), pendingCount_);
  if (const std::string other = device_.LookForOtherWriters(); !other.empty())
    return FailCommit({kErrorSharingViolation, other, false});
  const MoveOutcome changedFat{kErrorVolumeChanged,
                               "the volume was changed by another program: the FAT entries of the clusters of a batch "
                               "of moves no longer hold what was read",
                               false};
  if (!batch.empty()) {
    // What every move of the batch relies on and will change, against the FAT as last written:
    // the folder entries it switches from and the FAT sectors of its sources, of the entries it
    // switches and of its targets, each sector once however many moves share it. The FAT is not
    // written yet, so a difference leaves every file where it was; the copies lie in clusters
    // nothing references.
    std::string reason;
    if (!FolderEntriesAsRead(batch, &reason)) return FailCommit({kErrorVolumeChanged, reason, false});
    fatSectors_.clear();
    for (const PendingMove& move : batch) AddSectorsOf(move.range, move.before, move.target, move.count);
    if (!table_.SectorsMatchDisk(device_, &fatSectors_, &buffer_)) return FailCommit(changedFat);
  }
  // 2. The new chains, with the frees the last batch held back; one barrier with the copies. Each
  // FAT write is compared with the disk just before it is made.
  for (std::uint32_t c : heldFrees_) table_.Set(c, 0);
  heldFrees_.clear();
  for (const PendingMove& move : batch) {
    for (std::uint32_t i = 0; i + 1 < move.count; ++i) table_.Set(move.target + i, move.target + i + 1);
    table_.Set(move.target + move.count - 1, move.after);
  }
  if (const Checked written = WriteFatChanges(); written != Checked::Done)
    return FailCommit(written == Checked::Changed ? changedFat : failed);
  if (!device_.Barrier()) return FailCommit(failed);
  // 3. The switches: the FAT entries compared first, then each folder sector read, compared and
  // written, then the FAT entries written.
  if (!batch.empty()) {
    MoveOutcome changedSwitch = changedFat;
    changedSwitch.partial = true;  // the new chains are marked used and referenced by nothing
    for (const PendingMove& move : batch)
      if (move.before != 0) table_.Set(move.before, move.target);
    if (!table_.ChangesMatchDisk(device_, &buffer_)) return FailCommit(changedSwitch);
    NodeId changed = kNoNode;
    const Switch done = WriteFirstClusters(batch, &changed);
    if (done == Switch::Failed) return FailCommit(failed);
    if (done == Switch::Changed) {
      return FailCommit({kErrorVolumeChanged,
                         "the volume was changed by another program: the folder entry of \"" + tree_.At(changed).name +
                             "\" changed while its clusters were copied",
                         true});
    }
    if (const Checked written = WriteFatChanges(); written != Checked::Done)
      return FailCommit(written == Checked::Changed ? changedSwitch : failed);
    if (!device_.Barrier()) return FailCommit(failed);
  }
  // 4. The frees: written now at the end of a pass, or else with the next batch's chains.
  for (const PendingMove& move : batch)
    for (std::uint32_t c : move.range) table_.Set(c, 0);
  if (final) {
    const MoveOutcome changedFree{kErrorVolumeChanged,
                                  "the volume was changed by another program: the FAT entries of the clusters a batch "
                                  "of moves left no longer hold what was read, so they were not freed (the moves are "
                                  "made; fsck.fat -a reclaims the clusters)",
                                  true};
    if (const Checked written = WriteFatChanges(); written != Checked::Done)
      return FailCommit(written == Checked::Changed ? changedFree : failed);
    if (!device_.Barrier()) return FailCommit(failed);
  } else {
    for (const PendingMove& move : batch) heldFrees_.insert(heldFrees_.end(), move.range.begin(), move.range.end());
  }
  for (const PendingMove& move : batch) MarkPending(move, false);
  pendingCount_ = 0;
  pendingBytes_ = 0;
  commitEnds_.push_back(device_.SectorWrites());
  // Made again in step order, the FAT must be what the moves made it in memory.
  if (table_.FreeCount() != freeAfter) return FailCommit(failed);
  return {};
}

}  // namespace vornel::fat
