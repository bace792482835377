#include "tools/DriveMount.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "engine/interface/Vornel.h"

namespace vornel::cli {

namespace fs = std::filesystem;

fs::path ProgramFile() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec);
}

fs::path ProgramFolder() {
  const fs::path self = ProgramFile();
  std::error_code ec;
  if (self.empty()) return fs::current_path(ec);
  return self.parent_path();
}

MountedDrives::~MountedDrives() {
  for (auto it = mounted.rbegin(); it != mounted.rend(); ++it) VornelDrive_Unmount(it->c_str());
}

bool MountedDrives::Mount(const std::string& volume, const std::string& path, std::string* why) {
  if (VornelDrive_Mount(volume.c_str(), path.c_str()) == 0) {
    const char* reason = VornelDrive_LastError();
    *why = reason && *reason ? reason : "refused";
    return false;
  }
  mounted.push_back(volume);
  return true;
}

std::vector<DriveSpec> ImagesInFolder(const fs::path& folder) {
  std::vector<DriveSpec> images;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != 5 || name.compare(1, 4, ".img") != 0 || !std::isalpha(static_cast<unsigned char>(name[0])))
      continue;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    images.push_back(DriveSpec{std::string(1, letter) + ":", it->path().string()});
  }
  std::sort(images.begin(), images.end(), [](const DriveSpec& a, const DriveSpec& b) { return a.volume < b.volume; });
  // x.img and X.img both name X:; keep the first.
  images.erase(std::unique(images.begin(), images.end(),
                           [](const DriveSpec& a, const DriveSpec& b) { return a.volume == b.volume; }),
               images.end());
  return images;
}

}  // namespace vornel::cli
