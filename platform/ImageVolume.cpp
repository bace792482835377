#include "platform/ImageVolume.h"

#include "platform/fatimage/FatVolume.h"
#ifndef _WIN32
#include "platform/ntfs/NtfsVolume.h"
#else
#include <cstdio>
#include <cstring>
#endif

namespace vornel {

#ifndef _WIN32

std::shared_ptr<MountedVolume> OpenImageVolume(const std::string& path, std::string* why) {
  if (ntfs::LooksLikeNtfs(path)) return ntfs::NtfsVolume::Open(path, why);
  return fat::FatVolume::Open(path, why);
}

#else

namespace {
// libntfs-3g has no Windows build, so the NTFS backend is not in this library; an NTFS image is
// recognised by its boot sector's OEM name only to refuse it with the reason instead of FAT's
// "not a FAT volume".
bool NamesNtfs(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char sector[11] = {};
  const bool read = std::fread(sector, 1, sizeof sector, file) == sizeof sector;
  std::fclose(file);
  return read && std::memcmp(sector + 3, "NTFS    ", 8) == 0;
}
}  // namespace

std::shared_ptr<MountedVolume> OpenImageVolume(const std::string& path, std::string* why) {
  if (NamesNtfs(path)) {
    if (why) *why = "NTFS images cannot be mounted on this system (its NTFS library is not available here)";
    return nullptr;
  }
  return fat::FatVolume::Open(path, why);
}

#endif

}  // namespace vornel
