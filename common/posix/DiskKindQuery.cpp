#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>

#include "common/DiskKind.h"

namespace vornel::common {

// Off Windows the only volumes are the images and devices the programs mount by path.
DiskKind SystemVolumeKind(char) { return DiskKind::Unknown; }

DiskKind MountedPathKind(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return DiskKind::Unknown;
  if (S_ISBLK(status.st_mode)) return BlockDeviceKind(major(status.st_rdev), minor(status.st_rdev), "/sys");
  return S_ISREG(status.st_mode) ? DiskKind::Image : DiskKind::Unknown;
}

}  // namespace vornel::common
