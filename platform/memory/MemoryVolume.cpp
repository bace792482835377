// The memory volume's building, cluster bookkeeping, faults and inspection. The answers to the
// operations live in MemoryVolumeFiles.cpp and MemoryVolumeControl.cpp.
#include "platform/memory/MemoryVolume.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "platform/VolumeNames.h"
#include "platform/VolumePath.h"
#include "platform/memory/MemoryBuilderPaths.h"

namespace vornel {

namespace {

// Mixes the parent's id and the folded name in an FNV-1a style loop, then scrambles the result.
// Names that NamesEqual calls equal must hash alike, or Find would probe the wrong run of slots
// and miss an entry that exists; so every character is folded through the same table before it is
// mixed in.
std::uint64_t HashName(std::uint32_t parent, std::string_view name, const CaseTable& table) {
  // The parent is multiplied in first, so one name in different folders usually starts its probe
  // at different slots.
  std::uint64_t h = 1469598103934665603ull ^ (std::uint64_t{parent} * 0x9E3779B97F4A7C15ull);
  for (std::size_t i = 0; i < name.size();) {
    // Folded as NamesEqual compares; ASCII, nearly every name, decoded without the call.
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      h ^= table.Upper(c);
      ++i;
    } else {
      // NextFoldedCodePoint must move i past the whole code point, since this branch has no other
      // step and the loop would not end.
      h ^= NextFoldedCodePoint(name, i, table);
    }
    h *= 1099511628211ull;
  }
  // Final mix so the low bits the table uses depend on every character (linear probing needs it).
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

// The clusters of [lcn, lcn + count) that lie inside a volume of `clusters` clusters.
std::uint64_t ClippedCount(std::uint64_t lcn, std::uint64_t count, std::uint64_t clusters) {
  // A start at or past the end clips to nothing; e.g. clusters 100, lcn 95, count 10 gives 5, and
  // lcn 100 gives 0.
  if (lcn >= clusters) return 0;
  return std::min(count, clusters - lcn);
}

// Calls visit(wordIndex, mask) for every 64-bit word the range touches.
template <typename Visit>
void ForEachWord(std::uint64_t lcn, std::uint64_t count, Visit visit) {
  // Example: lcn 60, count 10 visits word 0 with bits 60..63, then word 1 with mask 0x3F. A visit
  // returning false stops the walk early.
  while (count > 0) {
    const std::uint64_t bit = lcn % 64;
    const std::uint64_t take = std::min<std::uint64_t>(count, 64 - bit);
    // A full word is set apart because shifting 1ull by 64 is undefined.
    const std::uint64_t mask = take == 64 ? ~0ull : ((1ull << take) - 1) << bit;
    if (!visit(lcn / 64, mask)) return;
    lcn += take;
    count -= take;
  }
}

}  // namespace

// One bit per cluster, rounded up to whole words: 100 clusters take 2 words. Entry 0 is the root,
// a nameless folder, so ids of added entries start at 1. The label, serial and file system name
// hold until SetInformation replaces them.
MemoryVolume::MemoryVolume(std::uint64_t clusterCount, std::uint32_t bytesPerSector, std::uint32_t sectorsPerCluster)
    : clusterCount_(clusterCount),
      bytesPerSector_(bytesPerSector),
      sectorsPerCluster_(sectorsPerCluster),
      used_((clusterCount + 63) / 64, 0) {
  information_.label = "MEMORY";
  information_.serialNumber = 0x4D454D30u;
  information_.fileSystemName = "MEMORY";
  Entry root;
  root.attributes = kAttrDirectory;
  entries_.push_back(std::move(root));
}

MemoryVolume::~MemoryVolume() = default;

// ---- Name index ---------------------------------------------------------------------------------

void MemoryVolume::NameIndex::Reserve(std::size_t entries, const std::vector<Entry>& table) {
  // The capacity is a power of two, so slot arithmetic can mask instead of divide, and at least
  // twice the entries, which keeps the table at most half full; e.g. 100 entries give 256 slots.
  std::size_t capacity = 16;
  while (capacity < entries * 2) capacity *= 2;
  if (capacity > slots_.size()) Grow(capacity, table);
}

void MemoryVolume::NameIndex::Grow(std::size_t capacity, const std::vector<Entry>& table) {
  // Every id is placed again because a slot depends on the mask, which changes with the size;
  // used_ restarts at zero because Insert counts each one back.
  std::vector<EntryId> old = std::move(slots_);
  slots_.assign(capacity, kNone);
  used_ = 0;
  for (EntryId id : old)
    if (id != kNone) Insert(id, table);
}

void MemoryVolume::NameIndex::Insert(EntryId id, const std::vector<Entry>& table) {
  // Growing before the table passes half full keeps at least one empty slot, which the probe loops
  // here and in Find need to end. E.g. 16 slots holding 8: (8+1)*2 = 18 > 16, so the table grows
  // to 32 first.
  if ((used_ + 1) * 2 > slots_.size()) Grow(std::max<std::size_t>(16, slots_.size() * 2), table);
  const std::size_t mask = slots_.size() - 1;
  // Linear probing: a taken slot sends the id to the next one, wrapping through the mask.
  std::size_t slot = HashName(table[id].parent, table[id].name, *case_) & mask;
  while (slots_[slot] != kNone) slot = (slot + 1) & mask;
  slots_[slot] = id;
  ++used_;
}

MemoryVolume::EntryId MemoryVolume::NameIndex::Find(EntryId parent, std::string_view name,
                                                    const std::vector<Entry>& table) const {
  // With no slots yet, the mask would underflow to all ones.
  if (slots_.empty()) return kNone;
  const std::size_t mask = slots_.size() - 1;
  // Probes from the hash slot to the first empty one; parent and folded name are both compared,
  // since other entries may share the run.
  for (std::size_t slot = HashName(parent, name, *case_) & mask; slots_[slot] != kNone; slot = (slot + 1) & mask) {
    const Entry& entry = table[slots_[slot]];
    if (entry.parent == parent && NamesEqual(entry.name, name, *case_)) return slots_[slot];
  }
  return kNone;
}

// ---- Building -----------------------------------------------------------------------------------

void MemoryVolume::Reserve(std::size_t entries) {
  // One more for the root, which entries_ already holds.
  entries_.reserve(entries + 1);
  index_.Reserve(entries, entries_);
}

void MemoryVolume::UseCaseTable(std::shared_ptr<const CaseTable> table) {
  // Names already indexed, and fault keys already folded, would follow the old table.
  if (entries_.size() > 1 || !failOpen_.empty() || !failInfo_.empty() || !failRetrieval_.empty() || !failMove_.empty())
    throw std::invalid_argument("memory volume: the case table is chosen before anything is added");
  // The index folds every name through this table, so it cannot be null.
  if (!table) throw std::invalid_argument("memory volume: no case table");
  index_.UseCaseTable(std::move(table));
}

MemoryVolume::EntryId MemoryVolume::AddEntry(EntryId parent, std::string_view name, std::vector<Extent> extents,
                                             std::uint32_t attributes, std::optional<std::uint64_t> size) {
  // Checks run before anything changes, so a thrown call leaves the volume as it was.
  if (parent >= entries_.size() || !(entries_[parent].attributes & kAttrDirectory))
    throw std::invalid_argument("memory volume: the parent is not a folder");
  if (name.empty()) throw std::invalid_argument("memory volume: an entry needs a name");
  // kNone marks "no entry" in slots and links, so no real id may reach it.
  if (entries_.size() >= kNone) throw std::length_error("memory volume: too many entries");
  Entry entry;
  entry.name.assign(name);
  entry.parent = parent;
  entry.attributes = attributes;
  std::uint64_t clusters = 0;
  for (const Extent& extent : extents) clusters += extent.Length;
  // An explicit size wins; otherwise a folder has 0 and a file the bytes of all its extents, e.g.
  // 3 clusters of 4096 bytes give 12288. Extents at kNoClusters count in that sum too.
  entry.size = size ? *size : (attributes & kAttrDirectory ? 0 : clusters * BytesPerCluster());
  // Marks the clusters before the vector is moved into the entry; overlaps with other entries are
  // not refused here, and CheckConsistency reports them.
  MarkExtents(extents);
  entry.extents = std::move(extents);
  const EntryId id = static_cast<EntryId>(entries_.size());
  entries_.push_back(std::move(entry));
  Entry& folder = entries_[parent];
  // Children form a singly linked list kept through lastChild, so each add appends in O(1) and a
  // listing returns entries in the order they were added.
  if (folder.lastChild == kNone)
    folder.firstChild = id;
  else
    entries_[folder.lastChild].nextSibling = id;
  folder.lastChild = id;
  // Indexed only after push_back, because Insert reads the name and parent through table[id].
  index_.Insert(id, entries_);
  return id;
}

// Walks the first count components from the root, adding each missing one as an empty folder; a
// file in the way throws.
MemoryVolume::EntryId MemoryVolume::EnsureFolders(const std::vector<std::string>& components, std::size_t count) {
  EntryId at = kRootFolder;
  for (std::size_t i = 0; i < count; ++i) {
    EntryId next = index_.Find(at, components[i], entries_);
    if (next == kNone)
      next = AddEntry(at, components[i], {}, kAttrDirectory, {});
    else if (!(entries_[next].attributes & kAttrDirectory))
      throw std::invalid_argument("memory volume: a file stands where a folder is needed: " + components[i]);
    at = next;
  }
  return at;
}

MemoryVolume::EntryId MemoryVolume::AddFolder(const std::string& path, std::uint32_t attributes,
                                              std::vector<Extent> extents) {
  std::vector<std::string> components;
  if (!SplitBuilderPath(path, &components) || components.empty())
    throw std::invalid_argument("memory volume: bad folder path");
  // All components but the last are made folders; the last is handled below.
  const EntryId parent = EnsureFolders(components, components.size() - 1);
  const EntryId existing = index_.Find(parent, components.back(), entries_);
  if (existing != kNone) {
    // Asking again for an existing folder returns it, unchanged in attributes, but only when no
    // extents are given.
    if (!(entries_[existing].attributes & kAttrDirectory) || !extents.empty())
      throw std::invalid_argument("memory volume: exists: " + path);
    return existing;
  }
  return AddEntry(parent, components.back(), std::move(extents), attributes | kAttrDirectory, {});
}

MemoryVolume::EntryId MemoryVolume::AddFile(const std::string& path, std::vector<Extent> extents,
                                            std::uint32_t attributes, std::optional<std::uint64_t> size) {
  std::vector<std::string> components;
  if (!SplitBuilderPath(path, &components) || components.empty())
    throw std::invalid_argument("memory volume: bad file path");
  const EntryId parent = EnsureFolders(components, components.size() - 1);
  // Unlike folders, a file that already exists is never returned; adding it again throws.
  if (index_.Find(parent, components.back(), entries_) != kNone)
    throw std::invalid_argument("memory volume: exists: " + path);
  return AddEntry(parent, components.back(), std::move(extents), attributes, size);
}

MemoryVolume::EntryId MemoryVolume::AddFolderIn(EntryId parent, std::string_view name, std::uint32_t attributes,
                                                std::vector<Extent> extents) {
  // AddFolderIn and AddFileIn skip the name lookup that AddFile and AddFolder make, so a name
  // given twice in one folder is added twice.
  return AddEntry(parent, name, std::move(extents), attributes | kAttrDirectory, {});
}

MemoryVolume::EntryId MemoryVolume::AddFileIn(EntryId parent, std::string_view name, std::vector<Extent> extents,
                                              std::uint32_t attributes, std::optional<std::uint64_t> size) {
  return AddEntry(parent, name, std::move(extents), attributes, size);
}

void MemoryVolume::SetInformation(VolumeInformation information) { information_ = std::move(information); }

// ---- Clusters -----------------------------------------------------------------------------------

void MemoryVolume::SetRange(std::uint64_t lcn, std::uint64_t count, bool used) {
  // Clipping keeps marks inside the volume. usedCount_ moves by the change in set bits per word,
  // so marking a cluster that is already used counts it once: a word going from 3 bits to 4 adds
  // 1.
  count = ClippedCount(lcn, count, clusterCount_);
  ForEachWord(lcn, count, [&](std::uint64_t word, std::uint64_t mask) {
    const std::uint64_t before = used_[word];
    used_[word] = used ? before | mask : before & ~mask;
    usedCount_ += std::popcount(used_[word]);
    usedCount_ -= std::popcount(before);
    return true;
  });
}

bool MemoryVolume::RangeFree(std::uint64_t lcn, std::uint64_t count) const {
  // Written as count > clusterCount_ - lcn so lcn + count cannot overflow; a zero count at the
  // very end is free. The walk stops at the first word with a used bit.
  if (lcn > clusterCount_ || count > clusterCount_ - lcn) return false;
  bool free = true;
  ForEachWord(lcn, count, [&](std::uint64_t word, std::uint64_t mask) {
    free = (used_[word] & mask) == 0;
    return free;
  });
  return free;
}

void MemoryVolume::MarkExtents(const std::vector<Extent>& extents) {
  // Extents at kNoClusters occupy no clusters and are not marked.
  for (const Extent& extent : extents)
    if (extent.Lcn != kNoClusters) SetRange(extent.Lcn, extent.Length, true);
}

// Reserved clusters are used clusters that no entry owns; they are kept apart so CheckConsistency
// can tell them from leaked ones. The reserved array is allocated only when first needed.
void MemoryVolume::MarkUsed(std::uint64_t lcn, std::uint64_t count) {
  count = ClippedCount(lcn, count, clusterCount_);
  if (reserved_.empty()) reserved_.assign(used_.size(), 0);
  ForEachWord(lcn, count, [&](std::uint64_t word, std::uint64_t mask) {
    reserved_[word] |= mask;
    return true;
  });
  SetRange(lcn, count, true);
}

void MemoryVolume::MarkFree(std::uint64_t lcn, std::uint64_t count) {
  count = ClippedCount(lcn, count, clusterCount_);
  // Clears the used bits whether or not an entry's extents cover them.
  if (!reserved_.empty()) {
    ForEachWord(lcn, count, [&](std::uint64_t word, std::uint64_t mask) {
      reserved_[word] &= ~mask;
      return true;
    });
  }
  SetRange(lcn, count, false);
}

bool MemoryVolume::IsClusterUsed(std::uint64_t lcn) const {
  // Clusters past the end read as free.
  return lcn < clusterCount_ && (used_[lcn / 64] >> (lcn % 64)) & 1;
}

// ---- Faults -------------------------------------------------------------------------------------

void MemoryVolume::FailVolumeOpen(std::uint32_t error) { failVolumeOpen_ = error; }
void MemoryVolume::FailQuery(Query query, std::uint32_t error) { failQuery_[static_cast<int>(query)] = error; }
void MemoryVolume::FailBitmapRead(std::uint32_t nth, std::uint32_t error) {
  // Keyed at bitmapRequests_ + nth, so nth counts from the requests made so far; nth 0 sets
  // nothing.
  if (nth > 0) failBitmapAt_[bitmapRequests_ + nth] = error;
}
void MemoryVolume::FailOpen(const std::string& path, std::uint32_t error) {
  // Keys are folded with the current case table, which is why UseCaseTable refuses once faults
  // exist.
  failOpen_[BuilderKey(path, Case())] = error;
}
void MemoryVolume::FailGetFileInformation(const std::string& path, std::uint32_t error) {
  failInfo_[BuilderKey(path, Case())] = error;
}
void MemoryVolume::FailRetrieval(const std::string& path, std::uint32_t error) {
  failRetrieval_[BuilderKey(path, Case())] = error;
}
void MemoryVolume::FailMove(const std::string& path, std::uint32_t error) {
  failMove_[BuilderKey(path, Case())] = error;
}
void MemoryVolume::FailMovesAfter(std::uint32_t n, std::uint32_t error) {
  // Keyed by move request number: with 5 moves made, n = 2 fails the eighth move and the ones
  // after it; n = 0 fails the next.
  failMovesAt_ = moveRequests_ + n + 1;
  failMovesError_ = error;
}

void MemoryVolume::ClearFaults() {
  failVolumeOpen_.reset();
  failQuery_.clear();
  failBitmapAt_.clear();
  failOpen_.clear();
  failInfo_.clear();
  failRetrieval_.clear();
  failMove_.clear();
  failMovesAt_.reset();
}

// Returns false, so an operation can end with return Fail(code) and leave the code for LastError.
bool MemoryVolume::Fail(std::uint32_t error) {
  lastError_ = error;
  return false;
}

void MemoryVolume::Log(std::string line) {
  // Lines are kept only while recording is on; CopyLayout turns it off for its copies.
  if (recordCalls_) calls_.push_back(std::move(line));
}

// ---- Inspection ---------------------------------------------------------------------------------

MemoryVolume::EntryId MemoryVolume::Resolve(std::string_view path, bool* parentMissing) const {
  std::vector<std::string> components;
  // A path that does not split counts as a missing parent.
  if (!SplitVolumePath(path, &components)) {
    if (parentMissing) *parentMissing = true;
    return kNone;
  }
  return ResolveComponents(components, components.size(), parentMissing);
}

// As the FAT backend counts it: the parent is missing unless every component but the last was
// found, whether or not the last one's parent is a folder.
MemoryVolume::EntryId MemoryVolume::ResolveComponents(const std::vector<std::string>& components, std::size_t count,
                                                      bool* parentMissing) const {
  if (parentMissing) *parentMissing = false;
  EntryId at = kRootFolder;
  for (std::size_t i = 0; i < count; ++i) {
    // A file met mid-path ends the walk. E.g. "a.txt\b" with a.txt a file: at i = 1 the lookup is
    // skipped, and the parent is not missing because a.txt itself was found.
    at = (entries_[at].attributes & kAttrDirectory) ? index_.Find(at, components[i], entries_) : kNone;
    if (at == kNone) {
      if (parentMissing) *parentMissing = i + 1 < count;
      return kNone;
    }
  }
  return at;
}

MemoryVolume::EntryId MemoryVolume::ResolveBuilt(std::string_view path) const {
  std::vector<std::string> components;
  // Builder paths may omit the letter, unlike the engine's paths taken by Resolve.
  if (!SplitBuilderPath(path, &components)) return kNone;
  return ResolveComponents(components, components.size());
}

std::string MemoryVolume::PathOf(EntryId id) const {
  // Only the root has a leading backslash; others come back as "Docs\a.txt", the form BuilderKey
  // reads.
  if (id == kRootFolder) return "\\";
  std::vector<EntryId> chain;
  for (EntryId at = id; at != kRootFolder; at = entries_[at].parent) chain.push_back(at);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '\\';
    path += entries_[*it].name;
  }
  return path;
}

std::string MemoryVolume::FaultKey(EntryId id) const {
  // The root's key is empty, as BuilderKey gives for a path naming the root.
  return id == kRootFolder ? std::string() : BuilderKey(PathOf(id), Case());
}

std::optional<std::uint32_t> MemoryVolume::FaultFor(const std::unordered_map<std::string, std::uint32_t>& faults,
                                                    EntryId id) const {
  // With no faults set, the path is not built.
  if (faults.empty()) return std::nullopt;
  auto it = faults.find(FaultKey(id));
  if (it == faults.end()) return std::nullopt;
  return it->second;
}

bool MemoryVolume::Exists(const std::string& path) const { return ResolveBuilt(path) != kNone; }

std::vector<Extent> MemoryVolume::ExtentsOf(const std::string& path) const {
  const EntryId id = ResolveBuilt(path);
  if (id == kNone) throw std::invalid_argument("memory volume: no such entry: " + path);
  return entries_[id].extents;
}

// Returns an empty string when consistent, otherwise the first problem found. The first pass
// claims each entry's clusters and stops at one claimed twice; the second compares used_ with
// owned plus reserved, word by word.
std::string MemoryVolume::CheckConsistency() const {
  std::vector<std::uint64_t> owned(used_.size(), 0);
  for (EntryId id = 0; id < entries_.size(); ++id) {
    for (const Extent& extent : entries_[id].extents) {
      if (extent.Lcn == kNoClusters) continue;
      std::string clash;
      ForEachWord(extent.Lcn, ClippedCount(extent.Lcn, extent.Length, clusterCount_),
                  [&](std::uint64_t word, std::uint64_t mask) {
                    if (owned[word] & mask) {
                      // countr_zero picks the lowest cluster that was already claimed.
                      const std::uint64_t lcn = word * 64 + std::countr_zero(owned[word] & mask);
                      clash = "cluster " + std::to_string(lcn) + " of " + PathOf(id) + " belongs to another entry too";
                      return false;
                    }
                    owned[word] |= mask;
                    return true;
                  });
      if (!clash.empty()) return clash;
    }
  }
  for (std::size_t word = 0; word < used_.size(); ++word) {
    const std::uint64_t expected = owned[word] | (reserved_.empty() ? 0 : reserved_[word]);
    const std::uint64_t differ = expected ^ used_[word];
    if (differ == 0) continue;
    // differ & -differ isolates the lowest differing bit: differ 0b1100 gives 0b100, cluster word
    // * 64 + 2. If that bit is set in used_, it is used without an owner; otherwise an owner or a
    // reservation expects it used but it is free.
    const std::uint64_t lcn = word * 64 + std::countr_zero(differ);
    if (used_[word] & differ & -differ)
      return "cluster " + std::to_string(lcn) + " is marked used but belongs to no entry";
    return "cluster " + std::to_string(lcn) +
           (owned[word] & differ & -differ ? " belongs to an entry" : " is reserved") + " but is marked free";
  }
  return {};
}

}  // namespace vornel
