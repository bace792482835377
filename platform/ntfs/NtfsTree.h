// An NTFS volume's namespace and each file's placement, read whole at mount.
//
// Folders are listed from their records and index blocks (NtfsFolderEntries.h), files' facts from
// $MFT's one reading, and what either leaves aside through libntfs-3g. This keeps, for every name a
// listing shows, what the engine asks about: attributes, size, the runs of the unnamed $DATA
// attribute (a folder's: of its index allocation), and whether this backend may ever move the file
// (and if not, why). Files reached by two names (hard links) appear under both, as one file: their
// nodes are linked, and a move through either name changes the runs of all of them. The volume's
// own metadata files (MFT records below 16, and $Extend's) are not listed, as Windows does not list
// them; their clusters stay in use in the bitmap.
#pragma once

#include <cstdint>
#include <memory>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/CaseTable.h"
#include "platform/backend/FolderMemo.h"
#include "platform/ntfs/NtfsMftRecords.h"

struct _ntfs_volume;
struct _runlist_element;

namespace vornel::ntfs {

struct FileFacts;
class FolderEntryReader;

using NodeId = std::uint32_t;
inline constexpr NodeId kRootNode = 0;
inline constexpr NodeId kNoNode = ~0u;

// One run of a file: `lcn` is -1 for a run without clusters (sparse).
struct Run {
  std::int64_t vcn = 0;
  std::int64_t lcn = 0;
  std::int64_t length = 0;
};

// Why this backend never moves a file.
enum class Unmovable : std::uint8_t { kNo, kAttributeList, kWindowsKeeps };
// "the file's attributes span several MFT records", ...; empty for kNo.
std::string_view UnmovableText(Unmovable why);

// One name of the volume. A volume has about as many of these as files, so they hold only what
// listings, lookups and moves ask for, and nothing a few files need is kept in all of them.
struct Node {
  std::string name;
  std::uint64_t mftRecord = 0;
  std::uint64_t size = 0;
  // A folder's children in listing order: a folder's entries are made one after the other.
  std::ranges::iota_view<NodeId, NodeId> children;
  // The unnamed $DATA's runs, coalesced (NtfsTree::Runs); none when resident or absent. A folder's
  // are its index allocation's (NtfsFolderIndex.h), none when its index lies all in its root.
  std::uint32_t firstRun = 0;
  std::uint32_t runCount = 0;
  NodeId parent = kNoNode;
  // The next name of the same file (hard links), around in a ring; kNoNode when it has one name.
  NodeId nextName = kNoNode;
  std::uint32_t attributes = 0;  // as a listing reports them
  // A sibling listed earlier has the same name but for case (names in the POSIX namespace may);
  // a lookup by either name finds that sibling.
  bool shadowed = false;
  // The file's runs are untrustworthy (NtfsTree::DamageOf says how); it is reported unreadable and
  // never moved.
  bool damaged = false;
  Unmovable unmovable = Unmovable::kNo;
  bool IsDirectory() const;
  std::string_view UnmovableWhy() const { return UnmovableText(unmovable); }
};

// One piece of a file's unnamed $DATA when its runs are spread over several MFT records (an
// attribute list names each): the record holding it and the VCNs it maps. A move stays inside one
// piece, so that each switch is one record's write.
struct DataPiece {
  std::uint64_t mftRecord = 0;
  std::int64_t lowestVcn = 0;
  std::int64_t highestVcn = 0;
};

// A runlist as Windows reports it: runs that continue each other on the disk joined, runs the
// library has not mapped left out.
std::vector<Run> CoalescedRuns(const struct _runlist_element* rl);
// The same into *runs, whose capacity is reused.
void CoalescedRunsInto(const struct _runlist_element* rl, std::vector<Run>* runs);

class NtfsTree {
 public:
  // The tree as platform/backend/TreeListing.h lists it.
  using Id = NodeId;
  static constexpr NodeId kRoot = kRootNode;
  static constexpr NodeId kNone = kNoNode;

  // Reads every folder from the root, then $MFT once front to back (ForEachMftRecord), from which
  // plain file records are read without the library; `alsoEach` sees every record of that reading.
  // False (and *why) when $MFT, a record or a folder index cannot be read; the tree is then empty.
  bool Load(struct _ntfs_volume* volume, const RecordVisitor& alsoEach, std::string* why);
  void Clear();

  const Node& At(NodeId id) const { return nodes_[id]; }
  std::size_t Size() const { return nodes_.size(); }
  // The node the components name from the root; *parentFound tells whether all but the last exist.
  NodeId Find(const std::vector<std::string>& components, bool* parentFound = nullptr) const;
  // The same for a volume path ("X:\a\b"); kNoNode when the path is malformed.
  NodeId FindPath(std::string_view path, bool* parentFound = nullptr) const;
  // The child named so, ignoring case; of two names that differ only in case, the one listed first.
  NodeId FindChild(NodeId folder, std::string_view name) const;
  // How the volume upper-cases names: its own $UpCase, as read by the last Load.
  const CaseTable& Case() const { return *case_; }

  // The file's runs, the same under every name it has.
  std::span<const Run> Runs(NodeId id) const { return {runs_.data() + nodes_[id].firstRun, nodes_[id].runCount}; }
  // The file's new runs, under every name it has.
  void SetRuns(NodeId id, std::span<const Run> runs);
  // The pieces of a file whose unnamed $DATA an attribute list spreads over records, in VCN order;
  // empty for every other file (its runs are all in its base record).
  std::span<const DataPiece> Pieces(NodeId id) const;
  // The path ("\\docs\\a.bin") of the first name found of the file whose base record is
  // `mftRecord`; empty when no folder lists it.
  std::string PathOfRecord(std::uint64_t mftRecord) const;

  // What is wrong with a damaged file's runs ("its run at VCN 0 ..."); empty when it is sound.
  const std::string& DamageOf(NodeId id) const;

  // Damaged files found while reading: how many, and the first with what is wrong with it
  // ("\\data.bin: its run at VCN 0 ..."); empty when none is.
  std::size_t DamagedCount() const { return damagedCount_; }
  const std::string& FirstDamage() const { return firstDamage_; }

 private:
  // Lists the folder and, below it, every folder its index names as one. With `factsNow` each
  // entry's record is read at once through the library; else its facts come from $MFT's reading.
  bool LoadFolder(struct _ntfs_volume* volume, FolderEntryReader& reader, NodeId folder, int depth, bool factsNow,
                  std::string* why);
  // The facts of one file (from the record's bytes or the library) given to every name it has.
  bool ReadFileFromLibrary(struct _ntfs_volume* volume, NodeId id, std::string* why);
  void GiveFacts(struct _ntfs_volume* volume, NodeId id, FileFacts& facts);
  // Every node's facts from $MFT's reading, through the library where the bytes do not tell.
  bool ReadFacts(struct _ntfs_volume* volume, const RecordVisitor& alsoEach, std::string* why);
  std::string PathOf(NodeId id) const;
  std::vector<Node> nodes_;
  // Every folder's children by the hash of their names upper-cased as the volume does, then in
  // listing order: the entries of a folder's children are where its children's nodes are.
  std::vector<std::pair<std::uint32_t, NodeId>> byHash_;
  std::vector<NodeId> nodeOfRecord_;  // the first name's node by MFT record (kNoNode: none)
  std::unordered_map<std::uint64_t, std::string> damageOfRecord_;
  // By base record: the few files with an attribute list keep their pieces here, not in every node.
  std::unordered_map<std::uint64_t, std::vector<DataPiece>> piecesOfRecord_;
  // Every file's runs, one after the other (Node::firstRun): a vector per file would cost as much
  // again in its own header and allocation.
  std::vector<Run> runs_;
  std::vector<bool> walked_;  // by node: a folder whose index was read (during Load)
  std::shared_ptr<const CaseTable> case_ = DefaultCaseTable();
  mutable FolderMemo<NodeId> lastFolder_;
  mutable NodeId lastFound_ = kNoNode;  // the node the last lookup by path found
  std::size_t damagedCount_ = 0;
  std::string firstDamage_;
};

}  // namespace vornel::ntfs
