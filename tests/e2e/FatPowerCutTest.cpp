// A depth pass through the library's exports, cut short by a power cut after N sector writes (or
// with the Nth write failing): every file keeps its content and fsck.fat finds nothing worse than
// clusters nobody references or a FAT copy behind the first. Moves reach the disk in batches that
// share their barriers, so the cuts are every write of the pass (300 spread evenly over a longer
// one, and then every write of the first two batches besides), with the batches the pass makes
// and with batches of a few moves, which put many files' steps into each write.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>

#include "engine/interface/EngineState.h"
#include "tests/e2e/FatPassSupport.h"
#include "tests/platform/FatTestSupport.h"

namespace vornel::testing {
namespace {

class FatPowerCutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RequireFatTools();
    Drives().SetSleepFunction([](std::uint32_t) {});
  }
  void TearDown() override {
    ResetEngineForTests();
    Drives().UnmountAll();
    Drives().SetSleepFunction(nullptr);
  }

  // Runs the depth pass on `path` with the faults and batches of at most `batch` moves; returns
  // the sector writes the pass made, and in *commitEnds the write count at the end of each batch.
  std::uint64_t Pass(const std::string& path, const device::WriteFaults& faults, std::size_t batch,
                     std::vector<std::uint64_t>* commitEnds = nullptr) {
    ResetEngineForTests();
    std::string why;
    auto volume = fat::FatVolume::Open(path, &why);
    EXPECT_NE(volume, nullptr) << why;
    if (!volume) return 0;
    volume->Device().SetFaults(faults);
    volume->Mover().SetBatchMoves(batch);
    EXPECT_TRUE(Drives().Mount("E:", volume, &why)) << why;
    RunProgramPass({"E:\\"}, common::ProgramMode::Depth);
    Drives().Unmount("E:");  // commits the last batch
    if (commitEnds) *commitEnds = volume->Mover().CommitEnds();
    const std::uint64_t writes = volume->Device().SectorWrites();
    volume.reset();  // the last owner: the device closes and its lock goes
    return writes;
  }
};

// The cuts for a pass of `total` writes whose batches ended at `commitEnds`.
std::vector<std::uint64_t> CutsOf(std::uint64_t total, const std::vector<std::uint64_t>& commitEnds) {
  constexpr std::uint64_t kMost = 300;
  std::vector<std::uint64_t> cuts;
  if (total <= kMost) {
    for (std::uint64_t n = 1; n <= total; ++n) cuts.push_back(n);
    return cuts;
  }
  for (std::uint64_t k = 0; k < kMost; ++k) cuts.push_back(1 + k * (total - 1) / (kMost - 1));
  const std::uint64_t firstTwo = commitEnds.size() >= 2 ? commitEnds[1] : total;
  for (std::uint64_t n = 1; n <= firstTwo; ++n) cuts.push_back(n);
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

TEST_F(FatPowerCutTest, NoFileIsLostWhereverThePassStops) {
  const std::string folder = MakeTempFolder("fat-cut");
  // Small enough that the pass makes a few hundred sector writes at most.
  FatImage image(folder, "volume.img", kFat12);
  image.MakeFolder("Ünïcödé folder");
  image.AddFile("first.txt", BlockContent("first", 700));
  image.AddFragmentedFile("Ünïcödé folder/piece one.bin", BlockContent("p1", 3 * 1024), 3);
  image.AddFile("Ünïcödé folder/middle.txt", BlockContent("middle", 1500));
  image.AddFragmentedFile("piece two.bin", BlockContent("p2", 4 * 1024 + 5), 3);
  image.AddFragmentedFile("Ünïcödé folder/piece three.bin", BlockContent("p3", 5 * 1024 + 7), 4);
  image.AddFile("last.txt", BlockContent("last", 900));
  image.Delete("first.txt");
  const auto sums = image.ChecksumAll();

  struct Case {
    const char* name;
    std::size_t batch;
  };
  const Case cases[] = {{"the pass's own batches", fat::ChainMover::kBatchMoves}, {"batches of two moves", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FatImage counted = image.CopyTo(folder + "/counted.img");
    std::vector<std::uint64_t> commitEnds;
    const std::uint64_t total = Pass(counted.Path(), {}, c.batch, &commitEnds);
    ASSERT_GT(total, 10u);
    ASSERT_FALSE(commitEnds.empty());
    std::string output;
    ASSERT_EQ(counted.Fsck(false, &output), 0) << output;
    const auto moved = counted.ChecksumAll();
    ASSERT_EQ(moved, sums);

    int checked = 0;
    for (std::uint64_t n : CutsOf(total, commitEnds)) {
      for (const bool powerCut : {true, false}) {
        FatImage copy = image.CopyTo(folder + "/cut.img");
        device::WriteFaults faults;
        if (powerCut)
          faults.stopAfter = n;
        else
          faults.failAt = n;
        Pass(copy.Path(), faults, c.batch);
        const std::string where = std::string(powerCut ? "power cut after " : "failed write ") + std::to_string(n) +
                                  " of " + std::to_string(total);
        const bool clean = copy.Fsck(false, &output) == 0;
        EXPECT_EQ(UnexpectedFsckFindings(output), "") << where << "\n" << output;
        EXPECT_EQ(copy.ChecksumAll(), sums) << where;
        if (!clean) {
          copy.Fsck(true, &output);
          EXPECT_EQ(copy.Fsck(false, &output), 0) << where << " after repair:\n" << output;
        }
        ++checked;
      }
    }
    std::cout << c.name << ": checked " << checked << " stops over " << total << " sector writes in "
              << commitEnds.size() << " batches" << std::endl;
  }
}

}  // namespace
}  // namespace vornel::testing
