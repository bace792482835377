// Files a pass leaves as they are because their fragments are already large (vornel's
// --skip-fragments-over): a file whose every fragment holds at least the limit's bytes gains
// little from a move that costs a full copy of it. Like the exclusions, the rule is held by the
// drive table, which refuses such a file's moves: the engine chooses the files, so only the layer
// under it sees every move.
//
// A fragment is a run of clusters that follow each other on the volume (two extents that touch
// are one fragment); runs without clusters (sparse) are no fragment. The decision is made once per
// file, on its layout at its first move after the limit was set, and kept until the limit is set
// again: a file that one move made larger in parts is not held back half moved.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/RefusalTally.h"
#include "platform/backend/RetrievedRuns.h"

namespace vornel {

class FragmentSizeRule {
 public:
  // 0 switches the rule off. Forgets every decision and the counts.
  void SetLimit(std::uint64_t bytes);
  std::uint64_t Limit() const;  // without the lock: the drive table asks at every open

  // Whether every fragment of runs, with clusters of bytesPerCluster bytes, holds at least `limit`
  // bytes; false for a file without clusters.
  static bool AllFragmentsAtLeast(const RetrievedRuns& runs, std::uint64_t bytesPerCluster, std::uint64_t limit);

  // The decision kept for the file (its path folded), if one was made since the limit was set.
  std::optional<bool> Decision(const std::string& path) const;
  void Decide(const std::string& path, bool skipped);

  // The moves the drive table refused as skipped since the limit was last set.
  RefusalTally& Refusals() { return refusals_; }
  const RefusalTally& Refusals() const { return refusals_; }

 private:
  static std::string Key(const std::string& path);

  mutable std::mutex mutex_;
  std::atomic<std::uint64_t> limit_ = 0;
  std::map<std::string, bool> decisions_;
  RefusalTally refusals_;
};

}  // namespace vornel
