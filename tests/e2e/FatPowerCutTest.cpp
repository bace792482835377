// A depth pass through the library's exports, cut short by a power cut after N sector writes (or
// with the Nth write failing), for a spread of N over the whole pass: every file keeps its content
// and fsck.fat finds nothing worse than clusters nobody references or a FAT copy behind the first.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "engine/interface/EngineState.h"
#include "tests/e2e/FatPassSupport.h"
#include "tests/platform/FatTestSupport.h"

namespace vornel::testing {
namespace {

// What a stop mid-move may leave; anything else fsck.fat -n prints is a fault.
std::string UnexpectedFindings(const std::string& output) {
  std::istringstream lines(output);
  std::string unexpected;
  for (std::string line; std::getline(lines, line);) {
    static const char* allowed[] = {"fsck.fat",
                                    " files, ",
                                    "unused cluster",
                                    "FATs differ",
                                    "Using first FAT",
                                    "Leaving filesystem unchanged",
                                    "Free cluster summary uninitialized"};
    bool ok = line.empty();
    for (const char* text : allowed) ok = ok || line.find(text) != std::string::npos;
    if (!ok) unexpected += line + "\n";
  }
  return unexpected;
}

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

  // Runs the depth pass on `path` with the faults; returns the sector writes the pass made.
  std::uint64_t Pass(const std::string& path, const fat::WriteFaults& faults) {
    ResetEngineForTests();
    std::string why;
    auto volume = fat::FatVolume::Open(path, &why);
    EXPECT_NE(volume, nullptr) << why;
    if (!volume) return 0;
    volume->Device().SetFaults(faults);
    EXPECT_TRUE(Drives().Mount("E:", volume, &why)) << why;
    RunProgramPass({"E:\\"}, common::ProgramMode::Depth);
    const std::uint64_t writes = volume->Device().SectorWrites();
    volume.reset();
    Drives().Unmount("E:");
    return writes;
  }
};

TEST_F(FatPowerCutTest, NoFileIsLostWhereverThePassStops) {
  const std::string folder = MakeTempFolder("fat-cut");
  // Small enough that the pass makes a few hundred sector writes at most.
  FatImage image(folder, "volume.img", kFat12);
  image.MakeFolder("Ünïcödé folder");
  image.AddFile("first.txt", BlockContent("first", 700));
  image.AddFragmentedFile("Ünïcödé folder/piece one.bin", BlockContent("p1", 3 * 1024), 3);
  image.AddFile("Ünïcödé folder/middle.txt", BlockContent("middle", 1500));
  image.AddFragmentedFile("piece two.bin", BlockContent("p2", 4 * 1024 + 5), 3);
  image.Delete("first.txt");
  const auto sums = image.ChecksumAll();

  FatImage counted = image.CopyTo(folder + "/counted.img");
  const std::uint64_t total = Pass(counted.Path(), {});
  ASSERT_GT(total, 10u);
  std::string output;
  ASSERT_EQ(counted.Fsck(false, &output), 0) << output;

  std::vector<std::uint64_t> cuts;
  const std::uint64_t samples = std::min<std::uint64_t>(total, 200);
  for (std::uint64_t k = 0; k < samples; ++k)
    cuts.push_back(1 + k * (total - 1) / std::max<std::uint64_t>(1, samples - 1));
  int checked = 0;
  for (std::uint64_t n : cuts) {
    for (const bool powerCut : {true, false}) {
      if (!powerCut && n % 8 != 1) continue;  // failed writes: every eighth point is plenty
      FatImage copy = image.CopyTo(folder + "/cut.img");
      fat::WriteFaults faults;
      if (powerCut)
        faults.stopAfter = n;
      else
        faults.failAt = n;
      Pass(copy.Path(), faults);
      const std::string where = std::string(powerCut ? "power cut after " : "failed write ") + std::to_string(n) +
                                " of " + std::to_string(total);
      const bool clean = copy.Fsck(false, &output) == 0;
      EXPECT_EQ(UnexpectedFindings(output), "") << where << "\n" << output;
      EXPECT_EQ(copy.ChecksumAll(), sums) << where;
      if (!clean) {
        copy.Fsck(true, &output);
        EXPECT_EQ(copy.Fsck(false, &output), 0) << where << " after repair:\n" << output;
      }
      ++checked;
    }
  }
  EXPECT_GE(checked, static_cast<int>(samples));
  std::cout << "checked " << checked << " stops over " << total << " sector writes" << std::endl;
}

}  // namespace
}  // namespace vornel::testing
