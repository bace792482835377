#include "platform/fatimage/ChainMover.h"

#include <algorithm>

#include "engine/volume/VolumeOps.h"
#include "platform/fatimage/FatLayout.h"

namespace vornel::fat {
namespace {
constexpr std::uint32_t kErrorFileCorrupt = 1392;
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

bool ChainMover::WriteFirstCluster(Node& node, std::uint32_t cluster) {
  // The entry lies within one sector (entries are 32-byte aligned), so this is one sector write.
  const std::uint64_t sectorStart = node.entryOffset / geometry_.bytesPerSector * geometry_.bytesPerSector;
  std::vector<std::uint8_t>& sector = directorySectors_[sectorStart];
  if (sector.empty()) {
    sector.resize(geometry_.bytesPerSector);
    if (!device_.Read(sectorStart, sector.data(), sector.size())) {
      directorySectors_.erase(sectorStart);
      return false;
    }
  }
  std::uint8_t* entry = sector.data() + (node.entryOffset - sectorStart);
  Store16(entry + dirent::kClusterLow, static_cast<std::uint16_t>(cluster));
  if (geometry_.type == FatType::Fat32) Store16(entry + dirent::kClusterHigh, static_cast<std::uint16_t>(cluster >> 16));
  if (!device_.Write(sectorStart, sector.data(), sector.size())) return false;
  node.firstCluster = cluster;
  return true;
}

// After a failed write, what is on disk is the truth: take the FAT and the directory entry from there.
std::uint32_t ChainMover::Resync(NodeId id) {
  table_.ForgetChanges();
  table_.Load(device_, geometry_);
  directorySectors_.clear();
  Node& node = tree_.At(id);
  std::uint8_t entry[kDirEntrySize];
  if (device_.Read(node.entryOffset, entry, sizeof entry)) {
    std::uint32_t first = Load16(entry + dirent::kClusterLow);
    if (geometry_.type == FatType::Fat32) first |= static_cast<std::uint32_t>(Load16(entry + dirent::kClusterHigh)) << 16;
    node.firstCluster = first;
  }
  return kErrorWriteFault;
}

std::uint32_t ChainMover::Move(NodeId id, std::uint64_t vcn, std::uint64_t lcn, std::uint64_t count,
                               const std::function<bool()>& beforeFirstWrite) {
  if (id == kNoNode) return kErrorInvalidHandle;
  Node& node = tree_.At(id);
  if (node.IsDirectory()) return kErrorAccessDenied;  // folders are never moved
  if (node.damaged) return kErrorFileCorrupt;
  std::vector<std::uint32_t>& chain = chain_;
  if (!ReadChain(table_, node.firstCluster, &chain)) return kErrorFileCorrupt;
  if (count == 0 || vcn >= chain.size() || count > chain.size() - vcn) return kErrorInvalidParameter;
  if (lcn >= geometry_.clusterCount || count > geometry_.clusterCount - lcn) return kErrorInvalidParameter;
  const auto target = static_cast<std::uint32_t>(lcn + 2);
  const auto n = static_cast<std::uint32_t>(count);
  const auto v = static_cast<std::size_t>(vcn);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (table_.Get(target + i) != 0) return kErrorAccessDenied;  // a target cluster is not free
  }
  std::vector<std::uint32_t>& range = range_;
  range.assign(chain.begin() + static_cast<std::ptrdiff_t>(v), chain.begin() + static_cast<std::ptrdiff_t>(v + n));
  // On FAT12 an entry can lie across two sectors; a stop between its two writes would leave half
  // an entry. Such moves are refused rather than risk it.
  auto straddles = [&](std::uint32_t c) { return table_.Straddles(c); };
  bool torn = std::any_of(range.begin(), range.end(), straddles) || (v > 0 && straddles(chain[v - 1]));
  for (std::uint32_t i = 0; i < n && !torn; ++i) torn = straddles(target + i);
  if (torn) return kErrorAccessDenied;

  if (!beforeFirstWrite()) return Resync(id);
  // 1. Copy the data.
  if (!CopyData(range, target) || !device_.Barrier()) return Resync(id);
  // 2. Link the new clusters; the last one continues where the range continued.
  const std::uint32_t after = v + n < chain.size() ? chain[v + n] : table_.Get(chain.back());
  for (std::uint32_t i = 0; i + 1 < n; ++i) table_.Set(target + i, target + i + 1);
  table_.Set(target + n - 1, after);
  if (!WriteFatChanges() || !device_.Barrier()) return Resync(id);
  // 3. Switch the one entry that points into the range.
  if (v == 0) {
    if (!WriteFirstCluster(node, target)) return Resync(id);
  } else {
    table_.Set(chain[v - 1], target);
    if (!WriteFatChanges()) return Resync(id);
  }
  if (!device_.Barrier()) return Resync(id);
  // 4. Free the old clusters.
  for (std::uint32_t c : range) table_.Set(c, 0);
  if (!WriteFatChanges() || !device_.Barrier()) return Resync(id);
  return 0;
}

}  // namespace vornel::fat
