// Mounting volumes at drive letters for one run: the images named with --drive, or every X.img in
// the drives folder. Everything mounted is unmounted (and so written out) when the object goes.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/DiskKind.h"
#include "common/ProgramPaths.h"
#include "tools/CliOptions.h"
#include "tools/Terminal.h"  // ProgramFile

namespace vornel::cli {

// The folder that holds the program file and the library.
std::filesystem::path ProgramFolder();

// Where the history file and drives/ lie: beside the program in a portable folder, else in the
// user's folders (common/ProgramPaths.h).
common::ProgramPaths ProgramFiles();

class MountedDrives {
 public:
  MountedDrives() = default;
  ~MountedDrives();
  MountedDrives(const MountedDrives&) = delete;
  MountedDrives& operator=(const MountedDrives&) = delete;

  // "E:" and a path; false with the library's reason when refused.
  bool Mount(const std::string& volume, const std::string& path, std::string* why);

  // The kind of disk under "E:": what was mounted there (an image file or a device), or else the
  // system's own volume at that letter.
  common::DiskKind DiskKindOf(const std::string& volume) const;

  // Images of the drives folder that could not be mounted, by letter ("E:"): why not.
  std::map<std::string, std::string> refused;
  std::vector<std::string> mounted;  // "E:", in mounting order

 private:
  std::map<std::string, std::string> paths_;  // what is mounted at "E:"
};

struct MountPlan {
  std::vector<DriveSpec> drives;  // what to mount
  bool explicitDrives = false;    // from --drive: a refusal ends the program
};

// The images of a drives folder (common::DriveImagesIn), as mount requests.
std::vector<DriveSpec> ImagesInFolder(const std::filesystem::path& folder);

}  // namespace vornel::cli
