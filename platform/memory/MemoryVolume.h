// An in-memory volume for tests and benchmarks.
//
// It answers every VolumeOps call the way Windows answers it for a real volume (partial results
// with error 234, moves only into clusters that are free on the volume, "." and ".." in listings),
// so the engine can be driven end to end without a disk. Tests build it in a few lines, mount it at
// a letter with Drives().Mount("E:", volume, &why), tell it to fail chosen calls, and inspect the
// clusters and the call log afterwards.
//
// Paths given to the builder and the inspection functions are volume-relative, with backslashes
// and no drive letter ("Docs\\a.txt"; "" is the root), or lettered. Paths the engine passes are
// read with the grammar every backend shares (platform/VolumePath.h), names compared and matched
// as platform/VolumeNames.h does with this volume's case table (Windows' default unless a test
// gives another), so this volume answers every path form as the FAT backend does;
// the letter is ignored because the drive table already routed by it.
//
// Used from one driver thread at a time; inspecting it from the test thread after the engine has
// returned is fine. Not locked.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/volume/FileRecord.h"
#include "engine/volume/VolumeOps.h"
#include "platform/CaseTable.h"
#include "platform/backend/ControlDispatch.h"
#include "platform/backend/MountedVolume.h"

namespace vornel {

// Lcn of a run that has no clusters (a sparse or compressed run; -1 in the retrieval pointers).
inline constexpr std::uint64_t kNoClusters = ~0ull;

class MemoryVolume final : public MountedVolume {
 public:
  // An entry of the volume (index into its table); the root folder is kRootFolder.
  using EntryId = std::uint32_t;
  static constexpr EntryId kRootFolder = 0;

  explicit MemoryVolume(std::uint64_t clusterCount, std::uint32_t bytesPerSector = 512,
                        std::uint32_t sectorsPerCluster = 8);
  ~MemoryVolume() override;

  // ---- Building ---------------------------------------------------------------------------------
  // Missing parent folders are created. AddFolder of an existing folder returns it; adding a file
  // over an existing entry, or a folder over a file, throws std::invalid_argument (a mistake in the
  // test, not a volume state).
  // A folder may own clusters (a FAT folder does); it can be moved like a file.
  EntryId AddFolder(const std::string& path, std::uint32_t attributes = kAttrDirectory,
                    std::vector<Extent> extents = {});
  // Marks the file's clusters used. Runs with Lcn kNoClusters have no clusters; runs may lie partly
  // or wholly outside the volume (only the part inside is marked). size defaults to the clusters'
  // bytes.
  EntryId AddFile(const std::string& path, std::vector<Extent> extents, std::uint32_t attributes = kAttrArchive,
                  std::optional<std::uint64_t> size = {});
  // Bulk building without path parsing: the name is one component, the parent an id from above.
  // No duplicate check (the caller's names are distinct), so a million entries go in quickly.
  EntryId AddFolderIn(EntryId parent, std::string_view name, std::uint32_t attributes = kAttrDirectory,
                      std::vector<Extent> extents = {});
  EntryId AddFileIn(EntryId parent, std::string_view name, std::vector<Extent> extents,
                    std::uint32_t attributes = kAttrArchive, std::optional<std::uint64_t> size = {});
  void Reserve(std::size_t entries);
  // Names compare with `table` instead of Windows' default one (an NTFS volume carries its own);
  // only before anything is added, else std::invalid_argument.
  void UseCaseTable(std::shared_ptr<const CaseTable> table);
  const CaseTable& Case() const { return index_.Case(); }

  // Clusters used by no file (metadata, or another program's allocation after the engine read the
  // bitmap). MarkFree frees clusters whatever uses them (another program freed them).
  void MarkUsed(std::uint64_t lcn, std::uint64_t count);
  void MarkFree(std::uint64_t lcn, std::uint64_t count);
  void SetInformation(VolumeInformation information);

  // ---- Faults -----------------------------------------------------------------------------------
  // Each makes the chosen call fail with LastError = error and change nothing.
  enum class Query { Geometry, DiskFreeSpace, DiskFreeSpaceEx };
  void FailVolumeOpen(std::uint32_t error = kErrorAccessDenied);
  void FailQuery(Query query, std::uint32_t error = kErrorNotReady);
  // The nth FSCTL_GET_VOLUME_BITMAP request from now fails (1 = the next one). The engine makes two
  // requests per bitmap read (size, then the whole bitmap).
  void FailBitmapRead(std::uint32_t nth, std::uint32_t error = kErrorNotReady);
  void FailOpen(const std::string& path, std::uint32_t error = kErrorAccessDenied);
  void FailGetFileInformation(const std::string& path, std::uint32_t error = kErrorAccessDenied);
  void FailRetrieval(const std::string& path, std::uint32_t error);
  void FailMove(const std::string& path, std::uint32_t error = kErrorAccessDenied);
  // The next n move requests are answered as usual; every one after them fails.
  void FailMovesAfter(std::uint32_t n, std::uint32_t error = kErrorAccessDenied);
  void ClearFaults();
  // Makes the volume one that may be analysed but not changed (as a damaged or read-only FAT
  // volume): every move fails with kErrorWriteProtect and WriteRefusal() gives the reason. An
  // empty reason allows moves again.
  void SetWriteRefusal(std::string reason) { writeRefusal_ = std::move(reason); }

  // ---- Inspection -------------------------------------------------------------------------------
  std::uint64_t ClusterCount() const { return clusterCount_; }
  std::uint64_t BytesPerCluster() const { return std::uint64_t{bytesPerSector_} * sectorsPerCluster_; }
  std::uint64_t FreeClusters() const { return clusterCount_ - usedCount_; }
  bool IsClusterUsed(std::uint64_t lcn) const;
  bool Exists(const std::string& path) const;
  // The entry's extents now; throws std::invalid_argument for a path that does not exist.
  std::vector<Extent> ExtentsOf(const std::string& path) const;
  // Empty when no cluster belongs to two entries, every entry's clusters inside the volume are
  // marked used, and the used clusters are exactly the entries' clusters plus the reserved ones;
  // otherwise a description of the first difference found.
  std::string CheckConsistency() const;

  // The ordered call log: "open-volume", "close-volume", "open <path>", "open <path> fail",
  // "close <path>", "move <path> <vcn> <lcn> <count> ok|fail" (path volume-relative, as added; the
  // root is "\"). On by default; benchmarks switch it off.
  const std::vector<std::string>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  void RecordCalls(bool on) { recordCalls_ = on; }
  std::uint32_t OpenHandleCount() const { return static_cast<std::uint32_t>(handles_.size()); }
  std::uint32_t MoveRequests() const { return moveRequests_; }

  // ---- MountedVolume ----------------------------------------------------------------------------
  VolumeInformation Information() const override { return information_; }
  std::string WriteRefusal() const override { return writeRefusal_; }
  MoveFailureKind FirstMoveFailure(std::string* reason) const override { return moveFailures_.First(reason); }
  void ClearMoveFailure() override { moveFailures_.Clear(); }

  Handle CreateFile(const std::string& path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                    std::uint32_t flags) override;
  bool CloseHandle(Handle handle) override;
  bool DeviceIoControl(Handle handle, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                       std::uint32_t outSize, std::uint32_t* bytesReturned) override;
  std::uint32_t LastError() const override { return lastError_; }
  bool GetDiskFreeSpace(const std::string& root, DiskFreeSpace* out) override;
  bool GetDiskFreeSpaceEx(const std::string& root, DiskFreeSpaceEx* out) override;
  bool GetFileInformationByHandle(Handle handle) override;
  FindHandle FindFirstFile(const std::string& pattern, FindData* out) override;
  bool FindNextFile(FindHandle find, FindData* out) override;
  bool FindClose(FindHandle find) override;
  bool PathIsDirectory(const std::string& path) override;
  bool PathFileExists(const std::string& path) override;

 private:
  static constexpr EntryId kNone = 0xFFFFFFFFu;

  struct Entry {
    std::string name;             // one component, as added
    std::vector<Extent> extents;  // file order
    std::uint64_t size = 0;
    EntryId parent = kNone;
    EntryId firstChild = kNone;  // children in insertion order
    EntryId lastChild = kNone;
    EntryId nextSibling = kNone;
    std::uint32_t attributes = 0;
  };
  struct Open {
    EntryId entry = kNone;  // kNone: the volume device
  };
  struct Find {
    EntryId folder = kNone;
    EntryId next = kNone;       // next child to give
    std::uint8_t dotsLeft = 0;  // "." and ".." still to give
    std::string match;          // name pattern; empty for "all"
    bool single = false;        // a one-entry search that is used up
  };

  // Name lookup: open addressing over entry ids, keyed by (parent, name folded as VolumeNames does
  // with the volume's case table).
  class NameIndex {
   public:
    const CaseTable& Case() const { return *case_; }
    void UseCaseTable(std::shared_ptr<const CaseTable> table) { case_ = std::move(table); }
    void Reserve(std::size_t entries, const std::vector<Entry>& table);
    void Insert(EntryId id, const std::vector<Entry>& table);
    EntryId Find(EntryId parent, std::string_view name, const std::vector<Entry>& table) const;

   private:
    void Grow(std::size_t capacity, const std::vector<Entry>& table);
    std::shared_ptr<const CaseTable> case_ = DefaultCaseTable();
    std::vector<EntryId> slots_;
    std::size_t used_ = 0;
  };

  EntryId AddEntry(EntryId parent, std::string_view name, std::vector<Extent> extents, std::uint32_t attributes,
                   std::optional<std::uint64_t> size);
  EntryId EnsureFolders(const std::vector<std::string>& components, std::size_t count);
  // The entry an engine's path ("X:\a\b") names, or kNone; *parentMissing tells "path not found"
  // (the path is malformed or an entry on the way is missing) from "file not found".
  EntryId Resolve(std::string_view path, bool* parentMissing = nullptr) const;
  EntryId ResolveComponents(const std::vector<std::string>& components, std::size_t count,
                            bool* parentMissing = nullptr) const;
  // The entry a builder's path ("Docs\a.txt", "" or lettered) names, or kNone.
  EntryId ResolveBuilt(std::string_view path) const;
  std::string PathOf(EntryId id) const;
  std::string FaultKey(EntryId id) const;
  // The error a per-path fault table holds for the entry, or none (cheap while the table is empty).
  std::optional<std::uint32_t> FaultFor(const std::unordered_map<std::string, std::uint32_t>& faults, EntryId id) const;
  bool Fail(std::uint32_t error);
  void Log(std::string line);
  void FillFindData(EntryId id, FindData* out) const;
  bool NextFindEntry(Find& find, FindData* out);

  // The answers DispatchControl routes requests to.
  template <class Backend, class FileId>
  friend bool vornel::DispatchControl(Backend&, std::uint32_t, bool, FileId, const ControlBuffers&);
  bool DriveGeometry(const ControlBuffers& buffers);
  bool VolumeBitmap(const ControlBuffers& buffers);
  bool RetrievalPointers(EntryId id, const ControlBuffers& buffers);
  bool MoveFile(const ControlBuffers& buffers);
  // A reply's outcome: true on success (the last error cleared), else Fail(error).
  bool Answered(std::uint32_t error);

  void SetRange(std::uint64_t lcn, std::uint64_t count, bool used);
  bool RangeFree(std::uint64_t lcn, std::uint64_t count) const;
  void MarkExtents(const std::vector<Extent>& extents);

  std::uint64_t clusterCount_;
  std::uint32_t bytesPerSector_;
  std::uint32_t sectorsPerCluster_;
  std::vector<std::uint64_t> used_;      // 1 = in use; bit (c % 64) of word c / 64
  std::vector<std::uint64_t> reserved_;  // clusters marked used by no file (empty until MarkUsed)
  std::uint64_t usedCount_ = 0;
  VolumeInformation information_;

  std::vector<Entry> entries_;
  NameIndex index_;
  std::unordered_map<Handle, Open> handles_;
  std::unordered_map<FindHandle, Find> finds_;
  std::int64_t nextHandle_ = 1;
  std::uint32_t lastError_ = kErrorSuccess;

  std::vector<std::string> calls_;
  bool recordCalls_ = true;
  std::uint32_t moveRequests_ = 0;

  // Faults, keyed by the folded volume-relative path.
  std::optional<std::uint32_t> failVolumeOpen_;
  std::unordered_map<int, std::uint32_t> failQuery_;
  std::unordered_map<std::uint32_t, std::uint32_t> failBitmapAt_;  // request number -> error
  std::uint32_t bitmapRequests_ = 0;
  std::unordered_map<std::string, std::uint32_t> failOpen_, failInfo_, failRetrieval_, failMove_;
  std::optional<std::uint32_t> failMovesAt_;  // move request number from which all fail
  std::uint32_t failMovesError_ = 0;
  std::string writeRefusal_;
  MoveFailureRecord moveFailures_;
};

}  // namespace vornel
