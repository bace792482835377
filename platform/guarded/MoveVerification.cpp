#include "platform/guarded/MoveVerification.h"

namespace vornel {

bool RangeLiesAt(const RetrievedRuns& runs, std::int64_t vcn, std::int64_t lcn, std::uint32_t count) {
  if (count == 0) return true;
  std::int64_t runStart = runs.startingVcn;
  std::int64_t wanted = vcn;  // next VCN still to be found at its place
  const std::int64_t end = vcn + count;
  for (const RetrievalExtent& extent : runs.extents) {
    const std::int64_t runEnd = extent.nextVcn;
    if (runEnd <= runStart) return false;  // a malformed answer proves nothing
    if (wanted >= runStart && wanted < runEnd) {
      // Clusters of this run that belong to the range must sit at the matching target clusters.
      if (extent.lcn == kNoLcn || extent.lcn + (wanted - runStart) != lcn + (wanted - vcn)) return false;
      wanted = runEnd < end ? runEnd : end;
      if (wanted == end) return true;
    }
    runStart = runEnd;
  }
  return false;  // the range runs past the file's last extent
}

}  // namespace vornel
