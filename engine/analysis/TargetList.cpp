#include "engine/analysis/TargetList.h"

#include <algorithm>
#include <set>

#include "engine/interface/EngineState.h"
#include "engine/volume/FileWalk.h"

namespace vornel {
namespace {

// std::string orders byte by byte as unsigned bytes, a prefix before the longer string: exactly
// the order the targets are kept in. No comparison folds letter case.
std::string VolumeKey(const std::string& target) { return target.substr(0, 2); }

}  // namespace

int AddTarget(EngineState& engine, const std::string& path) {
  VolumeOps& ops = engine.ops;
  std::string p = path;
  const bool folder = ops.PathIsDirectory(p);
  if (folder) {
    if (p.empty() || p.back() != '\\') p.push_back('\\');
  } else if (!ops.PathFileExists(p)) {
    return 0;
  }
  for (std::string& t : engine.TargetList) {
    if (folder) {
      if (!ops.PathIsDirectory(t)) continue;
      // Folders end with a backslash, so a folder found inside another's path is that folder or
      // one of its ancestors.
      if (t.find(p) != std::string::npos) {
        t = p;
      } else if (p.find(t) != std::string::npos) {
        return 1;
      }
    } else if (ops.PathFileExists(t) && t == p) {
      return 0;
    }
  }
  std::vector<std::string>& list = engine.TargetList;
  list.push_back(std::move(p));
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return 1;
}

void BuildVolumeGroups(EngineState& engine) {
  std::set<std::string> keys;
  for (const std::string& target : engine.TargetList) keys.insert(VolumeKey(target));
  engine.VolumeGroups.clear();
  for (const std::string& key : keys) engine.VolumeGroups.push_back(VolumeGroup{key, {}});
  for (const std::string& target : engine.TargetList) {
    // Every key comes from some target, so each target finds its group.
    for (VolumeGroup& group : engine.VolumeGroups) {
      if (!group.Key.empty() && !target.empty() && group.Key[0] == target[0]) {
        group.Paths.push_back(target);
        break;
      }
    }
  }
}

std::uint32_t CountTarget(EngineState& engine, const std::string& path) {
  std::uint32_t count = 0;
  if (engine.ops.PathIsDirectory(path)) {
    CountWalk(engine, path, count);
    return count;
  }
  if (engine.Callbacks.fileScannedHookInstalled) HookFileScanned(engine, path, 1);
  return 1;
}

std::uint32_t CountFilesToDefragment(EngineState& engine) {
  BuildVolumeGroups(engine);
  engine.Callbacks.fileScannedHookInstalled = true;
  std::uint32_t total = 0;
  for (const VolumeGroup& group : engine.VolumeGroups) {
    if (engine.StopRequested()) break;
    bool stopped = false;
    for (const std::string& path : group.Paths) {
      if (engine.StopRequested()) {
        stopped = true;
        break;
      }
      total += CountTarget(engine, path);
    }
    if (stopped) break;
  }
  engine.WillDefragCount = total;
  return total;
}

}  // namespace vornel
