#include "platform/ImageVolume.h"

#include "platform/backend/BootSignatures.h"
#include "platform/exfat/ExfatVolume.h"
#include "platform/fatimage/FatVolume.h"
#ifndef _WIN32
#include "platform/ntfs/NtfsVolume.h"
#endif

namespace vornel {

std::shared_ptr<MountedVolume> OpenImageVolume(const std::string& path, std::string* why) {
  const BootKind kind = BootKindOfFile(path);
  if (kind == BootKind::kExfat) return exfat::ExfatVolume::Open(path, why);
  if (kind == BootKind::kNtfs) {
#ifndef _WIN32
    return ntfs::NtfsVolume::Open(path, why);
#else
    // libntfs-3g has no Windows build, so the NTFS backend is not in this library; an NTFS image is
    // recognised only to refuse it with the reason instead of FAT's "not a FAT volume".
    if (why) *why = "NTFS images cannot be mounted on this system (its NTFS library is not available here)";
    return nullptr;
#endif
  }
  return fat::FatVolume::Open(path, why);
}

}  // namespace vornel
