// One file or folder as a walk found it, and its extents.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/volume/ExtentList.h"

namespace vornel {

// A text most records do without: one pointer while absent, copied with the record that holds it.
class RareText {
 public:
  RareText() = default;
  RareText(const RareText& other) { *this = other; }
  RareText& operator=(const RareText& other) {
    if (this != &other) text_ = other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr;
    return *this;
  }
  RareText(RareText&&) noexcept = default;
  RareText& operator=(RareText&&) noexcept = default;

  bool Empty() const { return !text_ || text_->empty(); }
  std::string_view View() const { return text_ ? std::string_view(*text_) : std::string_view(); }
  void Assign(std::string_view text) { text_ = text.empty() ? nullptr : std::make_unique<std::string>(text); }
  void Clear() { text_.reset(); }

 private:
  std::unique_ptr<std::string> text_;
};

struct FileRecord {
  // Full path: the walked folder's path (ending in a backslash) followed by the name; for a
  // single-file target, the target's path exactly as the target list holds it.
  std::string Path;
  std::uint32_t DirIndex = 0;       // index in DirectoryList of the folder it was found in
  std::uint32_t Ordinal = 0;        // index in ScannedList (analysis order), from 0
  std::uint64_t Size = 0;           // bytes
  std::uint64_t TotalClusters = 0;  // sum of the extents' lengths; 0 when reading them failed

  // The listing's attribute bits and the analysis' verdicts, one bit each: a volume has a record per
  // file, and fifteen bytes of flags were a tenth of one.
  bool IsArchive : 1 = false;       // 0x20
  bool IsCompressed : 1 = false;    // 0x800
  bool IsDirectory : 1 = false;     // 0x10
  bool IsEncrypted : 1 = false;     // 0x4000
  bool IsHidden : 1 = false;        // 0x2
  bool IsNormal : 1 = false;        // 0x80
  bool IsOffline : 1 = false;       // 0x1000
  bool IsReadOnly : 1 = false;      // 0x1
  bool IsReparsePoint : 1 = false;  // 0x400
  bool IsSparse : 1 = false;        // 0x200, also set when a run lies outside the volume or has no clusters
  bool IsSystem : 1 = false;        // 0x4
  bool IsTemporary : 1 = false;     // 0x100

  bool Excluded : 1 = false;    // left alone by the pass, counted unmovable by the analysis
  bool Movable : 1 = true;      // false when the extents could not be read, or offline/reparse/temporary
  bool Unreadable : 1 = false;  // opening the file or reading its extents failed

 private:
  // Here, beside the flags, to fill their word rather than one of its own.
  std::uint32_t nameOffset_ = 0;

 public:
  ExtentList Extents;

  // The entry's name as the listing gave it. Usually the tail of Path, so it is stored only when it
  // differs from that tail (a single-file target asked in other letter case).
  std::string_view Name() const {
    if (!nameStore_.Empty()) return nameStore_.View();
    return std::string_view(Path).substr(nameOffset_);
  }
  // Call after Path is set.
  void SetName(std::string_view name) {
    if (name.size() <= Path.size() && std::string_view(Path).substr(Path.size() - name.size()) == name) {
      nameOffset_ = static_cast<std::uint32_t>(Path.size() - name.size());
      nameStore_.Clear();
    } else {
      nameOffset_ = static_cast<std::uint32_t>(Path.size());
      nameStore_.Assign(name);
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
  RareText nameStore_;
};

// The pass and the whole-volume defragmentation work only on these.
inline bool IsEligibleForMove(const FileRecord& r) {
  return !r.Extents.empty() && !r.Excluded && !r.IsDirectory && !r.IsSparse;
}

}  // namespace vornel
