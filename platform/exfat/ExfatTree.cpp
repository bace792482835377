/*
 * Builds the in-memory picture of an exFAT volume and keeps it in step with later writes. Load
 * fills fat_ from the FAT, follows the root chain, and reads the root folder into folderBytes_ as
 * one region per cluster. It then takes the bitmap and up-case table from the root's entries and
 * reads every other folder breadth first, with AddSets turning each folder's entry sets into
 * nodes. Own records one owner per heap cluster, so shared or bitmap-free clusters mark files
 * damaged. NoteFatEntry, NoteInUse and UpdateSet change the copy so that MatchesDisk compares the
 * disk against what this volume wrote, and FolderBytes finds a sector of the copy through
 * regionsByOffset_, which is sorted only at the end of Load.
 */
#include "platform/exfat/ExfatTree.h"

#include <algorithm>
#include <cstring>

#include "engine/volume/VolumeOps.h"
#include "platform/VolumeNames.h"
#include "platform/VolumePath.h"
#include "platform/exfat/ExfatLayout.h"

namespace vornel::exfat {
namespace {
// Distinct from kNoNode and from every node index, so Own can tell metadata apart and never marks
// it damaged (it marks only owners and ids that are zero or more).
constexpr NodeId kMetadata = -2;  // owner of the bitmap's and up-case table's clusters
// ReadUpcase refuses a table longer than this many bytes before allocating its read buffer.
constexpr std::uint64_t kMaxUpcaseBytes = 65536 * 2 * 2;

// Rounds up without adding to bytes first, so it cannot overflow: 5000 bytes with 4096-byte
// clusters gives 1 + 1 = 2, and 0 bytes gives 0.
std::uint64_t ClustersFor(std::uint64_t bytes, std::uint32_t clusterBytes) {
  return bytes / clusterBytes + (bytes % clusterBytes != 0);
}
}  // namespace

bool ExfatTree::Load(const device::BlockDevice& device, const Geometry& geometry, std::string* why) {
  geometry_ = geometry;
  // Every field is reset, so a second Load (reading the volume again) starts from nothing; node 0
  // is the root folder.
  nodes_.assign(1, Node{});
  nodes_[0].attributes = vornel::kAttrDirectory;
  index_.assign(1, {});
  owner_.assign(geometry.clusterCount, kNoNode);
  regions_.clear();
  regionsByOffset_.clear();
  folderBytes_.clear();
  label_.clear();
  damagedCount_ = 0;
  firstDamage_.clear();
  case_ = DefaultCaseTable();
  bitmap_.clear();
  // A refused tree keeps only the root, with no children and an empty index, so lookups on it find
  // nothing.
  auto refuse = [&](std::string reason) {
    if (why) *why = std::move(reason);
    nodes_.assign(1, nodes_[0]);
    nodes_[0].children.clear();
    index_.assign(1, {});
    return false;
  };

  // Two extra entries because cluster numbering starts at 2; fat_ is indexed by cluster number
  // directly.
  fat_.assign(geometry.clusterCount + 2, 0);
  std::vector<std::uint8_t> raw(geometry.fatBytes);
  if (!device.Read(geometry.fatOffset, raw.data(), raw.size())) return refuse("the FAT cannot be read");
  for (std::size_t i = 0; i < fat_.size(); ++i) fat_[i] = Load32(raw.data() + 4 * i);

  // The root is always a chain; its length is where the chain ends.
  std::vector<std::uint32_t> rootClusters;
  // Capped at clusterCount clusters, so a chain that loops back on itself is refused instead of
  // followed forever.
  for (std::uint32_t c = geometry.rootCluster; c != kEndOfChain; c = fat_[c]) {
    if (!geometry.IsCluster(c) || rootClusters.size() >= geometry.clusterCount)
      return refuse("the root folder's cluster chain is broken");
    rootClusters.push_back(c);
  }
  if (!ReadFolder(device, kRootNode, rootClusters)) return refuse("the root folder cannot be read");

  // The bitmap and up-case table are named by entries of the root; the root's sets are read
  // before them only as far as finding those entries, so they are looked for in its bytes here.
  std::uint32_t bitmapFirst = 0, upcaseFirst = 0, upcaseSum = 0;
  std::uint64_t bitmapBytes = 0, upcaseBytes = 0;
  // With two FATs, the active-FAT bit chooses which of the two bitmap entries is used: the one
  // whose flag bit 0 matches it. Only the first matching entry counts.
  const bool secondBitmap = geometry.fatCount == 2 && (geometry.volumeFlags & boot::kActiveFatBit);
  // At this point folderBytes_ holds only the root, so this scan covers the root's entries up to
  // the end-of-directory mark.
  for (std::size_t at = 0; at + kEntryBytes <= folderBytes_.size(); at += kEntryBytes) {
    const std::uint8_t* e = &folderBytes_[at];
    if (e[0] == entry::kEndOfDirectory) break;
    if (e[0] == entry::kBitmap && ((e[entry::kFlags] & 1) != 0) == secondBitmap && bitmapBytes == 0) {
      bitmapFirst = Load32(e + entry::kFirstClusterField);
      bitmapBytes = Load64(e + entry::kDataLength);
    } else if (e[0] == entry::kUpcase && upcaseBytes == 0) {
      // The field at byte 4 of the up-case entry is passed to ReadUpcase as the checksum its bytes
      // must give.
      upcaseSum = Load32(e + 4);
      upcaseFirst = Load32(e + entry::kFirstClusterField);
      upcaseBytes = Load64(e + entry::kDataLength);
    }
  }
  std::vector<std::uint32_t> clusters;
  // The bitmap needs a bit per heap cluster: 1000 clusters need at least 125 bytes. It is followed
  // as contiguous clusters, without the FAT.
  if (bitmapBytes < (geometry.clusterCount + 7) / 8 || !FollowClusters(bitmapFirst, bitmapBytes, true, &clusters))
    return refuse("the allocation bitmap is missing or does not fit the heap");
  bitmapOffset_ = geometry.ClusterOffset(bitmapFirst);
  bitmap_.resize((geometry.clusterCount + 7) / 8);
  if (!device.Read(bitmapOffset_, bitmap_.data(), bitmap_.size()))
    return refuse("the allocation bitmap cannot be read");
  // Bits past the last cluster mean nothing; cleared so that comparisons and counts ignore them.
  if (geometry.clusterCount % 8) bitmap_.back() &= static_cast<std::uint8_t>((1u << (geometry.clusterCount % 8)) - 1);
  // Metadata takes its clusters before the root and any file, so a file reaching into them is the
  // one marked damaged.
  Own(kMetadata, clusters);
  // ReadUpcase has already set *why; refuse passes it on, or an empty reason when no string was
  // given.
  if (!ReadUpcase(device, upcaseFirst, upcaseBytes, upcaseSum, why)) return refuse(why ? *why : std::string());
  if (!Own(kRootNode, rootClusters)) return refuse("the root folder shares clusters with the bitmap or up-case table");

  // Folders are read breadth first; each one's sets are added once its bytes are in.
  std::vector<NodeId> folders;
  AddSets(kRootNode, 0, regions_.size(), 0, folderBytes_.size(), &folders);
  for (std::size_t next = 0; next < folders.size(); ++next) {
    const NodeId dir = folders[next];
    // A folder queued earlier and marked damaged since then (another file claimed one of its
    // clusters) yields no clusters here and is skipped.
    if (!Clusters(dir, &clusters)) continue;
    // ReadFolder appends; these mark where this folder's regions and bytes begin, for AddSets.
    const std::size_t firstRegion = regions_.size();
    const std::size_t cachedAt = folderBytes_.size();
    // A failed read undoes its appends, so the regions and bytes of folders read before stay
    // aligned.
    if (!ReadFolder(device, dir, clusters)) {
      MarkDamaged(dir, "its clusters cannot be read");
      continue;
    }
    AddSets(dir, firstRegion, regions_.size() - firstRegion, cachedAt, folderBytes_.size() - cachedAt, &folders);
  }
  // Counted from the bitmap over heap clusters 2 to clusterCount + 1; NoteInUse keeps it current
  // afterwards.
  freeCount_ = 0;
  for (std::uint32_t c = 2; c < geometry.clusterCount + 2; ++c) freeCount_ += !InUse(c);
  // Every move looks up the sector of the set it switches: by offset, not by reading order.
  regionsByOffset_.resize(regions_.size());
  for (std::size_t i = 0; i < regions_.size(); ++i) regionsByOffset_[i] = i;
  std::sort(regionsByOffset_.begin(), regionsByOffset_.end(),
            [&](std::size_t a, std::size_t b) { return regions_[a].offset < regions_[b].offset; });
  return true;
}

bool ExfatTree::ReadUpcase(const device::BlockDevice& device, std::uint32_t first, std::uint64_t bytes,
                           std::uint32_t sum, std::string* why) {
  std::vector<std::uint32_t> clusters;
  // At least one two-byte unit is needed; the table is read as contiguous clusters.
  if (bytes < 2 || bytes > kMaxUpcaseBytes || !FollowClusters(first, bytes, true, &clusters)) {
    if (why) *why = "the up-case table is missing or does not fit the heap";
    return false;
  }
  std::vector<std::uint8_t> raw(bytes);
  if (!device.Read(geometry_.ClusterOffset(first), raw.data(), raw.size())) {
    if (why) *why = "the up-case table cannot be read";
    return false;
  }
  if (BootChecksumAdd(0, raw.data(), raw.size(), false) != sum) {
    if (why) *why = "the up-case table's checksum does not match";
    return false;
  }
  // Compressed: 0xFFFF followed by a count stands for that many code units mapping to themselves.
  std::vector<std::uint16_t> upper;
  upper.reserve(65536);
  // A run marker becomes identity mappings at the positions reached: units A, 0xFFFF, 3 give
  // upper[0] = A and upper[1..3] = 1, 2, 3. Output stops at 65536 entries, and a final 0xFFFF with
  // no count after it is kept as a plain unit.
  for (std::size_t i = 0; i + 1 < raw.size() && upper.size() < 65536; i += 2) {
    const std::uint16_t unit = Load16(&raw[i]);
    if (unit == 0xFFFF && i + 3 < raw.size()) {
      const std::size_t run = Load16(&raw[i + 2]);
      for (std::size_t k = 0; k < run && upper.size() < 65536; ++k)
        upper.push_back(static_cast<std::uint16_t>(upper.size()));
      // Together with the loop's own step, this skips the count that followed the marker.
      i += 2;
    } else {
      upper.push_back(unit);
    }
  }
  // Clusters are claimed only once the table is read and its checksum matches.
  Own(kMetadata, clusters);
  case_ = std::make_shared<CaseTable>(upper.data(), upper.size());
  return true;
}

bool ExfatTree::FollowClusters(std::uint32_t first, std::uint64_t bytes, bool noFatChain,
                               std::vector<std::uint32_t>* clusters) const {
  clusters->clear();
  const std::uint64_t count = ClustersFor(bytes, geometry_.clusterBytes);
  // An empty file succeeds with no clusters, whatever its first cluster says.
  if (count == 0) return true;
  if (count > geometry_.clusterCount || !geometry_.IsCluster(first)) return false;
  if (noFatChain) {
    // A contiguous run must end inside the heap: with 100 clusters, first 99 and count 4 give 97 +
    // 4 = 101, which is refused.
    if (first - 2 + count > geometry_.clusterCount) return false;
    for (std::uint64_t i = 0; i < count; ++i) clusters->push_back(static_cast<std::uint32_t>(first + i));
    return true;
  }
  std::uint32_t c = first;
  // Exactly `count` clusters are taken: a chain that ends early fails the IsCluster check, and one
  // that runs on fails the end-of-chain test below. Cycles cannot loop past count.
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!geometry_.IsCluster(c)) return false;
    clusters->push_back(c);
    c = fat_[c];
  }
  return c == kEndOfChain;
}

bool ExfatTree::Clusters(NodeId id, std::vector<std::uint32_t>* clusters) const {
  const Node& node = At(id);
  if (node.damaged) return false;
  if (id == kRootNode) {
    clusters->clear();
    // The root has no recorded length, so it is followed to end-of-chain, capped at clusterCount
    // clusters.
    for (std::uint32_t c = geometry_.rootCluster; c != kEndOfChain && clusters->size() < geometry_.clusterCount;
         c = fat_[c]) {
      if (!geometry_.IsCluster(c)) return false;
      clusters->push_back(c);
    }
    return true;
  }
  return FollowClusters(node.firstCluster, node.dataLength, node.noFatChain, clusters);
}

bool ExfatTree::ReadFolder(const device::BlockDevice& device, NodeId dir, const std::vector<std::uint32_t>& clusters) {
  (void)dir;
  const std::size_t start = folderBytes_.size();
  folderBytes_.resize(start + clusters.size() * geometry_.clusterBytes);
  // Consecutive clusters are read in one request; each stays a region of its own.
  for (std::size_t i = 0; i < clusters.size();) {
    // Clusters 7, 8, 9, 20 are read in two requests, 7 to 9 and then 20. Each cluster still gets
    // its own Region, because clusters of one folder need not be adjacent on disk.
    std::size_t j = i + 1;
    while (j < clusters.size() && clusters[j] == clusters[j - 1] + 1) ++j;
    if (!device.Read(geometry_.ClusterOffset(clusters[i]), &folderBytes_[start + i * geometry_.clusterBytes],
                     (j - i) * geometry_.clusterBytes)) {
      folderBytes_.resize(start);
      // Exactly i regions of this folder were pushed before the failing request; they are removed
      // with its bytes.
      regions_.resize(regions_.size() - i);
      return false;
    }
    for (; i < j; ++i)
      regions_.push_back(
          Region{geometry_.ClusterOffset(clusters[i]), geometry_.clusterBytes, start + i * geometry_.clusterBytes});
  }
  return true;
}

// Gives `id` the clusters; false (both owners marked damaged) when one is owned already, and the
// node marked damaged when one is marked free in the bitmap.
bool ExfatTree::Own(NodeId id, const std::vector<std::uint32_t>& clusters) {
  bool sound = true;
  for (const std::uint32_t c : clusters) {
    // The cluster must already be checked as a heap cluster; owner_ is indexed from cluster 2.
    NodeId& owner = owner_[c - 2];
    if (owner != kNoNode) {
      const std::string what = "it shares cluster " + std::to_string(c) + " with " +
                               (owner == kMetadata ? std::string("the volume's metadata") : PathOf(owner));
      if (owner >= 0) MarkDamaged(owner, "it shares cluster " + std::to_string(c) + " with another file");
      if (id >= 0) MarkDamaged(id, what);
      sound = false;
      // The first owner keeps the cluster; a later claimant never takes it over.
      continue;
    }
    owner = id;
    // Skipped for metadata and while the bitmap is not yet read.
    if (!bitmap_.empty() && !InUse(c) && id >= 0) {
      MarkDamaged(id, "its clusters include " + std::to_string(c) + ", which the bitmap marks free");
      sound = false;
    }
  }
  return sound;
}

void ExfatTree::AddSets(NodeId dir, std::size_t firstRegion, std::size_t regionCount, std::size_t cachedAt,
                        std::size_t bytes, std::vector<NodeId>* folders) {
  (void)regionCount;
  const std::size_t entries = bytes / kEntryBytes;
  const std::uint8_t* base = folderBytes_.data() + cachedAt;
  // Maps entry k of this folder to its disk offset through the cluster holding it: with 4096-byte
  // clusters and 32-byte entries, k = 130 is byte 64 of the folder's second region.
  auto imageOffset = [&](std::size_t k) {
    const std::size_t at = k * kEntryBytes;
    const Region& region = regions_[firstRegion + at / geometry_.clusterBytes];
    return region.offset + at % geometry_.clusterBytes;
  };
  std::vector<std::uint32_t> clusters;
  for (std::size_t k = 0; k < entries;) {
    const std::uint8_t* e = base + k * kEntryBytes;
    const std::uint8_t type = e[0];
    if (type == entry::kEndOfDirectory) break;
    if (!(type & entry::kInUse) || type != entry::kFile) {
      if (type == entry::kLabel && dir == kRootNode) {
        std::vector<std::uint16_t> units;
        for (unsigned i = 0; i < std::min<unsigned>(e[1], 11); ++i) units.push_back(Load16(e + 2 + 2 * i));
        label_ = Utf16ToUtf8(units).value_or("");
      }
      ++k;
      continue;
    }
    // The file entry plus its secondary entries; the set needs at least a stream extension and one
    // name entry, and must end inside this folder.
    const std::size_t count = 1u + e[entry::kSecondaryCount];
    const std::string where = PathOf(dir) + (dir == kRootNode ? "" : "\\") + "(entry " + std::to_string(k) + ")";
    if (count < 3 || k + count > entries) {
      NoteDamage(where + ": its entry set is cut short");
      // A short or malformed set skips only its first entry, so the entries after it are still
      // examined; a checksum or name failure skips the whole set.
      ++k;
      continue;
    }
    // The set's bytes may span clusters that are apart on disk; the copy holds them in order.
    const std::uint8_t* stream = e + kEntryBytes;
    const std::size_t nameLength = stream[entry::kNameLength];
    // One name entry per kNameUnits code units, rounded up; all of them must fall inside the set.
    const std::size_t nameEntries = (nameLength + entry::kNameUnits - 1) / entry::kNameUnits;
    bool sound = stream[0] == entry::kStream && nameLength > 0 && nameEntries <= count - 2;
    for (std::size_t i = 2; sound && i < 2 + nameEntries; ++i) sound = e[i * kEntryBytes] == entry::kName;
    if (!sound) {
      NoteDamage(where + ": its entry set is malformed");
      ++k;
      continue;
    }
    if (EntrySetChecksum(e, count * kEntryBytes) != Load16(e + entry::kSetChecksum)) {
      NoteDamage(where + ": its entry set checksum does not match");
      k += count;
      continue;
    }
    std::vector<std::uint16_t> units;
    for (std::size_t i = 0; i < nameLength; ++i)
      units.push_back(Load16(e + (2 + i / entry::kNameUnits) * kEntryBytes + 2 + 2 * (i % entry::kNameUnits)));
    const std::optional<std::string> name = Utf16ToUtf8(units);
    if (!name || !IsUsableName(*name)) {
      NoteDamage(where + ": its name cannot be read");
      k += count;
      continue;
    }
    Node node;
    node.name = *name;
    node.attributes = Load16(e + entry::kAttributes);
    node.noFatChain = stream[entry::kFlags] & entry::kNoFatChain;
    node.validLength = Load64(stream + entry::kValidDataLength);
    node.firstCluster = Load32(stream + entry::kFirstClusterField);
    node.dataLength = Load64(stream + entry::kDataLength);
    node.parent = dir;
    node.setOffset = imageOffset(k);
    node.setEntries = static_cast<std::uint32_t>(count);
    // Where the set lies in the copy, so UpdateSet can edit it in place even when the set spans
    // clusters that are apart on disk.
    node.cachedSet = cachedAt + k * kEntryBytes;
    const std::uint64_t streamOffset = imageOffset(k + 1);
    // True when the stream extension lies in a later sector than the file entry, for instance when
    // the file entry takes the last 32 bytes of a sector.
    node.setSplit = node.setOffset / geometry_.bytesPerSector != streamOffset / geometry_.bytesPerSector;
    const NodeId id = static_cast<NodeId>(nodes_.size());
    nodes_.push_back(std::move(node));
    index_.emplace_back();
    nodes_[static_cast<std::size_t>(dir)].children.push_back(id);
    // Keyed by the name folded with the volume's own up-case table; emplace keeps the first of two
    // names that fold alike.
    index_[static_cast<std::size_t>(dir)].emplace(FoldedName(nodes_.back().name, *case_), id);
    const Node& added = nodes_.back();
    // A directory's length must be a whole number of clusters. In these first two failures Own is
    // never called, so those clusters stay unowned.
    if (added.validLength > added.dataLength || (added.IsDirectory() && added.dataLength % geometry_.clusterBytes)) {
      MarkDamaged(id, "its lengths disagree");
    } else if (!FollowClusters(added.firstCluster, added.dataLength, added.noFatChain, &clusters)) {
      MarkDamaged(id, "its clusters leave the volume or its chain is broken");
    } else if (Own(id, clusters) && nodes_[static_cast<std::size_t>(id)].IsDirectory()) {
      // Only a folder whose clusters were all its own is queued, so a folder reached again through
      // a loop is not entered.
      folders->push_back(id);
    }
    k += count;
  }
}

void ExfatTree::NoteDamage(const std::string& what) {
  // Every damage is counted, but only the first one's text is kept.
  if (damagedCount_++ == 0) firstDamage_ = what;
}

void ExfatTree::MarkDamaged(NodeId id, const std::string& what) {
  Node& node = nodes_[static_cast<std::size_t>(id)];
  // Each node is counted as damaged once, however many faults it has.
  if (node.damaged) return;
  node.damaged = true;
  NoteDamage(PathOf(id) + ": " + what);
}

std::string ExfatTree::PathOf(NodeId id) const {
  if (id == kRootNode) return "\\";
  std::string path;
  for (NodeId n = id; n != kRootNode && n != kNoNode; n = At(n).parent) path = "\\" + At(n).name + path;
  return path;
}

NodeId ExfatTree::FindChild(NodeId dir, std::string_view name) const {
  const auto& index = index_[static_cast<std::size_t>(dir)];
  const auto it = index.find(FoldedName(name, *case_));
  return it == index.end() ? kNoNode : it->second;
}

NodeId ExfatTree::Find(const std::vector<std::string>& components, bool* parentFound) const {
  NodeId node = kRootNode;
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (!At(node).IsDirectory()) node = kNoNode;
    if (node != kNoNode) node = FindChild(node, components[i]);
    if (node == kNoNode) {
      // True when the walk fails only at the last component, either because the name is not in its
      // folder or because the parent is not a folder.
      if (parentFound) *parentFound = i + 1 == components.size();
      return kNoNode;
    }
  }
  if (parentFound) *parentFound = true;
  return node;
}

bool ExfatTree::MatchesDisk(const device::BlockDevice& device, std::vector<std::uint8_t>* scratch) const {
  scratch->resize(geometry_.fatBytes);
  if (!device.Read(geometry_.fatOffset, scratch->data(), scratch->size())) return false;
  // Also false when a read fails; the bitmap's unused tail bits are cleared just as in Load before
  // the comparison.
  for (std::size_t i = 0; i < fat_.size(); ++i) {
    if (Load32(scratch->data() + 4 * i) != fat_[i]) return false;
  }
  scratch->resize(bitmap_.size());
  if (!device.Read(bitmapOffset_, scratch->data(), scratch->size())) return false;
  if (geometry_.clusterCount % 8)
    scratch->back() &= static_cast<std::uint8_t>((1u << (geometry_.clusterCount % 8)) - 1);
  if (*scratch != bitmap_) return false;
  for (const Region& region : regions_) {
    scratch->resize(region.bytes);
    if (!device.Read(region.offset, scratch->data(), region.bytes) ||
        std::memcmp(scratch->data(), &folderBytes_[region.cached], region.bytes) != 0)
      return false;
  }
  return true;
}

void ExfatTree::NoteInUse(std::uint32_t cluster, bool used) {
  const std::uint32_t i = cluster - 2;
  const bool was = InUse(cluster);
  if (used)
    bitmap_[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
  else
    bitmap_[i / 8] &= static_cast<std::uint8_t>(~(1u << (i % 8)));
  // freeCount_ changes only when the bit actually flips, so marking a cluster twice does not count
  // it twice.
  if (was != used) used ? --freeCount_ : ++freeCount_;
}

const std::uint8_t* ExfatTree::FolderBytes(std::uint64_t offset, std::size_t bytes) const {
  // Regions are clusters, so an aligned sector lies whole in one of them: the last one starting
  // at or before `offset`.
  const auto after = std::upper_bound(regionsByOffset_.begin(), regionsByOffset_.end(), offset,
                                      [&](std::uint64_t at, std::size_t i) { return at < regions_[i].offset; });
  // With regions at 8192 and 16384 of 4096 bytes each, offset 8704 stops at the 16384 region, and
  // the one before it gives the copy's byte 512 of the first region. Offsets before every region,
  // or ranges crossing the region's end, give null.
  if (after == regionsByOffset_.begin()) return nullptr;
  const Region& region = regions_[*std::prev(after)];
  if (offset + bytes > region.offset + region.bytes) return nullptr;
  return &folderBytes_[region.cached + (offset - region.offset)];
}

void ExfatTree::UpdateSet(NodeId id, std::uint32_t firstCluster, bool noFatChain) {
  Node& node = nodes_[static_cast<std::size_t>(id)];
  node.firstCluster = firstCluster;
  node.noFatChain = noFatChain;
  std::uint8_t* set = &folderBytes_[node.cachedSet];
  std::uint8_t* stream = set + kEntryBytes;
  Store32(stream + entry::kFirstClusterField, firstCluster);
  stream[entry::kFlags] =
      static_cast<std::uint8_t>((stream[entry::kFlags] & ~entry::kNoFatChain) | (noFatChain ? entry::kNoFatChain : 0));
  // The set's checksum is recomputed over all setEntries entries, so the copy stays a valid set
  // that MatchesDisk then expects on disk.
  Store16(set + entry::kSetChecksum, EntrySetChecksum(set, node.setEntries * kEntryBytes));
}

}  // namespace vornel::exfat
