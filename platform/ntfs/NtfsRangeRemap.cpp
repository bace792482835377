#include "platform/ntfs/NtfsRangeRemap.h"

#include <algorithm>

namespace vornel::ntfs {

namespace {

// Whether the range's edge at `edge` lies inside stored clusters of one unit that lie together:
// coalesced runs join exactly the clusters that continue each other on the disk.
bool PartsStoredUnit(std::span<const Run> runs, std::int64_t edge, std::int64_t unitClusters) {
  if (unitClusters <= 1 || edge % unitClusters == 0) return false;
  for (const Run& run : runs) {
    if (run.lcn >= 0 && run.vcn < edge && edge < run.vcn + run.length) return true;
  }
  return false;
}

}  // namespace

RangeRemap RemapRange(std::span<const Run> runs, std::int64_t vcn, std::int64_t count, std::int64_t lcn,
                      std::int64_t unitClusters) {
  RangeRemap remap;
  const std::int64_t end = vcn + count;
  auto append = [&remap](std::int64_t v, std::int64_t l, std::int64_t n) {
    if (n <= 0) return;
    if (!remap.runs.empty()) {
      Run& last = remap.runs.back();
      const bool joins = (last.lcn < 0 && l < 0) || (last.lcn >= 0 && l >= 0 && last.lcn + last.length == l);
      if (joins && last.vcn + last.length == v) {
        last.length += n;
        return;
      }
    }
    remap.runs.push_back({v, l < 0 ? -1 : l, n});
  };
  std::int64_t covered = 0;
  std::int64_t next = lcn;
  for (const Run& run : runs) {
    const std::int64_t runEnd = run.vcn + run.length;
    // The part before the range, the part inside it, the part after it.
    const std::int64_t beforeEnd = std::min(runEnd, vcn);
    append(run.vcn, run.lcn, beforeEnd - run.vcn);
    const std::int64_t inStart = std::max(run.vcn, vcn);
    const std::int64_t inEnd = std::min(runEnd, end);
    if (inEnd > inStart) {
      const std::int64_t n = inEnd - inStart;
      covered += n;
      if (run.lcn < 0) {
        append(inStart, -1, n);
      } else {
        remap.oldPieces.emplace_back(run.lcn + (inStart - run.vcn), n);
        append(inStart, next, n);
        next += n;
      }
    }
    const std::int64_t afterStart = std::max(run.vcn, end);
    append(afterStart, run.lcn < 0 ? -1 : run.lcn + (afterStart - run.vcn), runEnd - afterStart);
  }
  remap.clusters = next - lcn;
  if (covered != count)
    remap.fault = RangeFault::kOutside;
  else if (remap.clusters == 0)
    remap.fault = RangeFault::kNoClusters;
  else if (PartsStoredUnit(runs, vcn, unitClusters) || PartsStoredUnit(runs, end, unitClusters))
    remap.fault = RangeFault::kSplitsUnit;
  return remap;
}

}  // namespace vornel::ntfs
