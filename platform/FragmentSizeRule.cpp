/*
 * Decides whether every on-disk fragment of a file reaches a byte limit and remembers each answer
 * under the case-folded path. DriveTable asks Decision first and, on a miss, computes
 * AllFragmentsAtLeast and stores it with Decide. A new limit clears the stored answers and the
 * refusal counts. mutex_ guards decisions_.
 */
#include "platform/FragmentSizeRule.h"

#include "platform/CaseTable.h"
#include "platform/VolumeNames.h"

namespace vornel {

// Earlier answers were made against another limit, so they are dropped along with the refusal
// counts.
void FragmentSizeRule::SetLimit(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  limit_ = bytes;
  decisions_.clear();
  refusals_.Clear();
}

std::uint64_t FragmentSizeRule::Limit() const { return limit_; }

bool FragmentSizeRule::AllFragmentsAtLeast(const RetrievedRuns& runs, std::uint64_t bytesPerCluster,
                                           std::uint64_t limit) {
  // Rounds up, so a limit of 10000 bytes with 4096-byte clusters needs 3 clusters; a cluster size
  // of 0 needs none.
  const std::uint64_t clustersNeeded = bytesPerCluster == 0 ? 0 : (limit + bytesPerCluster - 1) / bytesPerCluster;
  std::int64_t vcn = runs.startingVcn;
  std::int64_t nextLcn = kNoLcn;  // the cluster the current fragment would continue at
  std::uint64_t fragment = 0;     // clusters of the current fragment
  bool anyFragment = false;
  for (const RetrievalExtent& extent : runs.extents) {
    const std::int64_t length = extent.nextVcn - vcn;
    vcn = extent.nextVcn;
    // Zero-length runs and runs with no clusters on disk are skipped, so they neither start nor
    // end a fragment.
    if (length <= 0 || extent.lcn == kNoLcn) continue;
    // A run that starts where the last one ended on disk extends the same fragment: runs of 4
    // clusters at 100 and 2 at 104 make one 6-cluster fragment.
    if (extent.lcn != nextLcn) {
      if (anyFragment && fragment < clustersNeeded) return false;
      fragment = 0;
      anyFragment = true;
    }
    fragment += static_cast<std::uint64_t>(length);
    nextLcn = extent.lcn + length;
  }
  // A file with no allocated run gives false, and the last fragment is checked here.
  return anyFragment && fragment >= clustersNeeded;
}

std::string FragmentSizeRule::Key(const std::string& path) { return FoldedName(path, *DefaultCaseTable()); }

std::optional<bool> FragmentSizeRule::Decision(const std::string& path) const {
  const std::string key = Key(path);
  std::lock_guard lock(mutex_);
  const auto it = decisions_.find(key);
  if (it == decisions_.end()) return std::nullopt;
  return it->second;
}

void FragmentSizeRule::Decide(const std::string& path, bool skipped) {
  const std::string key = Key(path);
  std::lock_guard lock(mutex_);
  // emplace keeps the first decision stored for a key.
  decisions_.emplace(key, skipped);
}

}  // namespace vornel
