#include "engine/volume/FileWalk.h"

#include <vector>

#include "engine/interface/EngineState.h"
#include "engine/volume/OpenFile.h"

namespace vornel {
namespace {

// What a walk does after an entry.
enum class Step { Next, Enter, LeaveFolder, Stop };

bool IsDotEntry(const std::string& name) { return name == "." || name == ".."; }

// Entered by the walks; a reparse-point folder may lead back to an ancestor.
bool IsEnterableFolder(const FindData& entry) {
  return (entry.attributes & kAttrDirectory) != 0 && (entry.attributes & kAttrReparsePoint) == 0;
}

// The open listing of one level of folder nesting.
struct Listing {
  FindHandle find;
  std::size_t pathLength;  // the folder's path is the walk's path buffer cut to this length
  std::uint32_t tag;
};

// Closes what is still open however the walk ends, an exception included.
class Listings : public std::vector<Listing> {
 public:
  explicit Listings(VolumeOps& ops) : ops_(ops) {}
  ~Listings() {
    while (!empty()) {
      ops_.FindClose(back().find);
      pop_back();
    }
  }
  Listings(const Listings&) = delete;
  Listings& operator=(const Listings&) = delete;

 private:
  VolumeOps& ops_;
};

// Lists the folder at path (ending in a backslash) depth first, in listing order, without
// recursion. path is the one path buffer of the walk: it always holds the folder being listed and
// is restored when the walk ends. stop() is asked before every entry; visit(entry, folder, tag,
// childTag) is called for every entry but "." and "..", and on Step::Enter the walk lists
// folder + name + "\" next, tagged childTag, before the next entry of the current folder.
template <class Stop, class Visit>
void WalkTree(VolumeOps& ops, std::string& path, std::uint32_t tag, Stop&& stop, Visit&& visit) {
  const std::size_t rootLength = path.size();
  Listings listings(ops);
  FindData entry;
  auto open = [&](std::uint32_t listingTag) {
    const std::size_t length = path.size();
    path.append("*.*");
    const FindHandle find = ops.FindFirstFile(path, &entry);
    path.resize(length);
    if (find == kInvalidFindHandle) return false;
    listings.push_back(Listing{find, length, listingTag});
    return true;
  };
  auto leave = [&] {
    ops.FindClose(listings.back().find);
    listings.pop_back();
    path.resize(listings.empty() ? rootLength : listings.back().pathLength);
  };

  bool haveEntry = open(tag);
  while (!listings.empty()) {
    if (!haveEntry && !ops.FindNextFile(listings.back().find, &entry)) {
      leave();
      continue;
    }
    haveEntry = false;
    if (stop()) break;
    if (IsDotEntry(entry.name)) continue;
    std::uint32_t childTag = 0;
    switch (visit(static_cast<const FindData&>(entry), static_cast<const std::string&>(path), listings.back().tag,
                  childTag)) {
      case Step::Next:
        break;
      case Step::LeaveFolder:
        leave();
        break;
      case Step::Stop:
        while (!listings.empty()) leave();
        break;
      case Step::Enter:
        path.append(entry.name).push_back('\\');
        if (open(childTag))
          haveEntry = true;
        else
          path.resize(listings.back().pathLength);
        break;
    }
  }
  while (!listings.empty()) leave();
}

// Everything of a record the listing and the extents decide; Path must be set.
// *file is left open for the visitor; the caller closes it.
void FillRecord(const WalkContext& walk, ExtentReader& reader, const FindData& entry, FileRecord& record,
                Handle* file) {
  record.SetName(entry.name);
  record.Size = (std::uint64_t{entry.sizeHigh} << 32) | entry.sizeLow;
  record.SetAttributes(entry.attributes);
  if (reader.Read(walk.ops, walk.volume.BitmapSize, record, file)) {
    std::uint64_t total = 0;
    for (const Extent& extent : record.Extents) total += extent.Length;
    record.TotalClusters = total;
  } else {
    record.Excluded = true;
    record.Movable = false;
  }
  if (record.IsSparse) record.Excluded = true;
  if (record.Movable && (record.IsOffline || record.IsReparsePoint || record.IsTemporary)) record.Movable = false;
  record.Ordinal = static_cast<std::uint32_t>(walk.volume.ScannedList.size());
}

// Hands the record to the visitor, then closes the file ReadExtents left open.
int VisitAndClose(const WalkContext& walk, RecordVisitor& visitor, FileRecord& record, Handle file) {
  const OpenFile open(walk.ops, file);
  return visitor.Visit(record, file);
}

bool LoopStopped(const WalkContext& walk) {
  return walk.stopCheck == StopCheck::LoopStopFlag && walk.loopStopFlag.load(std::memory_order_relaxed) == 1;
}

}  // namespace

void CountWalk(EngineState& engine, const std::string& folder, std::uint32_t& count) {
  std::string path = folder;
  std::string full;  // the reported file's path, reused
  WalkTree(
      engine.ops, path, 0, [&] { return engine.LoopStopRequested(); },
      [&](const FindData& entry, const std::string& parent, std::uint32_t, std::uint32_t&) {
        if ((entry.attributes & kAttrDirectory) != 0) return IsEnterableFolder(entry) ? Step::Enter : Step::Next;
        ++count;
        if ((count == 1 || count % 1000 == 0) && engine.Callbacks.fileScannedHookInstalled) {
          full.assign(parent).append(entry.name);
          HookFileScanned(engine, full, count);
        }
        return Step::Next;
      });
}

void CountAllEntries(VolumeOps& ops, const std::string& folder, std::uint32_t& count) {
  std::string path = folder;
  WalkTree(
      ops, path, 0, [] { return false; },
      [&](const FindData& entry, const std::string&, std::uint32_t, std::uint32_t&) {
        ++count;
        return IsEnterableFolder(entry) ? Step::Enter : Step::Next;
      });
}

void RecordWalk(const WalkContext& walk, const std::string& folder, RecordVisitor& visitor) {
  if (LoopStopped(walk)) return;
  std::string path = folder;
  ExtentReader reader;
  const auto folderIndex = static_cast<std::uint32_t>(walk.volume.DirectoryList.size() - 1);
  WalkTree(
      walk.ops, path, folderIndex, [&] { return LoopStopped(walk); },
      [&](const FindData& entry, const std::string& parent, std::uint32_t dirIndex, std::uint32_t& childIndex) {
        FileRecord record;
        record.Path.reserve(parent.size() + entry.name.size());
        record.Path.append(parent).append(entry.name);
        record.DirIndex = dirIndex;
        Handle file = kInvalidHandle;
        FillRecord(walk, reader, entry, record, &file);
        if (!VisitAndClose(walk, visitor, record, file)) return Step::LeaveFolder;
        if ((entry.attributes & kAttrDirectory) == 0) return Step::Next;
        if (LoopStopped(walk)) return Step::Stop;
        if (!IsEnterableFolder(entry)) return Step::Next;
        std::string child;
        child.reserve(parent.size() + entry.name.size() + 1);
        child.append(parent).append(entry.name).push_back('\\');
        walk.volume.DirectoryList.push_back(std::move(child));
        childIndex = static_cast<std::uint32_t>(walk.volume.DirectoryList.size() - 1);
        return Step::Enter;
      });
}

void RecordSingleFile(const WalkContext& walk, const std::string& path, RecordVisitor& visitor) {
  FindData entry;
  const FindHandle find = walk.ops.FindFirstFile(path, &entry);
  if (find == kInvalidFindHandle) return;
  struct CloseFind {
    VolumeOps& ops;
    FindHandle find;
    ~CloseFind() { ops.FindClose(find); }
  } closeFind{walk.ops, find};
  ExtentReader reader;
  do {
    FileRecord record;
    record.Path = path;
    Handle file = kInvalidHandle;
    FillRecord(walk, reader, entry, record, &file);
    if (!VisitAndClose(walk, visitor, record, file)) break;
  } while (walk.ops.FindNextFile(find, &entry));
}

}  // namespace vornel
