/*
 * Mounts drive images for one run and records the path under each letter, so a volume's disk kind
 * can be read from what was mounted there or asked of the system. MountedDrives holds the mounted
 * letters and unmounts them when destroyed. The free functions find the program's folder and files
 * and list a folder's images.
 */
#include "tools/DriveMount.h"

#include <system_error>

#include "common/VolumeChanges.h"
#include "common/VolumeQueries.h"
#include "engine/interface/Vornel.h"
#include "tools/Terminal.h"

namespace vornel::cli {

namespace fs = std::filesystem;

fs::path ProgramFolder() {
  const fs::path self = ProgramFile();
  std::error_code ec;
  // With no program file known, the current folder is used; current_path gives an empty path when
  // it fails.
  if (self.empty()) return fs::current_path(ec);
  return self.parent_path();
}

common::ProgramPaths ProgramFiles() { return common::ProgramPathsFor(ProgramFolder()); }

MountedDrives::~MountedDrives() {
  // Unmounts in the reverse of mounting order.
  for (auto it = mounted.rbegin(); it != mounted.rend(); ++it) VornelDrive_Unmount(it->c_str());
}

bool MountedDrives::Mount(const std::string& volume, const std::string& path, std::string* why) {
  if (!common::MountDriveImage(common::DriveImage{volume, path}, why)) return false;
  mounted.push_back(volume);
  // The path is stored under each name VolumesOfTargets gives for the letter, which is the key
  // DiskKindOf looks up.
  for (const std::string& name : common::VolumesOfTargets({volume})) paths_[name] = path;
  return true;
}

common::DiskKind MountedDrives::DiskKindOf(const std::string& volume) const {
  const std::vector<std::string> names = common::VolumesOfTargets({volume});
  if (names.empty()) return common::DiskKind::Unknown;
  const auto it = paths_.find(names.front());
  if (it != paths_.end()) return common::MountedPathKind(it->second);
  // Letters this object did not mount are asked of the system by their first character.
  return common::SystemVolumeKind(names.front()[0]);
}

std::vector<DriveSpec> ImagesInFolder(const fs::path& folder) {
  std::vector<DriveSpec> images;
  for (const common::DriveImage& image : common::DriveImagesIn(folder))
    images.push_back(DriveSpec{image.volume, image.path.string()});
  return images;
}

}  // namespace vornel::cli
