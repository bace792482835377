#include "platform/ntfs/NtfsTree.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/volume/VolumeOps.h"
#include "platform/VolumeNames.h"
#include "platform/VolumePath.h"
#include "platform/ntfs/NtfsFolderEntries.h"
#include "platform/ntfs/NtfsFolderIndex.h"
#include "platform/ntfs/NtfsLibrary.h"
#include "platform/ntfs/NtfsNames.h"
#include "platform/ntfs/NtfsRecord.h"

namespace vornel::ntfs {

namespace {

// Deeper folders than this are refused rather than followed: a damaged index can name a folder
// inside itself.
constexpr int kMaxDepth = 512;

// What a listing shows of an inode's attributes, as Windows reports them.
constexpr std::uint32_t kListedBits = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive | kAttrTemporary |
                                      kAttrSparse | kAttrReparsePoint | kAttrCompressed | kAttrOffline | kAttrEncrypted;

int Collect(void* context, const ntfschar* name, const int units, const int nameType, const s64, const MFT_REF mref,
            const unsigned type) {
  // The short 8.3 alias of a long name is a second key of the same file, not a second file.
  if (nameType == FILE_NAME_DOS) return 0;
  const std::uint64_t record = MREF(mref);
  if (record < FILE_first_user) return 0;  // the volume's metadata files
  std::string text = Utf16LeToUtf8(reinterpret_cast<const std::uint16_t*>(name), units);
  if (text == "." || text == "..") return 0;  // the listing adds its own
  static_cast<std::vector<FolderEntry>*>(context)->push_back({std::move(text), record, type == NTFS_DT_DIR});
  return 0;
}

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The folder's entries as the library lists them: for the folders FolderEntryReader leaves to it.
bool EntriesFromLibrary(ntfs_volume* volume, std::uint64_t mftRecord, std::vector<FolderEntry>* entries,
                        std::string* why) {
  ntfs_inode* dir = ntfs_inode_open(volume, static_cast<MFT_REF>(mftRecord));
  if (dir == nullptr) {
    *why = Errno(("folder record " + std::to_string(mftRecord) + " cannot be read").c_str());
    return false;
  }
  entries->clear();
  s64 position = 0;
  const int read = ntfs_readdir(dir, &position, entries, Collect);
  const int readError = errno;
  ntfs_inode_close(dir);
  if (read != 0) {
    errno = readError;
    *why = Errno(("the index of folder record " + std::to_string(mftRecord) + " cannot be read").c_str());
    return false;
  }
  return true;
}

// FNV-1a over the folded code points: names that compare equal hash equal, and a lookup builds
// no key.
std::uint32_t NameHash(std::string_view name, const CaseTable& table) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t at = 0; at < name.size();) {
    // Most names are ASCII: decoded here without the call. They are still folded by the table,
    // which need not map ASCII as other volumes do.
    const auto byte = static_cast<unsigned char>(name[at]);
    if (byte < 0x80) {
      hash ^= table.Upper(byte);
      ++at;
    } else {
      hash ^= NextFoldedCodePoint(name, at, table);
    }
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace

std::vector<Run> CoalescedRuns(const runlist_element* rl) {
  std::vector<Run> runs;
  CoalescedRunsInto(rl, &runs);
  return runs;
}

void CoalescedRunsInto(const runlist_element* rl, std::vector<Run>* into) {
  std::vector<Run>& runs = *into;
  runs.clear();
  for (; rl != nullptr && rl->length > 0; ++rl) {
    if (rl->lcn < LCN_HOLE) continue;  // unmapped or absent: not part of the file
    const std::int64_t lcn = rl->lcn == LCN_HOLE ? -1 : rl->lcn;
    if (!runs.empty()) {
      Run& last = runs.back();
      const bool joins = last.vcn + last.length == rl->vcn &&
                         ((last.lcn < 0 && lcn < 0) || (last.lcn >= 0 && last.lcn + last.length == lcn));
      if (joins) {
        last.length += rl->length;
        continue;
      }
    }
    runs.push_back({rl->vcn, lcn, rl->length});
  }
}

bool Node::IsDirectory() const { return (attributes & kAttrDirectory) != 0; }

std::string_view UnmovableText(Unmovable why) {
  switch (why) {
    case Unmovable::kAttributeList:
      return "the file's attributes span several MFT records";
    case Unmovable::kWindowsKeeps:
      return "Windows keeps this file in place";
    case Unmovable::kNo:
      break;
  }
  return {};
}

const std::string& NtfsTree::DamageOf(NodeId id) const {
  static const std::string kSound;
  if (!nodes_[id].damaged) return kSound;
  const auto it = damageOfRecord_.find(nodes_[id].mftRecord);
  return it != damageOfRecord_.end() ? it->second : kSound;
}

void NtfsTree::Clear() {
  nodes_.clear();
  runs_.clear();
  byHash_.clear();
  nodeOfRecord_.clear();
  damageOfRecord_.clear();
  piecesOfRecord_.clear();
  lastFolder_.Forget();
  lastFound_ = kNoNode;
  damagedCount_ = 0;
  firstDamage_.clear();
}

bool NtfsTree::Load(ntfs_volume* volume, const RecordVisitor& alsoEach, std::string* why) {
  Clear();
  case_ = VolumeCaseTable(volume);
  // Every name is one record's at least (hard links aside): nodes are not moved as the tree grows.
  const std::uint64_t records = MftRecordCount(volume);
  nodes_.reserve(records + 1);
  byHash_.reserve(records + 1);
  // Likewise about a run a file, reserved but not touched: the runs are not copied as they grow,
  // only once at the end into a list of their size.
  runs_.reserve(records);
  nodeOfRecord_.assign(records, kNoNode);
  Node root;
  root.mftRecord = FILE_root;
  root.attributes = kAttrDirectory;
  nodes_.push_back(std::move(root));
  walked_.clear();
  FolderEntryReader reader(volume);
  const bool read = LoadFolder(volume, reader, kRootNode, 0, false, why) && ReadFacts(volume, alsoEach, why);
  walked_.clear();
  walked_.shrink_to_fit();
  if (!read) {
    Clear();
    return false;
  }
  // Kept for as long as the volume is mounted: what grew in doublings is given back.
  runs_.shrink_to_fit();
  for (const Node& node : nodes_) {
    if (node.damaged && damagedCount_++ == 0)
      firstDamage_ = PathOf(node.parent) + "\\" + node.name + ": " + damageOfRecord_[node.mftRecord];
  }
  return true;
}

void NtfsTree::SetRuns(NodeId id, std::span<const Run> runs) {
  // In place when they fit, as after most moves (a file leaves its runs for fewer); else after the
  // others, the old ones left unused until the volume is read again.
  std::uint32_t first = nodes_[id].firstRun;
  if (runs.size() > nodes_[id].runCount) {
    first = static_cast<std::uint32_t>(runs_.size());
    runs_.insert(runs_.end(), runs.begin(), runs.end());
  } else {
    std::copy(runs.begin(), runs.end(), runs_.begin() + first);
  }
  NodeId name = id;
  do {
    nodes_[name].firstRun = first;
    nodes_[name].runCount = static_cast<std::uint32_t>(runs.size());
    name = nodes_[name].nextName;
  } while (name != kNoNode && name != id);
}

std::span<const DataPiece> NtfsTree::Pieces(NodeId id) const {
  if (piecesOfRecord_.empty()) return {};
  const auto it = piecesOfRecord_.find(nodes_[id].mftRecord);
  return it != piecesOfRecord_.end() ? std::span<const DataPiece>(it->second) : std::span<const DataPiece>();
}

std::string NtfsTree::PathOfRecord(std::uint64_t mftRecord) const {
  if (mftRecord == FILE_root) return "\\";
  if (mftRecord >= nodeOfRecord_.size() || nodeOfRecord_[mftRecord] == kNoNode) return {};
  return PathOf(nodeOfRecord_[mftRecord]);
}

std::string NtfsTree::PathOf(NodeId id) const {
  std::string path;
  for (; id != kRootNode && id != kNoNode; id = nodes_[id].parent) path.insert(0, "\\" + nodes_[id].name);
  return path;
}

namespace {}  // namespace

// What a listing and a move need of one file's base record.
struct FileFacts {
  bool directory = false;
  std::uint32_t flags = 0;     // $STANDARD_INFORMATION's file attributes
  std::uint64_t size = 0;      // of the unnamed $DATA; 0 when there is none
  std::vector<Run> runs;       // of a non-resident unnamed $DATA; a folder's, of its index allocation
  bool attributeList = false;  // a folder's: its index allocation is not all in its base record
  // A file's with an attribute list: where each piece of its unnamed $DATA lies; empty when they
  // cannot all be told, and the file is then not moved.
  std::vector<DataPiece> pieces;
  // Ready for the next record, keeping what the lists allocated: $MFT's reading gives the facts
  // of a million records one after the other.
  void Clear() {
    directory = false;
    flags = 0;
    size = 0;
    runs.clear();
    attributeList = false;
    pieces.clear();
  }
};

namespace {

// The facts of a plain record (no attribute list; its unnamed $DATA, if any, resident or neither
// compressed, sparse nor encrypted) read from its bytes as $MFT's reading gave them, which spares the
// library's inode for each of a volume's files. False, with nothing decided, for every other
// record and for anything unexpected in it: the library then reads it as before.
bool FactsFromBytes(const ntfs_volume* volume, const std::uint8_t* raw, FileFacts* facts) {
  const std::uint32_t size = volume->mft_record_size;
  if (size == 0 || size > 4096) return false;
  alignas(8) std::uint8_t bytes[4096];
  if (!FixedUpRecord(raw, size, bytes)) return false;
  const auto* m = reinterpret_cast<const MFT_RECORD*>(bytes);
  const RecordLayout layout = ScanRecord(bytes, size);
  if (m->base_mft_record != 0 || !layout.sound || layout.attributeList || layout.severalUnnamedData ||
      layout.standardInformation == 0)
    return false;
  {
    const auto* a = reinterpret_cast<const ATTR_RECORD*>(bytes + layout.standardInformation);
    const std::uint32_t length = le32_to_cpu(a->length);
    const std::uint32_t valueOffset = le16_to_cpu(a->value_offset);
    const std::uint32_t valueLength = le32_to_cpu(a->value_length);
    if (a->non_resident || valueLength < offsetof(STANDARD_INFORMATION, owner_id) || valueOffset > length ||
        valueLength > length - valueOffset)
      return false;
    facts->flags =
        le32_to_cpu(reinterpret_cast<const STANDARD_INFORMATION*>(bytes + layout.standardInformation + valueOffset)
                        ->file_attributes);
  }
  const auto* data =
      layout.unnamedData != 0 ? reinterpret_cast<const ATTR_RECORD*>(bytes + layout.unnamedData) : nullptr;
  facts->directory = (m->flags & MFT_RECORD_IS_DIRECTORY) != 0;
  if (facts->directory) return FolderIndexRuns(volume, bytes, layout, &facts->runs);
  if (data == nullptr) return true;
  if (!data->non_resident) {
    const std::uint32_t valueOffset = le16_to_cpu(data->value_offset);
    const std::uint32_t valueLength = le32_to_cpu(data->value_length);
    if (valueOffset > le32_to_cpu(data->length) || valueLength > le32_to_cpu(data->length) - valueOffset) return false;
    facts->size = valueLength;
    return true;
  }
  if (le32_to_cpu(data->length) < kNonResidentHeaderBytes ||
      data->flags & (ATTR_COMPRESSION_MASK | ATTR_IS_SPARSE | ATTR_IS_ENCRYPTED))
    return false;
  if (sle64_to_cpu(data->lowest_vcn) != 0 || le16_to_cpu(data->mapping_pairs_offset) >= le32_to_cpu(data->length))
    return false;
  const std::int64_t highest = sle64_to_cpu(data->highest_vcn);
  const std::int64_t clusters = sle64_to_cpu(data->allocated_size) >> volume->cluster_size_bits;
  if (highest != 0 && highest != clusters - 1) return false;  // the library calls that corrupt
  runlist_element* rl = ntfs_mapping_pairs_decompress(volume, data, nullptr);
  if (rl == nullptr) return false;
  CoalescedRunsInto(rl, &facts->runs);
  std::free(rl);
  facts->size = static_cast<std::uint64_t>(sle64_to_cpu(data->data_size));
  return true;
}

// A folder's index allocation as the library reads it, wherever its records keep it; moved only
// when its base record holds all of it (NtfsFolderIndex.h), else noted as spanning records.
bool FolderFactsFromLibrary(ntfs_volume* volume, ntfs_inode* inode, FileFacts* facts, std::string* why) {
  facts->attributeList = false;
  ntfs_attr* index = ntfs_attr_open(inode, AT_INDEX_ALLOCATION, NTFS_INDEX_I30, 4);
  if (index == nullptr) {
    if (errno == ENOENT) return true;  // all in its root
    *why = Errno(("the index of folder record " + std::to_string(inode->mft_no) + " cannot be read").c_str());
    return false;
  }
  bool ok = true;
  if (!NAttrNonResident(index)) {
    // Not what NTFS writes, but nothing to move either: listed as before, never moved.
    facts->attributeList = true;
  } else if (ntfs_attr_map_whole_runlist(index) != 0) {
    *why = Errno(("the index of folder record " + std::to_string(inode->mft_no) + " cannot be read").c_str());
    ok = false;
  } else {
    facts->runs = CoalescedRuns(index->rl);
    facts->attributeList =
        FindFolderIndex(volume, reinterpret_cast<const std::uint8_t*>(inode->mrec), volume->mft_record_size).offset ==
        0;
  }
  ntfs_attr_close(index);
  return ok;
}

// The pieces of the unnamed $DATA (of `clusters` clusters) as the inode's attribute list names
// them, each up to where the next begins. Empty when the list does not describe them one after the
// other from VCN 0, or the data is compressed: a compression unit may lie across two pieces.
std::vector<DataPiece> DataPieces(const ntfs_inode* inode, bool compressed, std::int64_t clusters) {
  std::vector<DataPiece> pieces;
  if (inode->attr_list == nullptr || compressed) return pieces;
  const std::uint8_t* list = inode->attr_list;
  for (std::uint32_t at = 0; at + offsetof(ATTR_LIST_ENTRY, name) <= inode->attr_list_size;) {
    const auto* entry = reinterpret_cast<const ATTR_LIST_ENTRY*>(list + at);
    const std::uint32_t length = le16_to_cpu(entry->length);
    if (length < offsetof(ATTR_LIST_ENTRY, name) || length > inode->attr_list_size - at) return {};
    if (entry->type == AT_DATA && entry->name_length == 0) {
      const std::int64_t lowest = sle64_to_cpu(entry->lowest_vcn);
      if (pieces.empty() ? lowest != 0 : lowest <= pieces.back().lowestVcn) return {};
      if (!pieces.empty()) pieces.back().highestVcn = lowest - 1;
      pieces.push_back({MREF_LE(entry->mft_reference), lowest, 0});
    }
    at += length;
  }
  if (pieces.empty() || pieces.back().lowestVcn >= clusters) return {};
  pieces.back().highestVcn = clusters - 1;
  return pieces;
}

// The facts as the library reads them; false (and *why) when the record or its runs cannot be
// read.
bool FactsFromLibrary(ntfs_volume* volume, std::uint64_t mftRecord, FileFacts* facts, std::string* why) {
  ntfs_inode* inode = ntfs_inode_open(volume, static_cast<MFT_REF>(mftRecord));
  if (inode == nullptr) {
    *why = Errno(("MFT record " + std::to_string(mftRecord) + " cannot be read").c_str());
    return false;
  }
  facts->directory = (inode->mrec->flags & MFT_RECORD_IS_DIRECTORY) != 0;
  facts->flags = le32_to_cpu(inode->flags);
  facts->attributeList = NInoAttrList(inode);
  bool ok = true;
  if (facts->directory) {
    ok = FolderFactsFromLibrary(volume, inode, facts, why);
  } else {
    ntfs_attr* data = ntfs_attr_open(inode, AT_DATA, AT_UNNAMED, 0);
    if (data != nullptr) {
      facts->size = static_cast<std::uint64_t>(data->data_size);
      if (NAttrNonResident(data)) {
        if (ntfs_attr_map_whole_runlist(data) != 0) {
          *why = Errno(("the runs of MFT record " + std::to_string(mftRecord) + " cannot be read").c_str());
          ok = false;
        } else {
          facts->runs = CoalescedRuns(data->rl);
          if (facts->attributeList)
            facts->pieces = DataPieces(inode, NAttrCompressed(data), data->allocated_size >> volume->cluster_size_bits);
        }
      }
      ntfs_attr_close(data);
    }
  }
  ntfs_inode_close(inode);
  return ok;
}

}  // namespace

void NtfsTree::GiveFacts(ntfs_volume* volume, NodeId id, FileFacts& facts) {
  std::uint32_t bits = facts.flags & kListedBits;
  if (facts.directory) bits |= kAttrDirectory;
  std::string damage;
  Unmovable unmovable = Unmovable::kNo;
  // The library maps runs as the record states them; one past the end would have a move
  // read (and free) clusters the volume does not have.
  for (const Run& run : facts.runs) {
    if (run.lcn >= 0 && (run.lcn >= volume->nr_clusters || run.length > volume->nr_clusters - run.lcn)) {
      damage = "its run at VCN " + std::to_string(run.vcn) + " (" + std::to_string(run.length) +
               " clusters from cluster " + std::to_string(run.lcn) + ") lies past the end of the volume (" +
               std::to_string(volume->nr_clusters) + " clusters)";
      break;
    }
  }
  // Compressed and encrypted files move as raw clusters (NtfsRangeRemap.h); a folder with an
  // attribute list only when its base record holds its whole index allocation.
  // A file with an attribute list moves piece by piece when its pieces are known.
  if (facts.attributeList && (facts.directory || facts.pieces.empty())) unmovable = Unmovable::kAttributeList;
  // (Nearly every file has neither pieces nor damage: the maps are not even looked into for them.)
  if (facts.pieces.empty()) {
    if (!piecesOfRecord_.empty()) piecesOfRecord_.erase(nodes_[id].mftRecord);
  } else {
    piecesOfRecord_[nodes_[id].mftRecord] = std::move(facts.pieces);
  }
  if (damage.empty()) {
    if (!damageOfRecord_.empty()) damageOfRecord_.erase(nodes_[id].mftRecord);
  } else {
    damageOfRecord_[nodes_[id].mftRecord] = damage;
  }
  // A file read again (through the library, after its bytes did not tell) keeps its place.
  std::uint32_t first = static_cast<std::uint32_t>(runs_.size());
  const auto count = static_cast<std::uint32_t>(facts.runs.size());
  if (count <= nodes_[id].runCount) {
    first = nodes_[id].firstRun;
    std::copy(facts.runs.begin(), facts.runs.begin() + count, runs_.begin() + first);
  } else {
    runs_.insert(runs_.end(), facts.runs.begin(), facts.runs.end());
  }
  NodeId name = id;
  do {
    Node& node = nodes_[name];
    node.attributes = bits == 0 ? kAttrNormal : bits;
    node.size = facts.directory ? 0 : facts.size;
    node.firstRun = first;
    node.runCount = count;
    node.damaged = !damage.empty();
    node.unmovable = unmovable;
    if (node.parent == kRootNode && IsWindowsSystemFileName(node.name, *case_))
      node.unmovable = Unmovable::kWindowsKeeps;
    name = node.nextName;
  } while (name != kNoNode && name != id);
}

bool NtfsTree::ReadFileFromLibrary(ntfs_volume* volume, NodeId id, std::string* why) {
  FileFacts facts;
  const bool ok = FactsFromLibrary(volume, nodes_[id].mftRecord, &facts, why);
  GiveFacts(volume, id, facts);
  return ok;
}

bool NtfsTree::ReadFacts(ntfs_volume* volume, const RecordVisitor& alsoEach, std::string* why) {
  // Records whose bytes did not tell, read through the library after the reading.
  std::vector<std::uint64_t> left;
  FileFacts facts;
  const bool read = ForEachMftRecord(
      volume,
      [&](std::uint64_t record, const std::uint8_t* raw) {
        alsoEach(record, raw);
        const NodeId id = nodeOfRecord_[record];
        if (id == kNoNode) return;
        facts.Clear();
        if (FactsFromBytes(volume, raw, &facts))
          GiveFacts(volume, id, facts);
        else
          left.push_back(record);
      },
      why);
  if (!read) return false;
  // Node::firstRun counts to 2^32, and moves append runs: a volume with more than 2^31 runs (48 GiB
  // of them) is refused rather than misread.
  if (runs_.size() > UINT32_MAX / 2) {
    *why = "the volume's files have more runs than this program can hold";
    return false;
  }
  for (const std::uint64_t record : left) {
    if (!ReadFileFromLibrary(volume, nodeOfRecord_[record], why)) return false;
  }
  // Names of records past $MFT's initialised end, which the reading did not reach.
  for (NodeId id = 1; id < nodes_.size(); ++id) {
    if (nodes_[id].mftRecord >= nodeOfRecord_.size() && !ReadFileFromLibrary(volume, id, why)) return false;
  }
  // A folder its parent's index did not name as one (a junction's entry, say) is read now, as the
  // record says; its files' facts come from the library.
  FolderEntryReader reader(volume);
  for (NodeId id = 1; id < nodes_.size(); ++id) {
    if (!nodes_[id].IsDirectory() || (id < walked_.size() && walked_[id])) continue;
    int depth = 0;
    for (NodeId up = nodes_[id].parent; up != kRootNode && up != kNoNode; up = nodes_[up].parent) ++depth;
    if (!LoadFolder(volume, reader, id, depth + 1, true, why)) return false;
  }
  return true;
}

bool NtfsTree::LoadFolder(ntfs_volume* volume, FolderEntryReader& reader, NodeId folder, int depth, bool factsNow,
                          std::string* why) {
  if (depth > kMaxDepth) {
    *why = "the folders nest deeper than " + std::to_string(kMaxDepth) + " levels";
    return false;
  }
  if (walked_.size() <= folder) walked_.resize(folder + 1, false);
  walked_[folder] = true;
  // Read into the reader's list: it is used up before the folders below are read into it.
  std::vector<FolderEntry>& entries = reader.Entries();
  int error = 0;
  switch (reader.Read(nodes_[folder].mftRecord, &entries, &error)) {
    case EntriesRead::kListed:
      break;
    case EntriesRead::kDamaged:
      errno = error;
      *why =
          Errno(("the index of folder record " + std::to_string(nodes_[folder].mftRecord) + " cannot be read").c_str());
      return false;
    case EntriesRead::kLeftToLibrary:
      if (!EntriesFromLibrary(volume, nodes_[folder].mftRecord, &entries, why)) return false;
      break;
  }
  const auto first = static_cast<NodeId>(nodes_.size());
  byHash_.resize(first + entries.size());
  for (FolderEntry& entry : entries) {
    Node node;
    node.name = std::move(entry.name);
    node.mftRecord = entry.mftRecord;
    node.parent = folder;
    // Until its record is read, a node is what its folder's index says.
    node.attributes = entry.folder ? kAttrDirectory : kAttrNormal;
    const auto id = static_cast<NodeId>(nodes_.size());
    const std::uint32_t hash = NameHash(node.name, *case_);
    if (node.mftRecord < nodeOfRecord_.size()) {
      // A second name of a file already listed joins the ring of its names.
      NodeId& first = nodeOfRecord_[node.mftRecord];
      if (first == kNoNode) {
        first = id;
      } else {
        node.nextName = nodes_[first].nextName == kNoNode ? first : nodes_[first].nextName;
        nodes_[first].nextName = id;
      }
    }
    nodes_.push_back(std::move(node));
    byHash_[id] = {hash, id};
    if (factsNow && !ReadFileFromLibrary(volume, id, why)) return false;
  }
  const auto end = static_cast<NodeId>(nodes_.size());
  nodes_[folder].children = std::ranges::iota_view<NodeId, NodeId>(first, end);
  // Sorted by hash, then by id (listing order): of two names equal but for case, the one listed
  // first is met first.
  const auto index = byHash_.begin() + first;
  const std::size_t count = end - first;
  std::sort(index, index + static_cast<std::ptrdiff_t>(count));
  for (std::size_t i = 1; i < count; ++i) {
    for (std::size_t j = i; j-- > 0 && index[j].first == index[i].first;) {
      if (NamesEqual(nodes_[index[j].second].name, nodes_[index[i].second].name, *case_)) {
        nodes_[index[i].second].shadowed = true;
        break;
      }
    }
  }
  for (NodeId child = first; child < end; ++child) {
    if (nodes_[child].IsDirectory() && !LoadFolder(volume, reader, child, depth + 1, factsNow, why)) return false;
  }
  return true;
}

NodeId NtfsTree::FindChild(NodeId folder, std::string_view name) const {
  // Only the folder's own small index and the candidates are touched: a walk meets them in the
  // cache, where a volume-wide table would miss on nearly every lookup.
  const auto& children = nodes_[folder].children;
  const auto begin = byHash_.begin() + (children.empty() ? 0 : children.front());
  const auto end = begin + static_cast<std::ptrdiff_t>(children.size());
  const std::uint32_t hash = NameHash(name, *case_);
  auto it = std::lower_bound(begin, end, std::pair<std::uint32_t, NodeId>{hash, 0});
  for (; it != end && it->first == hash; ++it) {
    if (NamesEqual(nodes_[it->second].name, name, *case_)) return it->second;
  }
  return kNoNode;
}

NodeId NtfsTree::Find(const std::vector<std::string>& components, bool* parentFound) const {
  if (parentFound) *parentFound = false;
  if (nodes_.empty()) return kNoNode;
  NodeId node = kRootNode;
  for (std::size_t i = 0; i < components.size(); ++i) {
    // A file where a folder should be counts as a found parent, as on FAT volumes.
    if (i + 1 == components.size() && parentFound) *parentFound = true;
    if (!nodes_[node].IsDirectory()) return kNoNode;
    node = FindChild(node, components[i]);
    if (node == kNoNode) return kNoNode;
  }
  if (components.empty() && parentFound) *parentFound = true;
  return node;
}

NodeId NtfsTree::FindPath(std::string_view path, bool* parentFound) const {
  NodeId folder = kNoNode;
  std::string_view name;
  if (lastFolder_.Recall(path, &folder, &name)) {
    if (parentFound) *parentFound = true;
    // A walk opens a folder's files in listing order, the order their nodes were made in: the
    // node after the last one found is tried first, and taken only where the index would give it.
    const NodeId next = lastFound_ + 1;
    if (lastFound_ != kNoNode && next < nodes_.size() && nodes_[next].parent == folder && !nodes_[next].shadowed &&
        nodes_[next].name == name)
      return lastFound_ = next;
    const NodeId found = FindChild(folder, name);
    if (found != kNoNode) lastFound_ = found;
    return found;
  }
  if (parentFound) *parentFound = false;
  std::vector<std::string> components;
  if (!SplitVolumePath(path, &components)) return kNoNode;
  const NodeId node = Find(components, parentFound);
  if (node != kNoNode && node != kRootNode) {
    lastFolder_.Remember(path, nodes_[node].parent);
    lastFound_ = node;
  }
  return node;
}

}  // namespace vornel::ntfs
