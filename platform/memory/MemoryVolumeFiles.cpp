// The memory volume's answers to opening, closing, listing and path questions.
#include <algorithm>

#include "platform/VolumeNames.h"
#include "platform/VolumePath.h"
#include "platform/memory/MemoryBuilderPaths.h"
#include "platform/memory/MemoryVolume.h"

namespace vornel {

Handle MemoryVolume::CreateFile(const std::string& path, std::uint32_t, std::uint32_t, std::uint32_t,
                                std::uint32_t flags) {
  // The volume and file handles take numbers from one counter that find handles also use, so no
  // two open handles share a number.
  if (IsDevicePath(path)) {
    if (failVolumeOpen_) {
      Log("open-volume fail");
      Fail(*failVolumeOpen_);
      return kInvalidHandle;
    }
    const Handle handle = nextHandle_++;
    handles_[handle] = Open{kNone};
    Log("open-volume");
    lastError_ = kErrorSuccess;
    return handle;
  }
  bool parentMissing = false;
  // A missing entry gives path-not-found when the path is malformed or a folder along it is
  // missing, and file-not-found otherwise.
  const EntryId id = Resolve(path, &parentMissing);
  std::uint32_t error = kErrorSuccess;
  if (id == kNone) {
    error = parentMissing ? kErrorPathNotFound : kErrorFileNotFound;
  } else if ((entries_[id].attributes & kAttrDirectory) && !(flags & kFileFlagBackupSemantics)) {
    error = kErrorAccessDenied;  // a folder opens only with backup semantics
  } else if (auto fault = FaultFor(failOpen_, id)) {
    error = *fault;
  }
  // The name is built only while calls are being recorded. An entry that does not exist has no
  // PathOf, so it is shown by the BuilderKey of the path the caller gave.
  const std::string shown = !recordCalls_ ? std::string() : id == kNone ? BuilderKey(path, Case()) : PathOf(id);
  if (error != kErrorSuccess) {
    Log("open " + shown + " fail");
    Fail(error);
    return kInvalidHandle;
  }
  const Handle handle = nextHandle_++;
  handles_[handle] = Open{id};
  Log("open " + shown);
  lastError_ = kErrorSuccess;
  return handle;
}

bool MemoryVolume::CloseHandle(Handle handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return Fail(kErrorInvalidHandle);
  if (recordCalls_) Log(it->second.entry == kNone ? "close-volume" : "close " + PathOf(it->second.entry));
  handles_.erase(it);
  lastError_ = kErrorSuccess;
  return true;
}

// Only the per-path fault can make this fail. A volume handle always succeeds, and nothing is
// filled in.
bool MemoryVolume::GetFileInformationByHandle(Handle handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return Fail(kErrorInvalidHandle);
  if (it->second.entry != kNone) {
    if (auto fault = FaultFor(failInfo_, it->second.entry)) return Fail(*fault);
  }
  lastError_ = kErrorSuccess;
  return true;
}

bool MemoryVolume::GetDiskFreeSpace(const std::string& root, DiskFreeSpace* out) {
  // Only the root folder is accepted as the root argument.
  if (Resolve(root) != kRootFolder) return Fail(kErrorPathNotFound);
  if (auto fault = failQuery_.find(static_cast<int>(Query::DiskFreeSpace)); fault != failQuery_.end())
    return Fail(fault->second);
  // The counts are 32-bit, so they are capped; for example, 5,000,000,000 clusters are reported as
  // 4294967295.
  constexpr std::uint64_t kSaturated = 0xFFFFFFFFull;
  out->sectorsPerCluster = sectorsPerCluster_;
  out->bytesPerSector = bytesPerSector_;
  out->freeClusters = static_cast<std::uint32_t>(std::min(FreeClusters(), kSaturated));
  out->totalClusters = static_cast<std::uint32_t>(std::min(clusterCount_, kSaturated));
  lastError_ = kErrorSuccess;
  return true;
}

bool MemoryVolume::GetDiskFreeSpaceEx(const std::string& root, DiskFreeSpaceEx* out) {
  if (Resolve(root) != kRootFolder) return Fail(kErrorPathNotFound);
  if (auto fault = failQuery_.find(static_cast<int>(Query::DiskFreeSpaceEx)); fault != failQuery_.end())
    return Fail(fault->second);
  out->totalBytes = clusterCount_ * BytesPerCluster();
  out->totalFreeBytes = FreeClusters() * BytesPerCluster();
  // The free bytes available to the caller always equal the total free bytes.
  out->freeBytesAvailable = out->totalFreeBytes;
  lastError_ = kErrorSuccess;
  return true;
}

void MemoryVolume::FillFindData(EntryId id, FindData* out) const {
  const Entry& entry = entries_[id];
  out->attributes = entry.attributes;
  // The 64-bit size is split into two halves; for example, 0x100000005 gives sizeHigh 1 and
  // sizeLow 5.
  out->sizeHigh = static_cast<std::uint32_t>(entry.size >> 32);
  out->sizeLow = static_cast<std::uint32_t>(entry.size);
  out->name = entry.name;
}

// Gives the next entry of a listing: "." and ".." first (not in the root), then the children in
// the order they were added, each only when it matches the pattern.
bool MemoryVolume::NextFindEntry(Find& find, FindData* out) {
  // A single-entry search gave its one result in FindFirstFile, so every later call finds nothing.
  if (find.single) return false;
  while (find.dotsLeft > 0) {
    // dotsLeft 2 gives "." and dotsLeft 1 gives ".."; a dot name the pattern rejects is skipped
    // and not given later.
    const char* name = find.dotsLeft == 2 ? "." : "..";
    --find.dotsLeft;
    if (find.match.empty() || MatchesPattern(find.match, name, Case())) {
      *out = FindData{};
      out->attributes = kAttrDirectory;
      out->name = name;
      return true;
    }
  }
  while (find.next != kNone) {
    const EntryId id = find.next;
    find.next = entries_[id].nextSibling;
    if (find.match.empty() || MatchesPattern(find.match, entries_[id].name, Case())) {
      FillFindData(id, out);
      return true;
    }
  }
  return false;
}

FindHandle MemoryVolume::FindFirstFile(const std::string& pattern, FindData* out) {
  std::vector<std::string> components;
  // No components means the root path itself.
  if (!SplitVolumePath(pattern, &components) || components.empty()) {
    Fail(kErrorFileNotFound);  // "X:\\" itself is no entry of any listing, nor is a malformed path
    return kInvalidFindHandle;
  }
  bool parentMissing = false;
  // All components but the last name the folder to list; the last is the name or pattern to look
  // for.
  const EntryId folder = ResolveComponents(components, components.size() - 1, &parentMissing);
  if (folder == kNone || !(entries_[folder].attributes & kAttrDirectory)) {
    Fail(kErrorPathNotFound);
    return kInvalidFindHandle;
  }
  const std::string& last = components.back();
  Find find;
  if (HasWildcard(last)) {
    find.folder = folder;
    find.next = entries_[folder].firstChild;
    find.dotsLeft = folder == kRootFolder ? 0 : 2;
    // "*" and "*.*" leave match empty, so every child is listed, including names without a dot.
    if (last != "*" && last != "*.*") find.match = last;
    // The first match is returned by FindFirstFile itself; an empty listing gives file-not-found
    // and opens no handle.
    if (!NextFindEntry(find, out)) {
      Fail(kErrorFileNotFound);
      return kInvalidFindHandle;
    }
  } else {
    // A name without wildcards is one lookup of the folded name. It gives no dots and needs no
    // scan of the children.
    const EntryId id = index_.Find(folder, last, entries_);
    if (id == kNone) {
      Fail(kErrorFileNotFound);
      return kInvalidFindHandle;
    }
    FillFindData(id, out);
    find.single = true;
  }
  const FindHandle handle = nextHandle_++;
  finds_[handle] = std::move(find);
  lastError_ = kErrorSuccess;
  return handle;
}

bool MemoryVolume::FindNextFile(FindHandle find, FindData* out) {
  auto it = finds_.find(find);
  if (it == finds_.end()) return Fail(kErrorInvalidHandle);
  // Running out gives no-more-files, but the handle stays open until FindClose is called.
  if (!NextFindEntry(it->second, out)) return Fail(kErrorNoMoreFiles);
  lastError_ = kErrorSuccess;
  return true;
}

bool MemoryVolume::FindClose(FindHandle find) {
  if (finds_.erase(find) == 0) return Fail(kErrorInvalidHandle);
  lastError_ = kErrorSuccess;
  return true;
}

bool MemoryVolume::PathIsDirectory(const std::string& path) {
  const EntryId id = Resolve(path);
  return id != kNone && (entries_[id].attributes & kAttrDirectory);
}

bool MemoryVolume::PathFileExists(const std::string& path) { return Resolve(path) != kNone; }

}  // namespace vornel
