// Cluster moves on generated images: a range lands exactly where asked, the file's content and the
// volume stay sound by fsck.fat, refused moves change nothing, and a power cut or a failed write at
// any point of a move keeps every file's data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/platform/FatTestSupport.h"

namespace vornel::testing {
namespace {

std::uint64_t FileChecksum(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return Checksum(content.str());
}

// fsck.fat -n may report only what a stop mid-move is allowed to leave: clusters that nothing
// references, FAT copies behind the first, and the FSInfo free count marked unknown (set so before
// the first change, so that a stop never leaves a wrong count). Returns what it should not print.
std::string UnexpectedFsckFindings(const std::string& output) {
  std::istringstream lines(output);
  std::string unexpected;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.rfind("fsck.fat", 0) == 0 || line.find(" files, ") != std::string::npos ||
        line.find("unused cluster") != std::string::npos || line.find("FATs differ") != std::string::npos ||
        line.find("Leaving filesystem unchanged") != std::string::npos ||
        line.find("Using first FAT") != std::string::npos ||
        line.find("Free cluster summary uninitialized") != std::string::npos)
      continue;
    unexpected += line + "\n";
  }
  return unexpected;
}

class FatMoveTest : public ::testing::TestWithParam<FatImageOptions> {
 protected:
  void SetUp() override {
    RequireFatTools();
    folder_ = MakeTempFolder("fat-move");
    image_ = std::make_unique<FatImage>(folder_, "volume.img", GetParam());
    files_ = FillSampleVolume(*image_);
    sums_ = image_->ChecksumAll();
  }
  void TearDown() override { Drives().UnmountAll(); }

  std::shared_ptr<fat::FatVolume> Mount(const std::string& path) { return MountImage("E:", path); }

  std::string folder_;
  std::unique_ptr<FatImage> image_;
  std::vector<std::pair<std::string, std::string>> files_;
  std::map<std::string, std::uint64_t> sums_;
};

TEST_P(FatMoveTest, MovesTheRangeAskedForAndKeepsTheVolumeSound) {
  auto volume = Mount(image_->Path());
  ASSERT_NE(volume, nullptr);
  const std::string path = "E:\\big fragmented.bin";
  std::vector<std::pair<std::int64_t, std::int64_t>> before;
  ASSERT_TRUE(Extents(path, &before));
  const std::vector<std::int64_t> old = Expand(before);
  ASSERT_EQ(old.size(), 20u);
  ASSERT_GT(before.size(), 1u);
  const std::int64_t whole = FreeTarget(*volume, 20);
  ASSERT_GE(whole, 0);
  // The whole file, then a middle range of it again (from where it lies now), then its head.
  ASSERT_EQ(RequestMove(path, 0, whole, 20), 0u);
  const std::int64_t middle = FreeTarget(*volume, 3);
  ASSERT_EQ(RequestMove(path, 5, middle, 3), 0u);
  std::vector<std::int64_t> expected;
  for (std::int64_t i = 0; i < 20; ++i) expected.push_back(i >= 5 && i < 8 ? middle + i - 5 : whole + i);
  std::vector<std::pair<std::int64_t, std::int64_t>> after;
  ASSERT_TRUE(Extents(path, &after));
  EXPECT_EQ(Expand(after), expected);
  ASSERT_EQ(RequestMove(path, 0, old[0], 1), 0u);  // back into a cluster the first move freed
  expected[0] = old[0];
  ASSERT_EQ(VornelDrive_Unmount("E:"), 1);

  std::vector<std::int64_t> chain;
  for (std::uint32_t c : image_->ChainOf("big fragmented.bin")) chain.push_back(static_cast<std::int64_t>(c) - 2);
  EXPECT_EQ(chain, expected);
  std::string output;
  EXPECT_EQ(image_->Fsck(false, &output), 0) << output;
  EXPECT_EQ(image_->ChecksumAll(), sums_);
}

TEST_P(FatMoveTest, RefusedMovesChangeNothing) {
  auto volume = Mount(image_->Path());
  ASSERT_NE(volume, nullptr);
  const std::int64_t free = FreeTarget(*volume, 30);
  std::vector<std::pair<std::int64_t, std::int64_t>> other;
  ASSERT_TRUE(Extents("E:\\Documents\\small.txt", &other));
  struct Case {
    const char* name;
    const char* path;
    std::int64_t vcn;
    std::int64_t lcn;
    std::uint32_t count;
    bool folder;
  };
  const std::int64_t clusters = volume->Shape().clusterCount;
  const Case cases[] = {
      {"range past the end", "E:\\big fragmented.bin", 18, free, 5, false},
      {"start past the end", "E:\\big fragmented.bin", 20, free, 1, false},
      {"no clusters", "E:\\big fragmented.bin", 0, free, 0, false},
      {"empty file", "E:\\empty.dat", 0, free, 1, false},
      {"target in use", "E:\\big fragmented.bin", 0, other[0].first, 1, false},
      {"target partly in use", "E:\\big fragmented.bin", 0, other[0].first - 1, 3, false},
      {"target past the volume", "E:\\big fragmented.bin", 0, clusters - 2, 5, false},
      {"a folder", "E:\\Documents", 0, free, 1, true},
  };
  for (const Case& c : cases) EXPECT_NE(RequestMove(c.path, c.vcn, c.lcn, c.count, c.folder), 0u) << c.name;
  const std::uint64_t writes = volume->Device().SectorWrites();
  EXPECT_EQ(writes, 0u);
  const std::uint64_t sum = FileChecksum(image_->Path());
  ASSERT_EQ(VornelDrive_Unmount("E:"), 1);
  EXPECT_EQ(FileChecksum(image_->Path()), sum);
}

using MoveSequence = std::function<void(std::int64_t target)>;

const char* const kReport = "E:\\Documents\\Reports 2024\\fragmented report.bin";
const char* const kSmall = "E:\\Documents\\small.txt";

// Three files in one batch, then a fourth into the cluster the first one left: that move waits
// for the batch to be durable, since until then the first file still reads that cluster.
void ThreeFilesThenOneIntoAFreedCluster(std::int64_t target) {
  std::vector<std::pair<std::int64_t, std::int64_t>> small;
  if (!Extents(kSmall, &small)) return;
  const VolumeForMoves volume;
  volume.Move(kSmall, 0, target, 1);
  volume.Move("E:\\Ünïcödé Ωμέγα\\Привет мир.txt", 0, target + 1, 2);
  volume.Move(kReport, 1, target + 3, 3);
  volume.Move("E:\\README.TXT", 0, small[0].first, 1);
}

TEST_P(FatMoveTest, IndependentMovesShareTheirBarriersAndOthersWaitForThem) {
  auto volume = Mount(image_->Path());
  ASSERT_NE(volume, nullptr);
  const std::int64_t target = FreeTarget(*volume, 8);
  std::vector<std::pair<std::int64_t, std::int64_t>> small;
  ASSERT_TRUE(Extents(kSmall, &small));
  std::uint64_t base = 0;
  {
    const VolumeForMoves open;
    ASSERT_EQ(open.Move(kSmall, 0, target, 1), 0u);
    // The first change of the volume (FAT32's free count marked unknown) has a barrier of its own.
    base = volume->Device().Barriers();
    ASSERT_EQ(open.Move("E:\\Ünïcödé Ωμέγα\\Привет мир.txt", 0, target + 1, 2), 0u);
    ASSERT_EQ(open.Move(kReport, 1, target + 3, 3), 0u);
    // Answered, but not yet on the disk.
    EXPECT_EQ(volume->Device().Barriers(), base);
    EXPECT_EQ(image_->ChainOf("Documents/small.txt").front(), static_cast<std::uint32_t>(small[0].first + 2));
    ASSERT_EQ(open.Move("E:\\README.TXT", 0, small[0].first, 1), 0u);
    // Copies and chains, then switches; the frees wait for the next batch.
    EXPECT_EQ(volume->Mover().CommitEnds().size(), 1u);
    EXPECT_EQ(volume->Device().Barriers(), base + 2);
    EXPECT_EQ(image_->ChainOf("Documents/small.txt").front(), static_cast<std::uint32_t>(target + 2));
  }
  // The close of the volume committed the second batch and its frees.
  EXPECT_EQ(volume->Device().Barriers(), base + 5);
  ASSERT_EQ(VornelDrive_Unmount("E:"), 1);
  EXPECT_EQ(volume->Device().Barriers(), base + 5);
  EXPECT_EQ(image_->ChainOf("README.TXT").front(), static_cast<std::uint32_t>(small[0].first + 2));
  std::string output;
  EXPECT_EQ(image_->Fsck(false, &output), 0) << output;
  EXPECT_EQ(image_->ChecksumAll(), sums_);
}

// Another program deletes a file of the pending batch: the commit finds it out before it changes
// the FAT, drops the whole batch (every file stays where it was) and records why.
TEST_P(FatMoveTest, AChangeByAnotherProgramWhileABatchIsPendingDropsTheBatch) {
  auto volume = Mount(image_->Path());
  ASSERT_NE(volume, nullptr);
  const std::int64_t target = FreeTarget(*volume, 8);
  {
    const VolumeForMoves open;
    ASSERT_EQ(open.Move(kSmall, 0, target, 1), 0u);
    ASSERT_EQ(open.Move("E:\\Ünïcödé Ωμέγα\\Привет мир.txt", 0, target + 1, 2), 0u);
    image_->Delete("Documents/small.txt");
  }  // the close commits
  EXPECT_EQ(volume->LastMoveFailure().error, kErrorVolumeChanged);
  EXPECT_NE(volume->LastMoveFailure().reason.find("changed by another program"), std::string::npos)
      << volume->LastMoveFailure().reason;
  auto expected = sums_;
  expected.erase(std::find_if(expected.begin(), expected.end(),
                              [](const auto& entry) { return entry.first.find("small.txt") != std::string::npos; }));
  ASSERT_EQ(VornelDrive_Unmount("E:"), 1);
  std::string output;
  EXPECT_EQ(image_->Fsck(false, &output), 0) << output;
  EXPECT_EQ(image_->ChecksumAll(), expected);
}

TEST_P(FatMoveTest, APowerCutOrFailedWriteAtAnyPointKeepsEveryFile) {
  struct Case {
    const char* name;
    MoveSequence moves;
  };
  const Case cases[] = {
      {"one file: a middle range, then its head",
       [](std::int64_t target) {
         const VolumeForMoves volume;
         volume.Move(kReport, 2, target, 4);
         volume.Move(kReport, 0, target + 4, 2);
       }},
      {"three files in a batch, then one into a cluster the batch frees", ThreeFilesThenOneIntoAFreedCluster},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = [&](const std::string& image, const device::WriteFaults& faults, std::uint64_t* writes) {
      auto volume = Mount(image);
      if (!volume) return;
      volume->Device().SetFaults(faults);
      c.moves(FreeTarget(*volume, 8));
      VornelDrive_Unmount("E:");  // commits the last batch
      if (writes) *writes = volume->Device().SectorWrites();
    };
    // One clean run counts the writes of the moves.
    std::uint64_t total = 0;
    {
      FatImage copy = image_->CopyTo(folder_ + "/count.img");
      run(copy.Path(), {}, &total);
      std::string output;
      ASSERT_EQ(copy.Fsck(false, &output), 0) << output;
    }
    ASSERT_GT(total, 4u);
    for (std::uint64_t n = 1; n <= total; ++n) {
      for (const bool cut : {true, false}) {
        FatImage copy = image_->CopyTo(folder_ + "/cut.img");
        device::WriteFaults faults;
        if (cut)
          faults.stopAfter = n;
        else
          faults.failAt = n;
        run(copy.Path(), faults, nullptr);
        std::string output;
        copy.Fsck(false, &output);
        EXPECT_EQ(UnexpectedFsckFindings(output), "") << (cut ? "cut" : "fail") << " at " << n << ":\n" << output;
        EXPECT_EQ(copy.ChecksumAll(), sums_) << (cut ? "cut" : "fail") << " at " << n;
        copy.Fsck(true, &output);
        EXPECT_EQ(copy.Fsck(false, &output), 0) << (cut ? "cut" : "fail") << " at " << n << ": " << output;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, FatMoveTest, ::testing::Values(kFat12, kFat16, kFat32),
                         [](const auto& info) { return "Fat" + std::to_string(info.param.fatBits); });

}  // namespace
}  // namespace vornel::testing
