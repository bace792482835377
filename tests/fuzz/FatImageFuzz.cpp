// Fuzzes the FAT, exFAT and NTFS volume readers: mount an arbitrary image from memory, list every folder,
// read every entry's runs and the bitmap. Whatever the bytes, this must not crash, hang or write.
// An image whose boot sector names NTFS goes to the NTFS backend (libntfs-3g), one naming exFAT to
// the exFAT backend, as at a mount.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/volume/IoctlLayouts.h"
#include "platform/exfat/ExfatVolume.h"
#include "platform/fatimage/FatVolume.h"
#include "platform/ntfs/NtfsVolume.h"

namespace {

using namespace vornel;

void Walk(MountedVolume& volume, const std::string& folder, int depth) {
  if (depth > 64) return;
  FindData data;
  const FindHandle find = volume.FindFirstFile(folder + "*.*", &data);
  if (find == kInvalidFindHandle) return;
  std::vector<FindData> entries;
  do entries.push_back(data);
  while (volume.FindNextFile(find, &data));
  volume.FindClose(find);
  for (const FindData& entry : entries) {
    if (entry.name == "." || entry.name == "..") continue;
    const bool dir = entry.attributes & kAttrDirectory;
    const std::string path = folder + entry.name;
    const Handle file = volume.CreateFile(path, 0, kFileShareRead, kOpenExisting, dir ? kFileFlagBackupSemantics : 0);
    if (file != kInvalidHandle) {
      std::uint8_t out[16 + 16 * 8];
      const StartingVcnInput in{0};
      std::uint32_t returned = 0;
      volume.DeviceIoControl(file, kFsctlGetRetrievalPointers, &in, sizeof in, out, sizeof out, &returned);
      volume.CloseHandle(file);
    }
    volume.PathIsDirectory(path);
    if (dir) Walk(volume, path + "\\", depth + 1);
  }
}

// Images large enough for FAT32 (32 MiB and more) are mostly zeros; such inputs come as
// "VZSP", the image size (32 bits), then chunks of (offset 32 bits, length 16 bits, bytes).
constexpr char kSparseMagic[4] = {'V', 'Z', 'S', 'P'};
constexpr std::uint32_t kSparseLimit = 36u << 20;  // enough for the smallest FAT32

std::uint32_t Le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24); }

std::vector<std::uint8_t> Expand(const std::uint8_t* data, std::size_t size) {
  if (size < 8 || std::memcmp(data, kSparseMagic, 4) != 0) return std::vector<std::uint8_t>(data, data + size);
  std::vector<std::uint8_t> image(std::min(Le32(data + 4), kSparseLimit), 0);
  for (std::size_t at = 8; at + 6 <= size;) {
    const std::uint32_t offset = Le32(data + at);
    const std::size_t length = std::min<std::size_t>(data[at + 4] | (data[at + 5] << 8), size - at - 6);
    if (offset < image.size())
      std::memcpy(image.data() + offset, data + at + 6, std::min<std::size_t>(length, image.size() - offset));
    at += 6 + length;
  }
  return image;
}

// Everything a reader answers about a mounted volume; none of it may write.
template <typename Volume>
void Exercise(Volume& volume) {
  Walk(volume, "E:\\", 0);
  const Handle device = volume.CreateFile("\\\\.\\E:", kGenericRead, kFileShareRead, kOpenExisting, 0);
  std::vector<std::uint8_t> bitmap(16 + 4096);
  const StartingLcnInput in{0};
  std::uint32_t returned = 0;
  volume.DeviceIoControl(device, kFsctlGetVolumeBitmap, &in, sizeof in, bitmap.data(),
                         static_cast<std::uint32_t>(bitmap.size()), &returned);
  DiskFreeSpace space;
  volume.GetDiskFreeSpace("E:\\", &space);
  volume.CloseHandle(device);
  // Names the first damaged entry, whatever the damage.
  (void)volume.WriteRefusal();
  if (volume.Device().SectorWrites() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> image = Expand(data, size);
  std::string why;
  if (image.size() >= 11 && std::memcmp(image.data() + 3, "NTFS    ", 8) == 0) {
    if (auto volume = ntfs::NtfsVolume::OpenMemory(&image, &why)) Exercise(*volume);
    return 0;
  }
  if (image.size() >= 11 && std::memcmp(image.data() + 3, "EXFAT   ", 8) == 0) {
    if (auto volume = exfat::ExfatVolume::OpenMemory(&image, &why)) Exercise(*volume);
    return 0;
  }
  if (auto volume = fat::FatVolume::OpenMemory(&image, &why)) Exercise(*volume);
  return 0;
}
