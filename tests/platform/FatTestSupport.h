// Helpers shared by the FAT volume tests: mounting generated images at letters and reading what
// the volume answers through the drive table.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/interface/Vornel.h"
#include "engine/volume/IoctlLayouts.h"
#include "platform/DriveTable.h"
#include "platform/fatimage/FatLayout.h"
#include "platform/fatimage/FatVolume.h"
#include "tests/support/FatFixture.h"
#include "tests/support/LoopDevice.h"

namespace vornel::testing {

inline const FatImageOptions kFat12{12, 2048, 2, "VORNEL12"};
inline const FatImageOptions kFat16{16, 16384, 2, "VORNEL16"};
inline const FatImageOptions kFat32{32, 65536, 1, "VORNEL32"};

// An image as the fuzz target (tests/fuzz) takes a large one: "VZSP", the image size, then only
// the sectors that are not all zero, each as (offset 32 bits, length 16 bits, bytes).
inline std::vector<std::uint8_t> SparseFuzzSeed(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> seed = {'V', 'Z', 'S', 'P', 0, 0, 0, 0};
  fat::Store32(&seed[4], static_cast<std::uint32_t>(bytes.size()));
  for (std::size_t at = 0; at + 512 <= bytes.size(); at += 512) {
    if (std::all_of(bytes.begin() + at, bytes.begin() + at + 512, [](std::uint8_t b) { return b == 0; })) continue;
    std::uint8_t head[6];
    fat::Store32(head, static_cast<std::uint32_t>(at));
    fat::Store16(head + 4, 512);
    seed.insert(seed.end(), head, head + 6);
    seed.insert(seed.end(), bytes.begin() + at, bytes.begin() + at + 512);
  }
  return seed;
}

// Mounts through the library's export; fails the test with the library's reason when refused.
inline std::shared_ptr<fat::FatVolume> MountImage(const std::string& letter, const std::string& path) {
  if (!VornelDrive_Mount(letter.c_str(), path.c_str())) {
    ADD_FAILURE() << "mount refused: " << VornelDrive_LastError();
    return nullptr;
  }
  return std::dynamic_pointer_cast<fat::FatVolume>(Drives().Volume(letter[0]));
}

// Every path under folder ("E:\" or "E:\dir\"), depth first, folders with a trailing backslash.
inline void WalkAll(const std::string& folder, std::map<std::string, FindData>* found) {
  FindData data;
  const FindHandle find = Drives().FindFirstFile(folder + "*.*", &data);
  if (find == kInvalidFindHandle) return;
  do {
    if (data.name == "." || data.name == "..") continue;
    const bool dir = data.attributes & kAttrDirectory;
    const std::string path = folder + data.name + (dir ? "\\" : "");
    (*found)[path] = data;
    if (dir) WalkAll(path, found);
  } while (Drives().FindNextFile(find, &data));
  Drives().FindClose(find);
}

// The extents the volume reports for a path, as (lcn, length) pairs; nothing when it fails.
inline bool Extents(const std::string& path, std::vector<std::pair<std::int64_t, std::int64_t>>* extents,
                    std::uint32_t* error = nullptr, bool folder = false) {
  extents->clear();
  const Handle file =
      Drives().CreateFile(path, 0, kFileShareRead, kOpenExisting, folder ? kFileFlagBackupSemantics : 0);
  if (file == kInvalidHandle) {
    if (error) *error = Drives().LastError();
    return false;
  }
  std::vector<std::uint8_t> out(16 + 16 * 4096);
  const StartingVcnInput in{0};
  std::uint32_t returned = 0;
  const bool ok = Drives().DeviceIoControl(file, kFsctlGetRetrievalPointers, &in, sizeof in, out.data(),
                                           static_cast<std::uint32_t>(out.size()), &returned);
  if (error) *error = Drives().LastError();
  Drives().CloseHandle(file);
  if (!ok) return false;
  RetrievalPointersHeader header;
  std::memcpy(&header, out.data(), sizeof header);
  std::int64_t vcn = header.startingVcn;
  for (std::uint32_t i = 0; i < header.extentCount; ++i) {
    RetrievalExtent extent;
    std::memcpy(&extent, out.data() + 16 + 16 * i, sizeof extent);
    extents->emplace_back(extent.lcn, extent.nextVcn - vcn);
    vcn = extent.nextVcn;
  }
  return true;
}

// Issues one move request through the drive table on the volume of `path` ("E:\..."); returns
// the error (0 on success).
inline std::uint32_t RequestMove(const std::string& path, std::int64_t vcn, std::int64_t lcn, std::uint32_t count,
                                 bool folder = false) {
  const Handle volume =
      Drives().CreateFile("\\\\.\\" + path.substr(0, 2), kGenericRead | kGenericWrite, 3, kOpenExisting, 0);
  const Handle file =
      Drives().CreateFile(path, kGenericRead, kFileShareRead, kOpenExisting, folder ? kFileFlagBackupSemantics : 0);
  if (volume == kInvalidHandle || file == kInvalidHandle) return 0xFFFFFFFF;
  MoveFileData request{file, vcn, lcn, count, 0};
  const bool ok = Drives().DeviceIoControl(volume, kFsctlMoveFile, &request, sizeof request, nullptr, 0, nullptr);
  const std::uint32_t error = ok ? 0 : Drives().LastError();
  Drives().CloseHandle(file);
  Drives().CloseHandle(volume);
  return error;
}

// The clusters of a chain as the volume numbers them (FAT cluster - 2).
inline std::vector<std::int64_t> Expand(const std::vector<std::pair<std::int64_t, std::int64_t>>& extents) {
  std::vector<std::int64_t> clusters;
  for (const auto& [lcn, length] : extents)
    for (std::int64_t i = 0; i < length; ++i) clusters.push_back(lcn + i);
  return clusters;
}

// Sets FAT entry `cluster` to `value` in every FAT copy of the image at path (damage made on
// purpose, where no tool makes it).
inline void SetFatEntry(const std::string& path, std::uint32_t cluster, std::uint32_t value) {
  std::vector<std::uint8_t> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GE(bytes.size(), 512u);
  std::string why;
  const auto geometry = fat::ParseBootSector(bytes.data(), bytes.size(), &why);
  ASSERT_TRUE(geometry) << why;
  auto device = device::BlockDevice::OverMemory(&bytes);
  device->SetSectorSize(geometry->bytesPerSector);
  fat::FatTable table;
  ASSERT_TRUE(table.Load(*device, *geometry));
  table.Set(cluster, value);
  ASSERT_TRUE(table.WriteChanges(*device));
  std::ofstream(path, std::ios::binary | std::ios::in)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// What fsck.fat -n may print of a volume where a move or a batch stopped part-way: clusters
// nothing references, the second FAT behind the first, FSInfo's count left unknown. Anything else
// it prints, line by line, is a fault; empty when there is none.
inline std::string UnexpectedFsckFindings(const std::string& output) {
  std::istringstream lines(output);
  std::string unexpected;
  for (std::string line; std::getline(lines, line);) {
    static const char* allowed[] = {"fsck.fat",
                                    " files, ",
                                    "unused cluster",
                                    "FATs differ",
                                    "Using first FAT",
                                    "Leaving filesystem unchanged",
                                    "Free cluster summary uninitialized"};
    bool ok = line.empty();
    for (const char* text : allowed) ok = ok || line.find(text) != std::string::npos;
    if (!ok) unexpected += line + "\n";
  }
  return unexpected;
}

// A free run of `count` clusters near the end of the volume (as the volume numbers them), away
// from everything written; -1 when there is none.
inline std::int64_t FreeTarget(const fat::FatVolume& volume, std::uint32_t count) {
  const std::uint32_t clusters = volume.Shape().clusterCount;
  for (std::uint32_t start = clusters - count - 8; start > 0; --start) {
    bool free = true;
    for (std::uint32_t i = 0; i < count && free; ++i) free = volume.Table().Get(start + i + 2) == 0;
    if (free) return start;
  }
  return -1;
}

// Move requests on one open handle of the volume at E:, as a pass makes them (RequestMove opens
// and closes the volume each time, and a volume's close commits the batch).
class VolumeForMoves {
 public:
  VolumeForMoves() : volume_(Drives().CreateFile("\\\\.\\E:", kGenericRead | kGenericWrite, 3, kOpenExisting, 0)) {}
  ~VolumeForMoves() { Drives().CloseHandle(volume_); }
  VolumeForMoves(const VolumeForMoves&) = delete;
  VolumeForMoves& operator=(const VolumeForMoves&) = delete;
  // The error of one move of `path`'s clusters (0 on success).
  std::uint32_t Move(const std::string& path, std::int64_t vcn, std::int64_t lcn, std::uint32_t count) const {
    const Handle file = Drives().CreateFile(path, kGenericRead, kFileShareRead, kOpenExisting, 0);
    if (volume_ == kInvalidHandle || file == kInvalidHandle) return 0xFFFFFFFF;
    MoveFileData request{file, vcn, lcn, count, 0};
    const bool ok = Drives().DeviceIoControl(volume_, kFsctlMoveFile, &request, sizeof request, nullptr, 0, nullptr);
    const std::uint32_t error = ok ? 0 : Drives().LastError();
    Drives().CloseHandle(file);
    return error;
  }

 private:
  Handle volume_;
};

// Unmounts every letter, also when a test failed half-way.
struct UnmountAllOnExit {
  ~UnmountAllOnExit() { Drives().UnmountAll(); }
};

inline std::string Backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// What another program (mtools) does to a mounted image in the tests of changes made behind the
// library's back: a file added, one deleted, one extended.
enum class Change { Add, Delete, Extend };
struct ChangeCase {
  const char* name;
  Change change;
};
inline const ChangeCase kChanges[] = {
    {"Added", Change::Add}, {"Deleted", Change::Delete}, {"Extended", Change::Extend}};
inline void PrintTo(const ChangeCase& change, std::ostream* out) { *out << change.name; }

}  // namespace vornel::testing
