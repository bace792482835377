// Every folder and file of an exFAT volume, with its FAT, allocation bitmap and up-case table,
// read once at mount and kept in memory.
//
// Reading the whole tree lets every file's clusters be checked against every other's and against
// the bitmap: an entry set whose checksum does not match, a chain that leaves the heap, ends early
// or meets a cluster the bitmap marks free, and two files sharing a cluster are found here; the
// file is then marked damaged, reported unreadable and never moved, and the volume is analysed
// only. A folder whose clusters are already owned (a loop in the tree) is not entered.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/CaseTable.h"
#include "platform/device/BlockDevice.h"
#include "platform/exfat/ExfatGeometry.h"

namespace vornel::exfat {

using NodeId = std::int32_t;
inline constexpr NodeId kNoNode = -1;
inline constexpr NodeId kRootNode = 0;

struct Node {
  std::string name;  // as listed
  std::uint16_t attributes = 0;
  std::uint64_t dataLength = 0;  // bytes allocated to the file's clusters
  std::uint64_t validLength = 0;
  std::uint32_t firstCluster = 0;  // 0: no clusters
  bool noFatChain = false;         // the clusters are contiguous and the FAT is not consulted
  NodeId parent = kNoNode;
  std::vector<NodeId> children;  // in listing order
  std::uint64_t setOffset = 0;   // byte offset of the file entry in the image (not for the root)
  std::uint32_t setEntries = 0;  // entries of the set, the file entry included
  std::size_t cachedSet = 0;     // where the set lies in the tree's copy of the folders' bytes
  bool setSplit = false;         // the file entry and its stream extension lie in different sectors
  bool damaged = false;          // entry set or clusters unusable: reported unreadable, never moved

  bool IsDirectory() const { return attributes & 0x10; }
};

class ExfatTree {
 public:
  // The tree as platform/backend/TreeListing.h lists it.
  using Id = NodeId;
  static constexpr NodeId kRoot = kRootNode;
  static constexpr NodeId kNone = kNoNode;

  // Reads the FAT, the root folder, the bitmap and up-case table it names, and every folder.
  // False with *why when the volume cannot be read at all (no bitmap or up-case table, a root
  // that cannot be followed); damage confined to files is recorded instead.
  bool Load(const device::BlockDevice& device, const Geometry& geometry, std::string* why);

  // True when the FAT, the bitmap and every folder byte the tree was built from are on disk as
  // read (or as this volume last wrote them).
  bool MatchesDisk(const device::BlockDevice& device, std::vector<std::uint8_t>* scratch) const;

  const Node& At(NodeId id) const { return nodes_[static_cast<std::size_t>(id)]; }
  std::size_t Size() const { return nodes_.size(); }
  const std::string& Label() const { return label_; }

  NodeId Find(const std::vector<std::string>& components, bool* parentFound = nullptr) const;
  NodeId FindChild(NodeId dir, std::string_view name) const;
  // The volume's own up-case table.
  const CaseTable& Case() const { return *case_; }

  // The FAT entry of a cluster, and the bitmap's bit for it, as read or last written.
  std::uint32_t FatEntry(std::uint32_t cluster) const { return fat_[cluster]; }
  bool InUse(std::uint32_t cluster) const {
    const std::uint32_t i = cluster - 2;
    return (bitmap_[i / 8] >> (i % 8)) & 1;
  }
  std::uint64_t FreeCount() const { return freeCount_; }
  // Where the bitmap lies: its first cluster (contiguous) and its bytes on disk.
  std::uint64_t BitmapOffset() const { return bitmapOffset_; }
  // The bitmap's bytes as the copy holds them; bits past the last cluster are clear.
  const std::vector<std::uint8_t>& BitmapBytes() const { return bitmap_; }
  // The node's clusters in file order; false when the file is damaged.
  bool Clusters(NodeId id, std::vector<std::uint32_t>* clusters) const;

  // Records what this volume wrote, so that MatchesDisk and later moves see it.
  void NoteFatEntry(std::uint32_t cluster, std::uint32_t value) { fat_[cluster] = value; }
  void NoteInUse(std::uint32_t cluster, bool used);
  // Gives the node's stream extension a new first cluster and NoFatChain flag, and its set the
  // checksum that goes with them, in the copy of the folders.
  void UpdateSet(NodeId id, std::uint32_t firstCluster, bool noFatChain);
  // The copy's bytes of the image at [offset, offset + bytes), which must lie in one folder
  // cluster; null when the copy does not hold them.
  const std::uint8_t* FolderBytes(std::uint64_t offset, std::size_t bytes) const;

  std::size_t DamagedCount() const { return damagedCount_; }
  const std::string& FirstDamage() const { return firstDamage_; }

 private:
  struct Region {
    std::uint64_t offset = 0;  // in the image
    std::uint64_t bytes = 0;
    std::size_t cached = 0;  // in folderBytes_
  };
  bool ReadFolder(const device::BlockDevice& device, NodeId dir, const std::vector<std::uint32_t>& clusters);
  void AddSets(NodeId dir, std::size_t firstRegion, std::size_t regionCount, std::size_t cachedAt, std::size_t bytes,
               std::vector<NodeId>* folders);
  bool Own(NodeId id, const std::vector<std::uint32_t>& clusters);
  bool FollowClusters(std::uint32_t first, std::uint64_t bytes, bool noFatChain,
                      std::vector<std::uint32_t>* clusters) const;
  bool ReadUpcase(const device::BlockDevice& device, std::uint32_t first, std::uint64_t bytes, std::uint32_t sum,
                  std::string* why);
  void MarkDamaged(NodeId id, const std::string& what);
  void NoteDamage(const std::string& what);
  std::string PathOf(NodeId id) const;

  Geometry geometry_;
  std::vector<std::uint32_t> fat_;    // by cluster number, 0 and 1 included
  std::vector<std::uint8_t> bitmap_;  // as on disk
  std::uint64_t bitmapOffset_ = 0;
  std::uint64_t freeCount_ = 0;
  std::shared_ptr<const CaseTable> case_;
  std::vector<Node> nodes_;
  std::vector<std::unordered_map<std::string, NodeId>> index_;  // per folder: folded name -> child
  std::vector<NodeId> owner_;                                   // per heap cluster; kNoNode when free
  std::string label_;
  std::size_t damagedCount_ = 0;
  std::string firstDamage_;
  std::vector<Region> regions_;               // every folder cluster read, in reading order
  std::vector<std::size_t> regionsByOffset_;  // indices into regions_, by offset
  std::vector<std::uint8_t> folderBytes_;
};

}  // namespace vornel::exfat
