#include "platform/ImageVolume.h"

#include "platform/fatimage/FatVolume.h"
#include "platform/ntfs/NtfsVolume.h"

namespace vornel {

std::shared_ptr<MountedVolume> OpenImageVolume(const std::string& path, std::string* why) {
  if (ntfs::LooksLikeNtfs(path)) return ntfs::NtfsVolume::Open(path, why);
  return fat::FatVolume::Open(path, why);
}

}  // namespace vornel
