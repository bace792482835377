// The memory volume's answers to opening, closing, listing and path questions.
#include <algorithm>

#include "platform/memory/MemoryPaths.h"
#include "platform/memory/MemoryVolume.h"

namespace vornel {

using namespace memory_paths;

namespace {

// "\\.\X:" names the volume device; only the letter and the colon may follow the prefix.
bool IsDevicePath(const std::string& path, bool* other) {
  *other = path.size() >= 4 && path.compare(0, 4, "\\\\.\\") == 0;
  if (!*other) return false;
  return path.size() == 6 && path[5] == ':';
}

}  // namespace

Handle MemoryVolume::CreateFile(const std::string& path, std::uint32_t, std::uint32_t, std::uint32_t,
                                std::uint32_t flags) {
  bool deviceNamespace = false;
  if (IsDevicePath(path, &deviceNamespace)) {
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
  const EntryId id = deviceNamespace ? kNone : Resolve(path, &parentMissing);
  std::uint32_t error = kErrorSuccess;
  if (id == kNone) {
    error = parentMissing ? kErrorPathNotFound : kErrorFileNotFound;
  } else if ((entries_[id].attributes & kAttrDirectory) && !(flags & kFileFlagBackupSemantics)) {
    error = kErrorAccessDenied;  // a folder opens only with backup semantics
  } else if (auto fault = FaultFor(failOpen_, id)) {
    error = *fault;
  }
  const std::string shown = !recordCalls_ ? std::string() : id == kNone ? Key(path) : PathOf(id);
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
  if (Resolve(root) != kRootFolder) return Fail(kErrorPathNotFound);
  if (auto fault = failQuery_.find(static_cast<int>(Query::DiskFreeSpace)); fault != failQuery_.end())
    return Fail(fault->second);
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
  out->freeBytesAvailable = out->totalFreeBytes;
  lastError_ = kErrorSuccess;
  return true;
}

void MemoryVolume::FillFindData(EntryId id, FindData* out) const {
  const Entry& entry = entries_[id];
  out->attributes = entry.attributes;
  out->sizeHigh = static_cast<std::uint32_t>(entry.size >> 32);
  out->sizeLow = static_cast<std::uint32_t>(entry.size);
  out->name = entry.name;
}

// Gives the next entry of a listing: "." and ".." first (not in the root), then the children in
// the order they were added, each only when it matches the pattern.
bool MemoryVolume::NextFindEntry(Find& find, FindData* out) {
  if (find.single) return false;
  while (find.dotsLeft > 0) {
    const char* name = find.dotsLeft == 2 ? "." : "..";
    --find.dotsLeft;
    if (find.match.empty() || WildcardMatch(find.match, name)) {
      *out = FindData{};
      out->attributes = kAttrDirectory;
      out->name = name;
      return true;
    }
  }
  while (find.next != kNone) {
    const EntryId id = find.next;
    find.next = entries_[id].nextSibling;
    if (find.match.empty() || WildcardMatch(find.match, entries_[id].name)) {
      FillFindData(id, out);
      return true;
    }
  }
  return false;
}

FindHandle MemoryVolume::FindFirstFile(const std::string& pattern, FindData* out) {
  const ParsedPath parsed = Parse(pattern);
  if (!parsed.valid) {
    Fail(kErrorPathNotFound);
    return kInvalidFindHandle;
  }
  if (parsed.components.empty()) {  // the root itself is no entry of any listing
    Fail(kErrorFileNotFound);
    return kInvalidFindHandle;
  }
  const std::string_view last = parsed.components.back();
  Find find;
  if (HasWildcard(last)) {
    const std::string_view folderPath(pattern.data(), static_cast<std::size_t>(last.data() - pattern.data()));
    const EntryId folder = Resolve(folderPath);
    if (folder == kNone || !(entries_[folder].attributes & kAttrDirectory)) {
      Fail(kErrorPathNotFound);
      return kInvalidFindHandle;
    }
    find.folder = folder;
    find.next = entries_[folder].firstChild;
    find.dotsLeft = folder == kRootFolder ? 0 : 2;
    if (last != "*" && last != "*.*") find.match.assign(last);
    if (!NextFindEntry(find, out)) {
      Fail(kErrorFileNotFound);
      return kInvalidFindHandle;
    }
  } else {
    bool parentMissing = false;
    const EntryId id = Resolve(pattern, &parentMissing);
    if (id == kNone) {
      Fail(parentMissing ? kErrorPathNotFound : kErrorFileNotFound);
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
