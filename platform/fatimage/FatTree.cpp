/*
 * Reads a FAT volume's folder tree into a flat node list and checks it against the allocation
 * table, marking nodes damaged instead of failing. Load takes folders from a work list. ReadChain
 * gives each folder's clusters, ReadDirectoryBytes reads them, and AddChildren turns the entries
 * into nodes, whose chains the claim step walks to find shared, broken or short chains. Every byte
 * range read goes into regions_, with its bytes in folderBytes_ in the same order, so MatchesDisk
 * can tell whether the folders on disk have changed. BuildIndex maps each folder's folded long and
 * short names to its children for Find and FindChild.
 */
#include "platform/fatimage/FatTree.h"

#include <cstring>

#include "platform/VolumeNames.h"
#include "platform/fatimage/FatDirectory.h"
#include "platform/fatimage/FatLayout.h"
#include "platform/fatimage/FatNames.h"

namespace vornel::fat {

bool ReadChain(const FatTable& table, std::uint32_t first, std::vector<std::uint32_t>* clusters) {
  clusters->clear();
  // A first cluster of 0 is an empty chain, as an empty file has.
  if (first == 0) return true;
  if (table.Classify(first) != FatTable::Kind::Next) return false;  // cluster number outside the volume
  std::uint32_t cluster = first;
  // A chain can hold each cluster once; a longer walk is a loop.
  for (std::uint32_t steps = 0; steps <= table.ClusterCount(); ++steps) {
    clusters->push_back(cluster);
    const std::uint32_t value = table.Get(cluster);
    switch (table.Classify(value)) {
      case FatTable::Kind::End:
        return true;
      case FatTable::Kind::Next:
        cluster = value;
        break;
      default:
        return false;  // free, bad or impossible value inside a chain
    }
  }
  return false;
}

namespace {

// What is wrong with a chain ReadChain refused; `walked` is what it read before it stopped.
std::string ChainFault(const FatTable& table, std::uint32_t first, const std::vector<std::uint32_t>& walked) {
  // ReadChain leaves the list empty only when first is not a Next value.
  if (walked.empty()) return "its first cluster (" + std::to_string(first) + ") lies outside the volume";
  const std::uint32_t last = walked.back();
  if (walked.size() > table.ClusterCount()) return "its cluster chain loops";
  // The value after the last cluster read tells why the walk stopped.
  switch (table.Classify(table.Get(last))) {
    case FatTable::Kind::Free:
      return "its cluster chain meets a free cluster (" + std::to_string(last) + ")";
    case FatTable::Kind::Bad:
      return "its cluster chain meets a bad cluster (" + std::to_string(last) + ")";
    default:
      return "its cluster chain leads outside the volume after cluster " + std::to_string(last);
  }
}

}  // namespace

void FatTree::MarkDamaged(NodeId id, const std::string& what) {
  Node& node = nodes_[static_cast<std::size_t>(id)];
  // Each node is counted once, and only the volume's first damage keeps a message with its path.
  if (node.damaged) return;
  node.damaged = true;
  if (damagedCount_++ == 0) firstDamage_ = PathOf(id) + ": " + what;
}

std::string FatTree::PathOf(NodeId id) const {
  if (id == kRootNode) return "\\";
  std::string path;
  // Names are prepended while walking up through the parents.
  for (NodeId at = id; at != kRootNode && at != kNoNode; at = At(at).parent) path = "\\" + At(at).name + path;
  return path;
}

bool FatTree::ReadDirectoryBytes(device::BlockDevice& device, NodeId dir, std::vector<std::uint8_t>* bytes,
                                 std::vector<std::uint32_t>* clusters) {
  // FAT12 and FAT16 roots sit in a fixed area of rootEntryCount entries outside the cluster space.
  // clusters is emptied because no cluster offsets apply to them.
  if (dir == kRootNode && geometry_.type != FatType::Fat32) {
    clusters->clear();
    bytes->resize(static_cast<std::size_t>(geometry_.rootEntryCount) * kDirEntrySize);
    regions_.push_back({geometry_.rootDirSector * geometry_.bytesPerSector, bytes->size()});
    return device.Read(regions_.back().offset, bytes->data(), bytes->size());
  }
  // Regions are appended in the order their bytes fill the buffer, which MatchesDisk relies on.
  bytes->resize(clusters->size() * geometry_.clusterBytes);
  // Consecutive clusters are read in one call.
  for (std::size_t i = 0; i < clusters->size();) {
    std::size_t j = i + 1;
    while (j < clusters->size() && (*clusters)[j] == (*clusters)[j - 1] + 1) ++j;
    regions_.push_back({geometry_.ClusterOffset((*clusters)[i]), (j - i) * geometry_.clusterBytes});
    if (!device.Read(regions_.back().offset, bytes->data() + i * geometry_.clusterBytes, regions_.back().bytes))
      return false;
    i = j;
  }
  return true;
}

void FatTree::AddChildren(NodeId dir, const std::vector<std::uint8_t>& bytes,
                          const std::vector<std::uint32_t>& clusters, std::size_t cachedAt) {
  const bool fixedRoot = dir == kRootNode && geometry_.type != FatType::Fat32;
  const std::uint64_t perCluster = geometry_.clusterBytes / kDirEntrySize;
  for (DirectoryEntry& entry : ParseDirectory(bytes.data(), bytes.size(), geometry_.type == FatType::Fat32)) {
    if (entry.dotEntry) continue;
    if (entry.volumeLabel) {
      // Only the first label entry in the root counts.
      if (dir == kRootNode && !hasLabelEntry_) {
        hasLabelEntry_ = true;
        label_ = entry.name;
      }
      continue;
    }
    // An entry with a damaged long name is kept under its short name and marked damaged below.
    if (entry.badName) entry.name = entry.shortName;
    // A name that cannot stand in a path cannot be reached; its clusters stay marked used.
    if (!IsUsableName(entry.name)) continue;
    Node node;
    node.key = CaseFoldKey(entry.name, *case_);
    node.shortKey = CaseFoldKey(entry.shortName, *case_);
    node.name = std::move(entry.name);
    node.attributes = entry.attributes;
    node.size = entry.size;
    node.firstCluster = entry.firstCluster;
    node.parent = dir;
    // With 4096-byte clusters of 128 entries each, entry 130 lies in clusters[1] at 2 × 32 bytes.
    node.entryOffset = fixedRoot ? geometry_.rootDirSector * geometry_.bytesPerSector + entry.entryIndex * kDirEntrySize
                                 : geometry_.ClusterOffset(clusters[entry.entryIndex / perCluster]) +
                                       (entry.entryIndex % perCluster) * kDirEntrySize;
    // cachedEntry is the entry's position in folderBytes_, which NoteEntryWritten overwrites.
    node.cachedEntry = cachedAt + entry.entryIndex * kDirEntrySize;
    const NodeId id = static_cast<NodeId>(nodes_.size());
    nodes_.push_back(std::move(node));
    nodes_[static_cast<std::size_t>(dir)].children.push_back(id);
    if (entry.badName) MarkDamaged(id, "its long name is damaged");
  }
}

bool FatTree::Load(device::BlockDevice& device, const Geometry& geometry, const FatTable& table, std::string* why) {
  geometry_ = geometry;
  table_ = &table;
  nodes_.clear();
  regions_.clear();
  folderBytes_.clear();
  // Indexed directly by cluster number, so slots 0 and 1 exist as well.
  owner_.assign(static_cast<std::size_t>(geometry.clusterCount) + 2, kNoNode);
  label_ = geometry.label;
  hasLabelEntry_ = false;
  damagedCount_ = 0;
  firstDamage_.clear();
  freeInChains_.clear();

  Node root;
  root.attributes = kAttrDirectory;
  root.firstCluster = geometry.type == FatType::Fat32 ? geometry.rootCluster : 0;
  nodes_.push_back(root);

  // Claims a node's chain; a cluster claimed twice marks both owners damaged. A broken chain
  // claims what it reaches before it breaks, so a healthy file sharing those clusters is found too.
  std::vector<std::uint32_t> chain;
  auto claim = [&](NodeId id) {
    const std::uint32_t first = nodes_[static_cast<std::size_t>(id)].firstCluster;
    if (!ReadChain(table, first, &chain)) {
      MarkDamaged(id, ChainFault(table, first, chain));
      // A chain that stops on a free cluster records that cluster.
      if (!chain.empty() && table.Get(chain.back()) == 0) freeInChains_.push_back(chain.back());
    }
    for (std::uint32_t c : chain) {
      NodeId& holder = owner_[c];
      if (holder == id) break;  // a loop: the rest repeats
      if (holder != kNoNode) {
        // Both holders are marked, each one naming the other's path.
        MarkDamaged(holder, "it shares clusters with " + PathOf(id));
        MarkDamaged(id, "it shares clusters with " + PathOf(holder));
      } else {
        holder = id;
      }
    }
    const Node& again = nodes_[static_cast<std::size_t>(id)];
    if (!again.IsDirectory()) {
      const std::uint64_t capacity = static_cast<std::uint64_t>(chain.size()) * geometry_.clusterBytes;
      // Two 4096-byte clusters hold 8192 bytes, so a file of 9000 bytes is damaged.
      if (capacity < again.size) MarkDamaged(id, "its cluster chain ends before its size");
    } else if (id != kRootNode && again.firstCluster == 0) {
      MarkDamaged(id, "a folder without clusters");  // only the root may lack clusters
    }
  };

  // Folders are read one at a time from a work list, never by recursion, so a deep tree cannot
  // exhaust the stack.
  std::vector<NodeId> pending{kRootNode};
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint32_t> clusters;
  while (!pending.empty()) {
    const NodeId dir = pending.back();
    pending.pop_back();
    // The root's chain is claimed when the root is popped, and every other node's chain in its
    // parent's pass.
    if (dir == kRootNode) claim(dir);
    // A damaged root ends the load, while a damaged subfolder is simply not entered.
    if (nodes_[static_cast<std::size_t>(dir)].damaged) {
      if (dir == kRootNode) {
        if (why) *why = "the root folder's cluster chain is damaged";
        Clear();
        return false;
      }
      continue;
    }
    // If the folder fails, regions_ is cut back to this count, which keeps it in step with
    // folderBytes_, since that grows only on success.
    const std::size_t regionCount = regions_.size();
    if (!ReadChain(table, nodes_[static_cast<std::size_t>(dir)].firstCluster, &clusters) ||
        !ReadDirectoryBytes(device, dir, &bytes, &clusters)) {
      if (dir == kRootNode) {
        if (why) *why = "the root folder cannot be read";
        Clear();
        return false;
      }
      regions_.resize(regionCount);
      MarkDamaged(dir, "the folder cannot be read");
      continue;
    }
    const std::size_t cachedAt = folderBytes_.size();
    folderBytes_.insert(folderBytes_.end(), bytes.begin(), bytes.end());
    const std::size_t firstChild = nodes_.size();
    AddChildren(dir, bytes, clusters, cachedAt);
    for (std::size_t id = firstChild; id < nodes_.size(); ++id) claim(static_cast<NodeId>(id));
    // Children are entered after all of this folder's chains were claimed, so a folder whose chain
    // leads back into an ancestor is already marked damaged and is not entered.
    for (std::size_t id = nodes_.size(); id-- > firstChild;) {
      if (nodes_[id].IsDirectory() && !nodes_[id].damaged) pending.push_back(static_cast<NodeId>(id));
    }
  }
  BuildIndex();
  return true;
}

void FatTree::Clear() {
  nodes_.resize(1);  // the root alone, so that nothing looks up nodes of a half-read tree
  nodes_[0].children.clear();
  regions_.clear();
  folderBytes_.clear();
  // The index is rebuilt so that it holds only the empty root.
  BuildIndex();
}

bool FatTree::MatchesDisk(const device::BlockDevice& device, std::vector<std::uint8_t>* scratch) const {
  std::size_t at = 0;
  for (const Region& region : regions_) {
    scratch->resize(region.bytes);
    if (!device.Read(region.offset, scratch->data(), region.bytes) ||
        std::memcmp(scratch->data(), &folderBytes_[at], region.bytes) != 0)
      return false;
    at += region.bytes;
  }
  return true;
}

void FatTree::NoteEntryWritten(NodeId id, const std::uint8_t* entry) {
  // A later MatchesDisk then expects the bytes just written rather than those first read.
  std::memcpy(&folderBytes_[At(id).cachedEntry], entry, kDirEntrySize);
}

void FatTree::BuildIndex() {
  // Every node gets a map, and file nodes keep theirs empty.
  index_.assign(nodes_.size(), {});
  for (std::size_t dir = 0; dir < nodes_.size(); ++dir) {
    auto& names = index_[dir];
    for (NodeId child : nodes_[dir].children) names.emplace(At(child).key, child);
    // Long keys of all children go in before any short key.
    for (NodeId child : nodes_[dir].children) names.emplace(At(child).shortKey, child);
  }
}

NodeId FatTree::Find(const std::vector<std::string>& components, bool* parentFound) const {
  NodeId current = kRootNode;
  for (std::size_t i = 0; i < components.size(); ++i) {
    // parentFound ends true when every component but the last exists, as for {"a", "b"} with "a"
    // present and "b" absent. It ends false when an earlier component is missing.
    if (parentFound) *parentFound = i + 1 == components.size();
    current = FindChild(current, components[i]);
    if (current == kNoNode) return kNoNode;
  }
  if (parentFound) *parentFound = true;
  return current;
}

NodeId FatTree::FindChild(NodeId dir, std::string_view name) const {
  // A path that runs through a file finds nothing.
  if (!At(dir).IsDirectory()) return kNoNode;
  const auto& names = index_[static_cast<std::size_t>(dir)];
  // The name is folded as keys are, so it can match a long or short name in any case.
  const auto found = names.find(CaseFoldKey(name, *case_));
  return found == names.end() ? kNoNode : found->second;
}

}  // namespace vornel::fat
