// volumes: the mounted volumes with their file system, capacity, free space and kind of disk, then
// where the program keeps its files.
#include <cstdio>

#include "common/VolumeQueries.h"
#include "tools/Commands.h"
#include "tools/DriveMount.h"
#include "tools/ExitStatus.h"
#include "tools/JsonReport.h"
#include "tools/TextReport.h"
#include "tools/UserLocale.h"

namespace vornel::cli {

namespace fs = std::filesystem;

int RunVolumesCommand(const CliOptions& options) {
  MountedDrives drives;
  for (const DriveSpec& mount : options.drives) {
    std::string why;
    if (!drives.Mount(mount.volume, mount.path, &why))
      return ReportError(options, "image not mountable: " + mount.volume + "=" + mount.path + ": " + why, kExitRefused);
  }
  std::vector<UnmountedImage> unmounted;
  if (options.drives.empty()) {
    const fs::path folder = options.drivesFolder ? fs::path(*options.drivesFolder) : ProgramFiles().DrivesFolder();
    std::error_code ec;
    if (options.drivesFolder && !fs::is_directory(folder, ec))
      return ReportError(options, "not found: the drives folder " + folder.string() + " does not exist", kExitRefused);
    for (const DriveSpec& image : ImagesInFolder(folder)) {
      std::string why;
      if (!drives.Mount(image.volume, image.path, &why)) unmounted.push_back({image.volume, image.path, why});
    }
  }
  const common::DigitSeparators separators = UserDigitSeparators();
  // Every mounted letter, A: too (the desktop program leaves A: out of its list).
  std::vector<common::VolumeInfo> volumes = common::ListVolumes();
  for (common::VolumeInfo& volume : volumes) volume.disk = drives.DiskKindOf(volume.root);
  if (options.json) {
    std::fputs(JsonVolumes(volumes, unmounted, ProgramFiles(), separators).c_str(), stdout);
  } else {
    std::fputs(VolumeTable(volumes, separators).c_str(), stdout);
    for (const UnmountedImage& image : unmounted)
      std::fputs((image.volume + " " + image.path + " not mounted: " + image.reason + "\n").c_str(), stdout);
    // Where this program keeps its history and finds drives/ (beside it, or the user's folders).
    std::fputs(("\n" + common::DescribeProgramPaths(ProgramFiles())).c_str(), stdout);
  }
  return kExitDone;
}

}  // namespace vornel::cli
