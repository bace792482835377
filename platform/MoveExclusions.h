// Files a pass must leave where they are because the user said so (vornel's --exclude): they are
// analysed like every other file, but the drive table refuses their moves, the way the Windows
// backend refuses those of its never-move list. The engine chooses the files inside a target, so
// only the layer under it can hold every move of such a file back.
//
// A pattern is read with the path grammar (platform/VolumePath.h): '/' stands for '\', '*' and '?'
// match within one name as in a listing (platform/VolumeNames.h, case ignored). A pattern with a
// volume ("E:\Photos\*.raw") is anchored at that volume's root; one without ("*.iso",
// "Games\saves") matches at any depth. Either names files or folders: a folder excludes
// everything inside it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/RefusalTally.h"

namespace vornel {

class MoveExclusions {
 public:
  // False, with *why, for a pattern the path grammar refuses (empty, ".." or "X:name").
  bool Add(const std::string& pattern, std::string* why);
  void Clear();  // also resets the counts
  bool Excludes(const std::string& path) const;
  bool Empty() const;  // without the lock: the drive table asks at every open

  // The moves the drive table refused as excluded since the last Clear.
  RefusalTally& Refusals() { return refusals_; }
  const RefusalTally& Refusals() const { return refusals_; }

 private:
  struct Pattern {
    char letter = 0;  // 0: matches at any depth
    std::vector<std::string> parts;
  };
  static bool Matches(const Pattern& pattern, char letter, const std::vector<std::string>& parts);

  mutable std::mutex mutex_;
  std::vector<Pattern> patterns_;
  std::atomic<bool> hasPatterns_ = false;  // patterns_ is not empty
  RefusalTally refusals_;
};

}  // namespace vornel
