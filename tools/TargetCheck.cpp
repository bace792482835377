#include "tools/TargetCheck.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "engine/interface/Vornel.h"
#include "engine/interface/VornelProtocol.h"

namespace vornel::cli {

namespace {

constexpr uint32_t kInvalidAttributes = 0xFFFFFFFFu;
constexpr uint32_t kDirectoryAttribute = 0x10;

bool HasDriveLetter(const std::string& path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

}  // namespace

std::string NormaliseTarget(const std::string& typed) {
  std::string target = typed;
  std::replace(target.begin(), target.end(), '/', '\\');
  if (HasDriveLetter(target)) {
    target[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(target[0])));
    if (target.size() == 2) target += '\\';
  }
  return target;
}

std::optional<TargetProblem> CheckTargets(const std::vector<std::string>& typed,
                                          const std::map<std::string, std::string>& refusedImages) {
  std::set<std::string> files;
  for (const std::string& original : typed) {
    const std::string target = NormaliseTarget(original);
    if (!HasDriveLetter(target) || (target.size() > 2 && target[2] != '\\'))
      return TargetProblem{original, "not found: a target starts with a drive letter and a colon (C:, C:\\Data)"};
    const std::string volume = target.substr(0, 2);
    const std::string root = volume + "\\";
    if (VornelDrive_GetDriveTypeA(root.c_str()) <= kDriveNoRootDir) {
      const auto refused = refusedImages.find(volume);
      if (refused != refusedImages.end()) return TargetProblem{original, "image not mountable: " + refused->second};
      return TargetProblem{original, "not found: no volume is mounted at " + volume +
                                         " (mount an image or device with --drive " + volume + "=PATH, or put " +
                                         volume.substr(0, 1) + ".img into drives/)"};
    }
    const uint32_t attributes = VornelDrive_GetFileAttributesA(target.c_str());
    if (attributes == kInvalidAttributes) return TargetProblem{original, "not found: " + target + " does not exist"};
    if ((attributes & kDirectoryAttribute) == 0 && !files.insert(target).second)
      return TargetProblem{original, "the same file twice: " + target};
  }
  return std::nullopt;
}

}  // namespace vornel::cli
