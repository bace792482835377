// One file or folder as a walk found it, and its extents.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vornel {

// One run of a file's clusters, in file order. Extent i begins at the file-relative cluster (VCN)
// equal to the sum of the lengths of extents 0 to i - 1.
struct Extent {
  std::uint64_t Lcn = 0;     // first cluster on the volume
  std::uint64_t Length = 0;  // clusters
};

struct FileRecord {
  // Full path: the walked folder's path (ending in a backslash) followed by the name; for a
  // single-file target, the target's path exactly as the target list holds it.
  std::string Path;
  std::uint32_t DirIndex = 0;       // index in DirectoryList of the folder it was found in
  std::uint32_t Ordinal = 0;        // index in ScannedList (analysis order), from 0
  std::uint64_t Size = 0;           // bytes
  std::uint64_t TotalClusters = 0;  // sum of the extents' lengths; 0 when reading them failed

  // The listing's attribute bits, one byte each.
  bool IsArchive = false;       // 0x20
  bool IsCompressed = false;    // 0x800
  bool IsDirectory = false;     // 0x10
  bool IsEncrypted = false;     // 0x4000
  bool IsHidden = false;        // 0x2
  bool IsNormal = false;        // 0x80
  bool IsOffline = false;       // 0x1000
  bool IsReadOnly = false;      // 0x1
  bool IsReparsePoint = false;  // 0x400
  bool IsSparse = false;        // 0x200, also set when a run lies outside the volume or has no clusters
  bool IsSystem = false;        // 0x4
  bool IsTemporary = false;     // 0x100

  bool Excluded = false;    // left alone by the pass, counted unmovable by the analysis
  bool Movable = true;      // false when the extents could not be read, or offline/reparse/temporary
  bool Unreadable = false;  // opening the file or reading its extents failed

  std::vector<Extent> Extents;

  // The entry's name as the listing gave it. Usually the tail of Path, so it is stored only when it
  // differs from that tail (a single-file target asked in other letter case).
  std::string_view Name() const {
    if (!nameStore_.empty()) return nameStore_;
    return std::string_view(Path).substr(nameOffset_);
  }
  // Call after Path is set.
  void SetName(std::string_view name) {
    if (name.size() <= Path.size() && std::string_view(Path).substr(Path.size() - name.size()) == name) {
      nameOffset_ = static_cast<std::uint32_t>(Path.size() - name.size());
      nameStore_.clear();
    } else {
      nameOffset_ = static_cast<std::uint32_t>(Path.size());
      nameStore_.assign(name);
    }
  }

  void SetAttributes(std::uint32_t attributes) {
    IsArchive = attributes & 0x20;
    IsCompressed = attributes & 0x800;
    IsDirectory = attributes & 0x10;
    IsEncrypted = attributes & 0x4000;
    IsHidden = attributes & 0x2;
    IsNormal = attributes & 0x80;
    IsOffline = attributes & 0x1000;
    IsReadOnly = attributes & 0x1;
    IsReparsePoint = attributes & 0x400;
    IsSparse = attributes & 0x200;
    IsSystem = attributes & 0x4;
    IsTemporary = attributes & 0x100;
  }

 private:
  std::string nameStore_;
  std::uint32_t nameOffset_ = 0;
};

// The pass and the whole-volume defragmentation work only on these.
inline bool IsEligibleForMove(const FileRecord& r) {
  return !r.Extents.empty() && !r.Excluded && !r.IsDirectory && !r.IsSparse;
}

}  // namespace vornel
