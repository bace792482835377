// A batch of moves on a FAT image checks the disk itself: what it writes is compared with the disk
// just before each write, so another program's change between two of its steps stops it with
// every file intact; and an open of the volume reads the disk only when the image's watch cannot
// vouch that nothing wrote it since it was last compared.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "tests/platform/FatTestSupport.h"

namespace vornel::testing {
namespace {

constexpr const char* kSmall = "E:\\Documents\\small.txt";
constexpr const char* kGreeting = "E:\\Ünïcödé Ωμέγα\\Привет мир.txt";
constexpr const char* kReport = "E:\\Documents\\Reports 2024\\fragmented report.bin";

// Until the clock that file times come from has passed the image's last change, so that the
// volume's next comparison with the disk can be vouched for by the watch.
void PassLastChange(const std::string& path) {
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  timespec now{};
  do {
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME_COARSE, &now), 0);
  } while (now.tv_sec < status.st_ctim.tv_sec ||
           (now.tv_sec == status.st_ctim.tv_sec && now.tv_nsec <= status.st_ctim.tv_nsec));
}

class FatBatchCheckTest : public ::testing::TestWithParam<FatImageOptions> {
 protected:
  void SetUp() override {
    RequireFatTools();
    image_ = std::make_unique<FatImage>(MakeTempFolder("fat-batch"), "volume.img", GetParam());
    FillSampleVolume(*image_);
    sums_ = image_->ChecksumAll();
  }
  void TearDown() override { Drives().UnmountAll(); }

  // Unmounted: every file reads `expected`, fsck.fat finds nothing besides the `tolerated` lines
  // (and nothing at all once it repaired those).
  static void ExpectIntact(const FatImage& image, const std::map<std::string, std::uint64_t>& expected,
                           const std::vector<std::string>& tolerated = {}) {
    ASSERT_EQ(VornelDrive_Unmount("E:"), 1);
    std::string output;
    image.Fsck(false, &output);
    std::istringstream findings(UnexpectedFsckFindings(output));
    std::string unexpected;
    for (std::string line; std::getline(findings, line);) {
      const auto known = [&](const std::string& t) { return line.find(t) != std::string::npos; };
      if (std::none_of(tolerated.begin(), tolerated.end(), known)) unexpected += line + "\n";
    }
    EXPECT_EQ(unexpected, "") << output;
    EXPECT_EQ(image.ChecksumAll(), expected);
    image.Fsck(true, &output);
    EXPECT_EQ(image.Fsck(false, &output), 0) << output;
  }

  // A fresh copy of the sample volume in a folder of its own, mounted at E:, with the fragmented
  // report's extents and the cluster that holds its second cluster.
  struct Work {
    FatImage image;
    std::shared_ptr<fat::FatVolume> volume;
    std::vector<std::pair<std::int64_t, std::int64_t>> report;
    std::uint32_t reportsSecondCluster = 0;
  };
  void MountWorkCopy(const std::string& folder, std::optional<Work>* work) const {
    work->emplace(Work{image_->CopyTo(folder + "/work.img"), nullptr, {}, 0});
    Work& w = **work;
    w.volume = MountImage("E:", w.image.Path());
    ASSERT_NE(w.volume, nullptr);
    ASSERT_TRUE(Extents(kReport, &w.report));
    w.reportsSecondCluster = static_cast<std::uint32_t>(Expand(w.report).at(1) + 2);
  }

  std::unique_ptr<FatImage> image_;
  std::map<std::string, std::uint64_t> sums_;
};

// Another program acts after one of the batch's barriers: the next write is compared with the
// disk first, the rest of the batch is dropped, and every file reads as the other program left it.
TEST_P(FatBatchCheckTest, AChangeBetweenTheStepsOfACommitStopsItWithEveryFileIntact) {
  struct Case {
    const char* name;
    std::uint64_t afterBarrier;  // of the commit: 1 after the copies and chains, 2 after the switches
    std::function<void(FatImage&, std::uint32_t reportsOldCluster)> change;
  };
  const Case cases[] = {
      {"a file of the batch deleted before its switch", 1,
       [](FatImage& image, std::uint32_t) { image.Delete("Documents/small.txt"); }},
      {"a file of the batch written over before its switch", 1,
       [](FatImage& image, std::uint32_t) {
         image.AddFile("Documents/Reports 2024/fragmented report.bin", "written over");
       }},
      {"a cluster a switch left freed by a check of the volume before the batch frees it", 2,
       [](FatImage& image, std::uint32_t old) { SetFatEntry(image.Path(), old, 0); }},
  };
  const std::string folder = MakeTempFolder("fat-batch-steps");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Work> w;
    ASSERT_NO_FATAL_FAILURE(MountWorkCopy(folder, &w));
    FatImage& work = w->image;
    auto& volume = w->volume;
    const std::int64_t target = FreeTarget(*volume, 8);
    std::map<std::string, std::uint64_t> expected;
    {
      const VolumeForMoves open;
      ASSERT_EQ(open.Move(kSmall, 0, target, 1), 0u);
      ASSERT_EQ(open.Move(kGreeting, 0, target + 1, 2), 0u);
      ASSERT_EQ(open.Move(kReport, 1, target + 3, 3), 0u);
      const std::uint64_t base = volume->Device().Barriers();
      device::WriteFaults faults;
      faults.afterBarrier = [&](std::uint64_t barriers) {
        if (barriers != base + c.afterBarrier) return;
        c.change(work, w->reportsSecondCluster);
        expected = work.ChecksumAll();
      };
      volume->Device().SetFaults(faults);
    }  // the close commits
    volume->Device().SetFaults({});
    ASSERT_FALSE(expected.empty()) << "the commit never reached that barrier";
    EXPECT_EQ(volume->LastMoveFailure().error, kErrorVolumeChanged);
    EXPECT_NE(volume->LastMoveFailure().reason.find("changed by another program"), std::string::npos)
        << volume->LastMoveFailure().reason;
    volume.reset();
    ExpectIntact(work, expected);
  }
}

// Another program changes the FAT sector that holds a moved range's entries, but neither the
// file's folder entry nor its targets' FAT sectors (here: it takes a free cluster beside the
// range), before or after the move's request. The move may copy into its targets, free on disk,
// but the batch finds the change before its first FAT write: nothing refers to the copy, the file
// keeps its old clusters and the other program's cluster stays as it left it.
TEST_P(FatBatchCheckTest, AChangeBesideAMovedRangeDropsTheBatchBeforeItsFirstFatWrite) {
  struct Case {
    const char* name;
    bool beforeTheRequest;
  };
  const Case cases[] = {{"the change made before the move's request", true},
                        {"the change made after the move answered", false}};
  const std::string folder = MakeTempFolder("fat-batch-source");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Work> w;
    ASSERT_NO_FATAL_FAILURE(MountWorkCopy(folder, &w));
    FatImage& work = w->image;
    auto& volume = w->volume;
    const std::int64_t target = FreeTarget(*volume, 3);
    const std::uint32_t oldCluster = w->reportsSecondCluster;
    // A free cluster whose entry shares the FAT sector of the range's first entry, and a sector
    // apart from the targets' entries.
    const std::uint32_t entriesPerSector = volume->Shape().bytesPerSector * 8 / GetParam().fatBits;
    const auto targetSector = static_cast<std::uint32_t>((target + 2) / entriesPerSector);
    ASSERT_NE(oldCluster / entriesPerSector, targetSector);
    std::uint32_t taken = 0;
    for (std::uint32_t k = oldCluster / entriesPerSector * entriesPerSector;
         k < (oldCluster / entriesPerSector + 1) * entriesPerSector && taken == 0; ++k)
      if (k >= 2 && volume->Table().Get(k) == 0) taken = k;
    ASSERT_NE(taken, 0u) << "no free cluster beside the range";
    const std::uint32_t endMark = GetParam().fatBits == 32 ? 0x0FFFFFFF : 0xFFFF;
    {
      const VolumeForMoves open;
      if (c.beforeTheRequest) SetFatEntry(work.Path(), taken, endMark);
      const std::uint32_t moved = open.Move(kReport, 1, target, 3);
      EXPECT_TRUE(moved == 0 || moved == kErrorVolumeChanged) << moved;
      if (!c.beforeTheRequest) {
        ASSERT_EQ(moved, 0u);
        SetFatEntry(work.Path(), taken, endMark);
      }
    }  // the close commits
    EXPECT_EQ(volume->LastMoveFailure().error, kErrorVolumeChanged);
    EXPECT_NE(volume->LastMoveFailure().reason.find("changed by another program"), std::string::npos)
        << volume->LastMoveFailure().reason;
    std::vector<std::pair<std::int64_t, std::int64_t>> after;
    ASSERT_TRUE(Extents(kReport, &after));
    EXPECT_EQ(after, w->report);
    volume.reset();
    // The cluster the other program took is referenced by nothing: besides it, the free count
    // written at unmount (which counts it as used) is all fsck.fat may find.
    ExpectIntact(work, sums_, {"Free cluster summary wrong", "Auto-correcting"});
  }
}

// An open of the volume compares it with the disk only when something may have written the image
// since it was last compared: another program, even with the same bytes, or the volume's own
// moves.
TEST_P(FatBatchCheckTest, AnOpenOfTheVolumeReadsTheDiskOnlyWhenTheImageMayHaveChanged) {
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
    bool reads;
  };
  const Case cases[] = {
      {"nothing wrote the image", [] {}, false},
      {"another program wrote the same bytes again",
       [this] {
         std::fstream file(image_->Path(), std::ios::in | std::ios::out | std::ios::binary);
         char first = 0;
         file.read(&first, 1);
         file.seekp(0);
         file.write(&first, 1);
       },
       true},
      {"the volume moved a file",
       [this] {
         const auto volume = std::dynamic_pointer_cast<fat::FatVolume>(Drives().Volume('E'));
         ASSERT_EQ(RequestMove(kSmall, 0, FreeTarget(*volume, 1), 1), 0u);
       },
       true},
  };
  auto volume = MountImage("E:", image_->Path());
  ASSERT_NE(volume, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PassLastChange(image_->Path());
    { const VolumeForMoves first; }  // compared with the disk here
    c.meanwhile();
    const std::uint64_t reads = volume->Device().Reads();
    const VolumeForMoves open;
    EXPECT_EQ(volume->Device().Reads() > reads, c.reads);
    EXPECT_EQ(volume->Rereads(), 0u);  // the same bytes: nothing read again
  }
  volume.reset();
  ExpectIntact(*image_, sums_);
}

INSTANTIATE_TEST_SUITE_P(Widths, FatBatchCheckTest, ::testing::Values(kFat16, kFat32),
                         [](const auto& info) { return "Fat" + std::to_string(info.param.fatBits); });

}  // namespace
}  // namespace vornel::testing
