#include "platform/fatimage/ChainMover.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/volume/VolumeOps.h"
#include "platform/fatimage/FatLayout.h"

namespace vornel::fat {
namespace {
constexpr std::uint32_t kErrorFileCorrupt = 1392;
// How long after its check a move looks at the disk again before it changes the FAT. A check
// after every copy would add about an eighth to a pass of many small moves (about 2 us each); a
// copy this short leaves another program no more time than the steps after it do.
constexpr std::chrono::microseconds kRecheckAfter{500};
}  // namespace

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

bool ChainMover::WriteFatChanges() { return table_.WriteChanges(device_); }

ChainMover::Switch ChainMover::WriteFirstCluster(NodeId id, std::uint32_t cluster) {
  Node& node = tree_.At(id);
  // The entry lies within one sector (entries are 32-byte aligned), so this is one sector write.
  // The sector is read afresh: another program may have changed the other entries in it.
  const std::uint64_t sectorStart = node.entryOffset / geometry_.bytesPerSector * geometry_.bytesPerSector;
  sector_.resize(geometry_.bytesPerSector);
  if (!device_.Read(sectorStart, sector_.data(), sector_.size())) return Switch::Failed;
  std::uint8_t* entry = sector_.data() + (node.entryOffset - sectorStart);
  if (std::memcmp(entry, tree_.EntryBytes(id), kDirEntrySize) != 0) return Switch::Changed;
  Store16(entry + dirent::kClusterLow, static_cast<std::uint16_t>(cluster));
  if (geometry_.type == FatType::Fat32)
    Store16(entry + dirent::kClusterHigh, static_cast<std::uint16_t>(cluster >> 16));
  if (!device_.Write(sectorStart, sector_.data(), sector_.size())) return Switch::Failed;
  tree_.NoteEntryWritten(id, entry);
  node.firstCluster = cluster;
  return Switch::Done;
}

bool ChainMover::OnDiskAsRead(NodeId id, std::uint32_t before, std::uint32_t target, std::uint32_t n,
                              std::string* reason) {
  const Node& node = tree_.At(id);
  std::uint8_t entry[kDirEntrySize];
  if (!device_.Read(node.entryOffset, entry, sizeof entry) ||
      std::memcmp(entry, tree_.EntryBytes(id), kDirEntrySize) != 0) {
    *reason = "the volume was changed by another program: the folder entry of \"" + node.name +
              "\" no longer holds what was read";
    return false;
  }
  fatSectors_.clear();
  for (std::uint32_t c : range_) table_.AddSectorsOf(c, &fatSectors_);
  if (before != 0) table_.AddSectorsOf(before, &fatSectors_);
  for (std::uint32_t i = 0; i < n; ++i) table_.AddSectorsOf(target + i, &fatSectors_);
  if (!table_.SectorsMatchDisk(device_, &fatSectors_, &buffer_)) {
    *reason = "the volume was changed by another program: the FAT entries of \"" + node.name +
              "\"'s clusters or of the target clusters no longer hold what was read";
    return false;
  }
  return true;
}

// After a failed write, what is on disk is the truth: take the FAT and the directory entry from there.
MoveOutcome ChainMover::Resync(NodeId id) {
  table_.ForgetChanges();
  table_.Load(device_, geometry_);
  Node& node = tree_.At(id);
  std::uint8_t entry[kDirEntrySize];
  if (device_.Read(node.entryOffset, entry, sizeof entry)) {
    std::uint32_t first = Load16(entry + dirent::kClusterLow);
    if (geometry_.type == FatType::Fat32)
      first |= static_cast<std::uint32_t>(Load16(entry + dirent::kClusterHigh)) << 16;
    node.firstCluster = first;
  }
  return {kErrorWriteFault, "a write to the volume failed; the file was left on its old or its new clusters, intact",
          true};
}

MoveOutcome ChainMover::Move(NodeId id, std::uint64_t vcn, std::uint64_t lcn, std::uint64_t count,
                             const std::function<bool()>& beforeFirstWrite) {
  if (id == kNoNode) return {kErrorInvalidHandle, "the file is not open", false};
  Node& node = tree_.At(id);
  if (node.IsDirectory()) return {kErrorAccessDenied, "folders are not moved", false};
  if (node.damaged)
    return {kErrorFileCorrupt, "\"" + node.name + "\" is damaged (its chain or name is unusable)", false};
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

  // Checked before the first write, and again after the copy when that took long enough for
  // another program to act meanwhile (a large range, or a barrier); until the FAT is written the
  // copy sits in free clusters, so that second check still refuses cleanly. The writes after it
  // follow one another with only barriers between; the entry switch reads its sector anyway.
  const std::uint32_t before = v > 0 ? chain[v - 1] : 0;
  MoveOutcome changed{kErrorVolumeChanged, {}, false};
  if (!OnDiskAsRead(id, before, target, n, &changed.reason)) return changed;
  const auto checked = std::chrono::steady_clock::now();
  if (!beforeFirstWrite()) return Resync(id);
  // 1. Copy the data.
  if (!CopyData(range, target) || !device_.Barrier()) return Resync(id);
  if (std::chrono::steady_clock::now() - checked > kRecheckAfter &&
      !OnDiskAsRead(id, before, target, n, &changed.reason))
    return changed;
  // 2. Link the new clusters; the last one continues where the range continued.
  const std::uint32_t after = v + n < chain.size() ? chain[v + n] : table_.Get(chain.back());
  for (std::uint32_t i = 0; i + 1 < n; ++i) table_.Set(target + i, target + i + 1);
  table_.Set(target + n - 1, after);
  if (!WriteFatChanges() || !device_.Barrier()) return Resync(id);
  // 3. Switch the one entry that points into the range.
  changed.partial = true;
  if (v == 0) {
    const Switch done = WriteFirstCluster(id, target);
    if (done == Switch::Failed) return Resync(id);
    if (done == Switch::Changed) {
      changed.reason = "the volume was changed by another program: the folder entry of \"" + node.name +
                       "\" changed while its clusters were copied";
      return changed;
    }
  } else {
    table_.Set(chain[v - 1], target);
    if (!WriteFatChanges()) return Resync(id);
  }
  if (!device_.Barrier()) return Resync(id);
  // 4. Free the old clusters.
  for (std::uint32_t c : range) table_.Set(c, 0);
  if (!WriteFatChanges() || !device_.Barrier()) return Resync(id);
  return {};
}

}  // namespace vornel::fat
