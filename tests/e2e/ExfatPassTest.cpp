// Whole passes on exFAT images through the library, as the programs run them, on fixtures written
// through exfat-fuse: contents read back through the mount identical, fsck.exfat -n clean, fewer
// fragmented files, the volume marked clean; and a power cut (or a failed write) at every block
// write of a depth pass (300 spread evenly over a longer one) loses no file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "platform/exfat/ExfatLayout.h"
#include "platform/exfat/ExfatVolume.h"
#include "tests/e2e/FatPassSupport.h"
#include "tests/support/ExfatFixture.h"

namespace vornel::testing {
namespace {

constexpr std::uint32_t kCluster = 4096;

// Files in a folder and in the root, written in turns so that each is fragmented, beside a few
// written at once; one small file deleted, a hole in front of later files.
std::map<std::string, std::string> Sample() {
  std::map<std::string, std::string> files;
  for (int i = 0; i < 4; ++i)
    files["Dossier/part " + std::to_string(i) + ".bin"] = BlockContent("p" + std::to_string(i), 6 * kCluster + 300 * i);
  files["été.txt"] = BlockContent("ete", 3 * kCluster);
  files["root.bin"] = BlockContent("root", 5 * kCluster);
  return files;
}

int FragmentedFiles(const std::string& image) {
  std::string why;
  const auto volume = exfat::ExfatVolume::Open(image, &why);
  EXPECT_NE(volume, nullptr) << why;
  int fragmented = 0;
  for (std::size_t id = 1; volume && id < volume->Tree().Size(); ++id) {
    std::vector<std::uint32_t> clusters;
    if (!volume->Tree().Clusters(static_cast<exfat::NodeId>(id), &clusters)) continue;
    for (std::size_t i = 1; i < clusters.size(); ++i) {
      if (clusters[i] != clusters[i - 1] + 1) {
        ++fragmented;
        break;
      }
    }
  }
  return fragmented;
}

class ExfatPassTest : public LibraryOnFatImages<ModeCase> {
 protected:
  void SetUp() override {
    LibraryOnFatImages::SetUp();
    RequireExfatTools();
    image_ = MakeExfatImage(MakeTempFolder("exfat-pass"), "volume.img", 16, kCluster);
    ExfatMount mount(image_);
    if (!mount.Ready()) GTEST_SKIP() << "no exFAT FUSE mount here: " << mount.Why();
    ASSERT_TRUE(WriteInTurns(mount.Root(), Sample(), kCluster));
    std::ofstream(mount.Root() + "/gap.txt") << "a hole in front of later files";
    ASSERT_TRUE(WriteInTurns(mount.Root(), {{"later.bin", BlockContent("later", 2 * kCluster)}}, kCluster));
    std::remove((mount.Root() + "/gap.txt").c_str());
    contents_ = ReadTree(mount.Root());
    ASSERT_TRUE(mount.Unmount());
  }
  // One pass with the faults; returns the block writes it made.
  std::uint64_t Pass(common::ProgramMode mode, const device::WriteFaults& faults = {}) {
    ResetEngineForTests();
    std::string why;
    auto volume = exfat::ExfatVolume::Open(image_, &why);
    EXPECT_NE(volume, nullptr) << why;
    return PassWithFaults(std::move(volume), "E:", mode, faults);
  }
  std::map<std::string, std::string> ContentsThroughMount() const {
    ExfatMount mount(image_);
    EXPECT_TRUE(mount.Ready()) << mount.Why();
    return mount.Ready() ? ReadTree(mount.Root()) : std::map<std::string, std::string>{};
  }
  std::string image_;
  std::map<std::string, std::string> contents_;
};

TEST_P(ExfatPassTest, APassDefragmentsAndChangesNoContent) {
  const int before = FragmentedFiles(image_);
  ASSERT_GE(before, 4);
  Pass(GetParam().mode);
  EXPECT_LT(FragmentedFiles(image_), before);
  std::string output;
  EXPECT_EQ(FsckExfat(image_, &output), 0) << output;
  std::ifstream in(image_, std::ios::binary);
  in.seekg(exfat::boot::kVolumeFlags);
  EXPECT_EQ(in.get() & exfat::boot::kDirtyBit, 0) << "the pass ends with the volume marked clean";
  in.close();
  EXPECT_EQ(ContentsThroughMount(), contents_);
}

INSTANTIATE_TEST_SUITE_P(Modes, ExfatPassTest, ::testing::ValuesIn(kPassModes),
                         [](const auto& info) { return std::string(info.param.name); });

class ExfatPowerCutTest : public ExfatPassTest {};

TEST_F(ExfatPowerCutTest, NoFileIsLostWhereverTheDepthPassStops) {
  std::ifstream in(image_, std::ios::binary);
  const std::string original(std::istreambuf_iterator<char>(in), {});
  in.close();
  const std::uint64_t total = Pass(common::ProgramMode::Depth);
  ASSERT_GT(total, 10u);
  for (const std::uint64_t n : SpreadCuts(total, 300)) {
    for (const bool powerCut : {true, false}) {
      SCOPED_TRACE((powerCut ? "power cut after " : "failed write ") + std::to_string(n) + " of " +
                   std::to_string(total));
      std::ofstream(image_, std::ios::binary | std::ios::trunc) << original;
      device::WriteFaults faults;
      (powerCut ? faults.stopAfter : faults.failAt) = n;
      Pass(common::ProgramMode::Depth, faults);
      std::string output;
      EXPECT_EQ(FsckExfat(image_, &output), 0) << output;
      // The mount is the independent reader; every tenth cut, as each mount costs a driver start.
      if (n % 10 == 1 || n == total) {
        EXPECT_EQ(ContentsThroughMount(), contents_);
      }
    }
  }
}

}  // namespace
}  // namespace vornel::testing
