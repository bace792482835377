// A range's new runs decide what a file maps after its move: a wrong one loses data (a stored
// cluster mapped where nothing was copied) or parts a compression unit. Checked over a compressed
// file whose units are stored in every way they can be.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/ntfs/NtfsRangeRemap.h"

namespace vornel::testing {
namespace {

using ntfs::ClusterSpan;
using ntfs::RangeFault;
using FileRun = ntfs::Run;  // a test has a Run() of its own

bool SameRuns(const std::vector<FileRun>& a, const std::vector<FileRun>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].vcn != b[i].vcn || a[i].lcn != b[i].lcn || a[i].length != b[i].length) return false;
  }
  return true;
}

std::string Text(const std::vector<FileRun>& runs) {
  std::string text;
  for (const FileRun& run : runs)
    text += "{" + std::to_string(run.vcn) + "," + std::to_string(run.lcn) + "," + std::to_string(run.length) + "}";
  return text;
}

// Four units of 16 clusters: the first compressed into 3 clusters; the second stored whole, just
// after the first's; the third stored whole in two places; the fourth compressed into 2.
const std::vector<FileRun> kCompressed = {{0, 100, 3},  {3, -1, 13},  {16, 103, 16}, {32, 200, 10},
                                          {42, 300, 6}, {48, 400, 2}, {50, -1, 14}};

TEST(NtfsRangeRemap, StoredClustersMoveTogetherAndWhatHasNoneStaysWithout) {
  struct Case {
    const char* what;
    std::vector<FileRun> runs;
    std::int64_t unit, vcn, count;
    RangeFault fault;
    std::vector<FileRun> after;          // with the target at cluster 1000
    std::vector<ClusterSpan> oldPieces;  // and the clusters taken: their sum
  };
  const std::vector<Case> cases = {
      {"the whole compressed file",
       kCompressed,
       16,
       0,
       64,
       RangeFault::kNone,
       {{0, 1000, 3}, {3, -1, 13}, {16, 1003, 34}, {50, -1, 14}},
       {{100, 3}, {103, 16}, {200, 10}, {300, 6}, {400, 2}}},
      {"one unit stored whole",
       kCompressed,
       16,
       16,
       16,
       RangeFault::kNone,
       {{0, 100, 3}, {3, -1, 13}, {16, 1000, 16}, {32, 200, 10}, {42, 300, 6}, {48, 400, 2}, {50, -1, 14}},
       {{103, 16}}},
      {"the part of a unit stored apart already",
       kCompressed,
       16,
       42,
       6,
       RangeFault::kNone,
       {{0, 100, 3}, {3, -1, 13}, {16, 103, 16}, {32, 200, 10}, {42, 1000, 6}, {48, 400, 2}, {50, -1, 14}},
       {{300, 6}}},
      {"from inside a unit's clusterless part to a unit's end",
       kCompressed,
       16,
       5,
       27,
       RangeFault::kNone,
       {{0, 100, 3}, {3, -1, 13}, {16, 1000, 16}, {32, 200, 10}, {42, 300, 6}, {48, 400, 2}, {50, -1, 14}},
       {{103, 16}}},
      {"a sparse file's range with a hole in it",
       {{0, 10, 4}, {4, -1, 4}, {8, 20, 4}},
       1,
       0,
       12,
       RangeFault::kNone,
       {{0, 1000, 4}, {4, -1, 4}, {8, 1004, 4}},
       {{10, 4}, {20, 4}}},
      {"part of a run of data not compressed",
       kCompressed,
       1,
       20,
       4,
       RangeFault::kNone,
       {{0, 100, 3},
        {3, -1, 13},
        {16, 103, 4},
        {20, 1000, 4},
        {24, 111, 8},
        {32, 200, 10},
        {42, 300, 6},
        {48, 400, 2},
        {50, -1, 14}},
       {{107, 4}}},
      {"beginning inside a unit's stored clusters", kCompressed, 16, 20, 12, RangeFault::kSplitsUnit, {}, {}},
      {"ending inside a unit's stored clusters", kCompressed, 16, 16, 8, RangeFault::kSplitsUnit, {}, {}},
      {"ending inside the clusters of a unit stored apart", kCompressed, 16, 32, 5, RangeFault::kSplitsUnit, {}, {}},
      {"only clusterless VCNs", kCompressed, 16, 5, 11, RangeFault::kNoClusters, {}, {}},
      {"past the file's end", kCompressed, 16, 60, 10, RangeFault::kOutside, {}, {}},
      {"over a VCN no run holds", {{0, 10, 4}, {8, 20, 4}}, 1, 0, 12, RangeFault::kOutside, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ntfs::RangeRemap remap = ntfs::RemapRange(c.runs, c.vcn, c.count, 1000, c.unit);
    EXPECT_EQ(remap.fault, c.fault);
    if (c.fault != RangeFault::kNone) continue;
    EXPECT_TRUE(SameRuns(remap.runs, c.after)) << Text(remap.runs);
    EXPECT_EQ(remap.oldPieces, c.oldPieces);
    std::int64_t stored = 0;
    for (const auto& piece : c.oldPieces) stored += piece.second;
    EXPECT_EQ(remap.clusters, stored);
  }
}

}  // namespace
}  // namespace vornel::testing
