#include "platform/memory/LayoutCopy.h"

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "engine/volume/IoctlLayouts.h"
#include "platform/backend/RetrievedRuns.h"

namespace vornel {

namespace {

// The whole volume bitmap: first its size (a "more data" answer carries the header), then all of it.
bool ReadBitmap(MountedVolume& volume, Handle device, VolumeBitmapHeader* header, std::vector<std::uint8_t>* bits) {
  const StartingLcnInput input{0};
  std::vector<std::uint8_t> buffer(sizeof(VolumeBitmapHeader) + 8);
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::uint32_t returned = 0;
    const bool ok = volume.DeviceIoControl(device, kFsctlGetVolumeBitmap, &input, sizeof input, buffer.data(),
                                           static_cast<std::uint32_t>(buffer.size()), &returned);
    if (!ok && volume.LastError() != kErrorMoreData) return false;
    if (returned < sizeof(VolumeBitmapHeader)) return false;
    std::memcpy(header, buffer.data(), sizeof *header);
    if (header->startingLcn != 0 || header->bitmapSize <= 0) return false;
    const std::uint64_t bytes = (static_cast<std::uint64_t>(header->bitmapSize) + 7) / 8;
    if (ok) {
      if (returned < sizeof(VolumeBitmapHeader) + bytes) return false;
      bits->assign(buffer.begin() + sizeof(VolumeBitmapHeader), buffer.begin() + sizeof(VolumeBitmapHeader) + bytes);
      return true;
    }
    if (bytes > (std::uint64_t{1} << 32)) return false;  // more than any 32-bit request can carry
    buffer.assign(sizeof(VolumeBitmapHeader) + bytes, 0);
  }
  return false;
}

// The clusters runs describe, as the memory volume's builder takes them.
std::vector<Extent> ExtentsOf(const RetrievedRuns& runs) {
  std::vector<Extent> extents;
  std::int64_t vcn = runs.startingVcn;
  for (const RetrievalExtent& run : runs.extents) {
    const std::int64_t length = run.nextVcn - vcn;
    vcn = run.nextVcn;
    if (length <= 0) continue;
    extents.push_back(Extent{run.lcn == kNoLcn ? kNoClusters : static_cast<std::uint64_t>(run.lcn),
                             static_cast<std::uint64_t>(length)});
  }
  return extents;
}

class Copier {
 public:
  Copier(MountedVolume& volume, MemoryVolume& copy, std::string letter)
      : volume_(volume), copy_(copy), letter_(std::move(letter)) {}

  // Copies the folder's entries (and theirs) in the order the volume lists them. False when the
  // root cannot be listed; a folder deeper down that cannot be listed is copied empty and refuses
  // to be listed alike.
  bool CopyFolder(const std::string& relative, MemoryVolume::EntryId into) {
    FindData data;
    const std::string pattern = letter_ + "\\" + relative + (relative.empty() ? "" : "\\") + "*.*";
    const FindHandle find = volume_.FindFirstFile(pattern, &data);
    if (find == kInvalidFindHandle) return false;
    std::vector<std::pair<std::string, MemoryVolume::EntryId>> folders;
    do {
      if (data.name == "." || data.name == "..") continue;
      const std::string path = relative.empty() ? data.name : relative + "\\" + data.name;
      const bool folder = (data.attributes & kAttrDirectory) != 0;
      std::vector<Extent> extents = ReadExtents(path, folder);
      const std::uint64_t size = (std::uint64_t{data.sizeHigh} << 32) | data.sizeLow;
      const MemoryVolume::EntryId id =
          folder ? copy_.AddFolderIn(into, data.name, data.attributes, std::move(extents))
                 : copy_.AddFileIn(into, data.name, std::move(extents), data.attributes, size);
      if (folder) folders.emplace_back(path, id);
    } while (volume_.FindNextFile(find, &data));
    volume_.FindClose(find);
    for (const auto& [path, id] : folders)
      if (!CopyFolder(path, id)) unlisted_.push_back(path);
    return true;
  }

  // After the whole tree is built (a fault is keyed by path, and names the entry it fails).
  void ApplyRefusals() {
    for (const Refusal& refusal : refusals_) {
      if (refusal.stage == Stage::Open) copy_.FailOpen(refusal.path, refusal.error);
      if (refusal.stage == Stage::Information) copy_.FailGetFileInformation(refusal.path, refusal.error);
      if (refusal.stage == Stage::Runs) copy_.FailRetrieval(refusal.path, refusal.error);
    }
    for (const std::string& path : unlisted_) copy_.FailOpen(path, kErrorAccessDenied);
  }

 private:
  enum class Stage { Open, Information, Runs };
  struct Refusal {
    std::string path;
    std::uint32_t error = 0;
    Stage stage = Stage::Open;
  };

  // The entry's clusters, opened as the engine opens it; a refusal is kept, to be copied.
  std::vector<Extent> ReadExtents(const std::string& path, bool folder) {
    const Handle file = volume_.CreateFile(letter_ + "\\" + path, kGenericRead, kFileShareRead, kOpenExisting,
                                           folder ? kFileFlagBackupSemantics : 0);
    if (file == kInvalidHandle) {
      refusals_.push_back({path, volume_.LastError(), Stage::Open});
      return {};
    }
    std::vector<Extent> extents;
    RetrievedRuns runs;
    if (!volume_.GetFileInformationByHandle(file))
      refusals_.push_back({path, volume_.LastError(), Stage::Information});
    else if (!ReadRetrievedRuns(volume_, file, &runs))
      refusals_.push_back({path, volume_.LastError(), Stage::Runs});
    else
      extents = ExtentsOf(runs);
    volume_.CloseHandle(file);
    return extents;
  }

  MountedVolume& volume_;
  MemoryVolume& copy_;
  const std::string letter_;
  std::vector<Refusal> refusals_;
  std::vector<std::string> unlisted_;
};

}  // namespace

std::shared_ptr<MemoryVolume> CopyLayout(MountedVolume& volume, const std::string& volumeName, std::string* why) {
  const auto refuse = [why](std::string reason) -> std::shared_ptr<MemoryVolume> {
    if (why) *why = std::move(reason);
    return nullptr;
  };
  DiskFreeSpace space;
  if (!volume.GetDiskFreeSpace(volumeName + "\\", &space) || space.bytesPerSector == 0 || space.sectorsPerCluster == 0)
    return refuse("the volume's cluster size cannot be read");
  const Handle device =
      volume.CreateFile("\\\\.\\" + volumeName, kGenericRead, kFileShareRead | kFileShareWrite, kOpenExisting, 0);
  if (device == kInvalidHandle) return refuse("the volume cannot be opened");
  VolumeBitmapHeader header{};
  std::vector<std::uint8_t> bits;
  const bool bitmapRead = ReadBitmap(volume, device, &header, &bits);
  volume.CloseHandle(device);
  if (!bitmapRead) return refuse("the volume's bitmap cannot be read");

  auto copy = std::make_shared<MemoryVolume>(static_cast<std::uint64_t>(header.bitmapSize), space.bytesPerSector,
                                             space.sectorsPerCluster);
  copy->RecordCalls(false);
  Copier copier(volume, *copy, volumeName);
  if (!copier.CopyFolder("", MemoryVolume::kRootFolder)) return refuse("the volume's root folder cannot be listed");
  copier.ApplyRefusals();
  // Clusters in use by no listed entry (the file system's own structures, the root folder of a
  // FAT32 volume) stay in use; the copy never frees what the volume holds.
  const std::uint64_t clusters = static_cast<std::uint64_t>(header.bitmapSize);
  for (std::uint64_t lcn = 0; lcn < clusters;) {
    const auto reserved = [&](std::uint64_t c) { return (bits[c / 8] >> (c % 8) & 1) != 0 && !copy->IsClusterUsed(c); };
    if (!reserved(lcn)) {
      ++lcn;
      continue;
    }
    std::uint64_t end = lcn + 1;
    while (end < clusters && reserved(end)) ++end;
    copy->MarkUsed(lcn, end - lcn);
    lcn = end;
  }
  copy->SetInformation(volume.Information());
  copy->SetWriteRefusal(volume.WriteRefusal());
  return copy;
}

}  // namespace vornel
