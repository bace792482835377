// The size rule (--skip-fragments-over): which layouts count as "every fragment at least the
// limit", and that the drive table holds back exactly those files' moves, decided once per file so a
// file is never left half moved by its own first move.
#include <gtest/gtest.h>

#include <memory>

#include "platform/DriveTable.h"
#include "platform/FragmentSizeRule.h"
#include "platform/memory/MemoryVolume.h"
#include "tests/platform/MemoryVolumeRequests.h"

namespace vornel::test {
namespace {

// Extents as (lcn, clusters) in file order, written as the retrieval pointers give them.
RetrievedRuns RunsOf(std::initializer_list<std::pair<std::int64_t, std::int64_t>> extents) {
  RetrievedRuns runs;
  std::int64_t vcn = 0;
  for (const auto& [lcn, length] : extents) {
    vcn += length;
    runs.extents.push_back(RetrievalExtent{vcn, lcn});
  }
  return runs;
}

TEST(FragmentSizeRule, AllFragmentsAtLeastTheLimit) {
  constexpr std::uint64_t kCluster = 4096;
  constexpr std::uint64_t kLimit = 4 * kCluster;
  struct Case {
    const char* name;
    RetrievedRuns runs;
    bool skipped;
  };
  for (const Case& c : {
           Case{"one large fragment", RunsOf({{100, 4}}), true},
           Case{"one small fragment", RunsOf({{100, 3}}), false},
           Case{"two large fragments", RunsOf({{100, 4}, {10, 9}}), true},
           Case{"a small fragment among large ones", RunsOf({{100, 4}, {10, 1}, {200, 8}}), false},
           Case{"the last fragment small", RunsOf({{100, 8}, {10, 3}}), false},
           // Extents that touch are one fragment: 2 + 2 clusters in a row.
           Case{"touching extents make one fragment", RunsOf({{100, 2}, {102, 2}}), true},
           Case{"touching extents still too small", RunsOf({{100, 2}, {102, 1}, {50, 4}}), false},
           // A sparse run is no fragment, and does not join the runs either side of it.
           Case{"sparse run between large fragments", RunsOf({{100, 4}, {kNoLcn, 50}, {104, 4}}), true},
           Case{"sparse run splits a fragment", RunsOf({{100, 2}, {kNoLcn, 1}, {200, 2}}), false},
           Case{"no clusters at all", RunsOf({{kNoLcn, 10}}), false},
           Case{"empty file", RunsOf({}), false},
       })
    EXPECT_EQ(FragmentSizeRule::AllFragmentsAtLeast(c.runs, kCluster, kLimit), c.skipped) << c.name;
  // A limit that is not a whole number of clusters is rounded up: 3 clusters are less than 3.5.
  EXPECT_FALSE(FragmentSizeRule::AllFragmentsAtLeast(RunsOf({{1, 3}}), kCluster, 3 * kCluster + 1));
  EXPECT_TRUE(FragmentSizeRule::AllFragmentsAtLeast(RunsOf({{1, 3}}), kCluster, 3 * kCluster));
}

// Extents as (lcn, clusters), for comparing.
std::vector<std::pair<std::uint64_t, std::uint64_t>> Pairs(const std::vector<Extent>& extents) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  for (const Extent& e : extents) pairs.emplace_back(e.Lcn, e.Length);
  return pairs;
}

using PairList = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

class SizeRuleThroughTheDriveTable : public ::testing::Test {
 protected:
  void SetUp() override {
    volume_ = std::make_shared<MemoryVolume>(256);  // clusters of 4096 bytes
    volume_->AddFile("large.bin", {{10, 4}, {40, 6}});
    volume_->AddFile("mixed.bin", {{60, 4}, {70, 1}, {80, 4}});
    volume_->AddFile("small.bin", {{90, 1}, {95, 1}});
    ASSERT_TRUE(table_.Mount("E:", volume_, nullptr));
    device_ = OpenVolumeDevice(table_);
    ASSERT_NE(device_, kInvalidHandle);
  }

  std::uint32_t Move(const std::string& path, std::int64_t vcn, std::int64_t lcn, std::uint32_t count) {
    const Handle file = OpenEntry(table_, path);
    EXPECT_NE(file, kInvalidHandle) << path;
    const std::uint32_t error = RequestMove(table_, device_, file, vcn, lcn, count);
    table_.CloseHandle(file);
    return error;
  }

  std::shared_ptr<MemoryVolume> volume_;
  DriveTable table_;
  Handle device_ = kInvalidHandle;
};

TEST_F(SizeRuleThroughTheDriveTable, RefusesOnlyFilesWhoseFragmentsAreAllLarge) {
  table_.SizeRule().SetLimit(4 * 4096);
  EXPECT_EQ(Move("E:\\large.bin", 0, 150, 4), kErrorAccessDenied);
  EXPECT_EQ(DriveTable::LastSkippedMove(), "E:\\large.bin");
  EXPECT_EQ(Move("E:\\LARGE.BIN", 4, 160, 6), kErrorAccessDenied);
  EXPECT_EQ(Move("E:\\small.bin", 0, 150, 1), 0u);
  EXPECT_EQ(DriveTable::LastSkippedMove(), "");
  EXPECT_EQ(table_.SizeRule().Refusals().Moves(), 2u);
  EXPECT_EQ(table_.SizeRule().Refusals().Files(), 1u);
  // Nothing of the held-back file moved.
  EXPECT_EQ(Pairs(volume_->ExtentsOf("large.bin")), (PairList{{10, 4}, {40, 6}}));
  EXPECT_EQ(volume_->CheckConsistency(), "");

  // Switched off, the same move goes through, and the counts start again.
  table_.SizeRule().SetLimit(0);
  EXPECT_EQ(table_.SizeRule().Refusals().Moves(), 0u);
  EXPECT_EQ(Move("E:\\large.bin", 0, 170, 4), 0u);
}

TEST_F(SizeRuleThroughTheDriveTable, KeepsItsDecisionWhileTheFileIsCombinedPieceByPiece) {
  table_.SizeRule().SetLimit(4 * 4096);
  // mixed.bin has a one-cluster fragment, so it is moved; after its first two pieces lie together
  // at 150 its fragments are 5 and 4 clusters, and the last piece must still follow them.
  EXPECT_EQ(Move("E:\\mixed.bin", 0, 150, 4), 0u);
  EXPECT_EQ(Move("E:\\mixed.bin", 4, 154, 1), 0u);
  EXPECT_EQ(Move("E:\\mixed.bin", 5, 155, 4), 0u);
  EXPECT_EQ(Pairs(volume_->ExtentsOf("mixed.bin")), (PairList{{150, 9}}));
  EXPECT_EQ(table_.SizeRule().Refusals().Moves(), 0u);
}

TEST_F(SizeRuleThroughTheDriveTable, ExclusionsComeFirstAndCountOnce) {
  table_.SizeRule().SetLimit(4 * 4096);
  ASSERT_TRUE(table_.Exclusions().Add("large.bin", nullptr));
  EXPECT_EQ(Move("E:\\large.bin", 0, 150, 4), kErrorAccessDenied);
  EXPECT_EQ(DriveTable::LastExcludedMove(), "E:\\large.bin");
  EXPECT_EQ(DriveTable::LastSkippedMove(), "");
  EXPECT_EQ(table_.SizeRule().Refusals().Moves(), 0u);
  EXPECT_EQ(table_.Exclusions().Refusals().Moves(), 1u);
}

}  // namespace
}  // namespace vornel::test
