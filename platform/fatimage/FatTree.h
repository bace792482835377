// Every folder and file of a FAT volume, read once at mount and kept in memory.
//
// Reading the whole tree at mount lets every chain be checked against every other: a chain that
// loops, runs off the volume, ends early or shares clusters with another is found here, and the
// file (or folder) it belongs to is marked damaged, so it is reported unreadable and never moved.
// A folder that leads back into clusters already seen (a loop in the tree) is not entered.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/CaseTable.h"
#include "platform/device/BlockDevice.h"
#include "platform/fatimage/FatGeometry.h"
#include "platform/fatimage/FatTable.h"

namespace vornel::fat {

using NodeId = std::int32_t;
inline constexpr NodeId kNoNode = -1;
inline constexpr NodeId kRootNode = 0;

struct Node {
  std::string name;             // as listed
  std::u32string key;           // name, upper-cased for lookups (FatTree::Case)
  std::u32string shortKey;      // 8.3 name, upper-cased the same way
  std::uint8_t attributes = 0;  // FAT attribute bits
  std::uint32_t size = 0;
  std::uint32_t firstCluster = 0;  // 0: no clusters (an empty file, or the FAT12/16 root)
  NodeId parent = kNoNode;
  std::vector<NodeId> children;   // in listing order
  std::uint64_t entryOffset = 0;  // byte offset of its 8.3 entry in the image (not for the root)
  std::size_t cachedEntry = 0;    // where that entry lies in the tree's copy of the folders' bytes
  bool damaged = false;           // chain or name unusable: reported unreadable, never moved

  bool IsDirectory() const { return attributes & 0x10; }
};

class FatTree {
 public:
  // The tree as platform/backend/TreeListing.h lists it.
  using Id = NodeId;
  static constexpr NodeId kRoot = kRootNode;
  static constexpr NodeId kNone = kNoNode;

  // Reads every folder. Fails only when the root itself cannot be read (*why says why); the tree
  // then holds the root alone.
  bool Load(device::BlockDevice& device, const Geometry& geometry, const FatTable& table, std::string* why);

  // Leaves the root alone, without entries (the volume is no longer readable).
  void Clear();

  // True when every folder byte the tree was built from is on disk as it was read (as this volume
  // last wrote it): then nothing the tree holds can have changed.
  bool MatchesDisk(const device::BlockDevice& device, std::vector<std::uint8_t>* scratch) const;
  // A node's 8.3 entry as read (or as this volume last wrote it).
  const std::uint8_t* EntryBytes(NodeId id) const { return &folderBytes_[At(id).cachedEntry]; }
  // Records that the node's 8.3 entry now holds `entry` on disk.
  void NoteEntryWritten(NodeId id, const std::uint8_t* entry);

  const Node& At(NodeId id) const { return nodes_[static_cast<std::size_t>(id)]; }
  Node& At(NodeId id) { return nodes_[static_cast<std::size_t>(id)]; }
  std::size_t Size() const { return nodes_.size(); }
  std::string Label() const { return label_; }
  bool HasLabelEntry() const { return hasLabelEntry_; }

  // Follows path components from the root, ignoring case; long and 8.3 names both match.
  // Returns kNoNode when a component is missing; *parentFound tells whether all but the last exist.
  NodeId Find(const std::vector<std::string>& components, bool* parentFound = nullptr) const;
  // The child of folder `dir` named `name` (ignoring case, long or 8.3), or kNoNode.
  NodeId FindChild(NodeId dir, std::string_view name) const;
  // How names are upper-cased: as Windows does on a FAT volume, with its default table.
  const CaseTable& Case() const { return *case_; }

  // Damage found while reading: how many entries are damaged, and what is wrong with the first
  // ("\dir\file.bin: its cluster chain meets a free cluster (812)"); empty when none is.
  std::size_t DamagedCount() const { return damagedCount_; }
  const std::string& FirstDamage() const { return firstDamage_; }
  // Clusters a chain reaches although the FAT marks them free (a damaged chain's end): a check
  // of the volume may still give them to that chain, so they are never offered as free.
  const std::vector<std::uint32_t>& FreeClustersInChains() const { return freeInChains_; }

 private:
  bool ReadDirectoryBytes(device::BlockDevice& device, NodeId dir, std::vector<std::uint8_t>* bytes,
                          std::vector<std::uint32_t>* clusters);
  void AddChildren(NodeId dir, const std::vector<std::uint8_t>& bytes, const std::vector<std::uint32_t>& clusters,
                   std::size_t cachedAt);

  Geometry geometry_;
  const FatTable* table_ = nullptr;
  std::shared_ptr<const CaseTable> case_ = DefaultCaseTable();
  std::vector<Node> nodes_;
  void BuildIndex();
  void MarkDamaged(NodeId id, const std::string& what);
  std::string PathOf(NodeId id) const;

  std::vector<NodeId> owner_;  // per FAT cluster: the node whose chain holds it
  // Per folder: upper-cased name -> child. Long names first; an 8.3 name only where no long name
  // is the same, as lookups try long names before short ones.
  std::vector<std::unordered_map<std::u32string, NodeId>> index_;
  std::string label_;
  bool hasLabelEntry_ = false;
  std::size_t damagedCount_ = 0;
  std::string firstDamage_;
  std::vector<std::uint32_t> freeInChains_;
  // Every folder's bytes as read, one after another, and where on disk each piece came from: the
  // proof that nothing changed at the next volume open, and the entries a move checks.
  struct Region {
    std::uint64_t offset = 0;
    std::uint64_t bytes = 0;
  };
  std::vector<Region> regions_;
  std::vector<std::uint8_t> folderBytes_;
};

// The chain of a node's clusters, as FAT cluster numbers, checked: false when it loops, leaves the
// volume, meets a free or bad cluster, or is longer than the volume.
bool ReadChain(const FatTable& table, std::uint32_t first, std::vector<std::uint32_t>* clusters);

}  // namespace vornel::fat
