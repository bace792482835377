// Which backend mounts an image file or device: NTFS when its boot sector names NTFS, else FAT,
// whose mount refuses anything that is not FAT with the reason.
#pragma once

#include <memory>
#include <string>

#include "platform/backend/MountedVolume.h"

namespace vornel {

std::shared_ptr<MountedVolume> OpenImageVolume(const std::string& path, std::string* why);

}  // namespace vornel
