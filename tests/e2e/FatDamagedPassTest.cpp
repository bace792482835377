// A pass over a volume with a damaged chain: the volume is analysed but left exactly as it was.
// The damage is the one a crash of another system leaves most often: one FAT entry inside a file's
// chain is free (fsck.fat -n: "Contains a free cluster ... Assuming EOF"). A move into that
// cluster would give it to a healthy file while the damaged chain still leads there, and the next
// fsck.fat would cut the healthy file short.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "engine/interface/EngineState.h"
#include "tests/e2e/FatPassSupport.h"
#include "tests/platform/FatTestSupport.h"

namespace vornel::testing {
namespace {

// Checksums of every file but the damaged one (mcopy refuses a broken chain).
std::map<std::string, std::uint64_t> HealthyChecksums(const FatImage& image, const std::string& damaged) {
  std::map<std::string, std::uint64_t> sums;
  for (const std::string& path : image.ListAll()) {
    if (!path.empty() && path.back() != '/' && path != damaged) sums[path] = Checksum(image.ReadFile(path));
  }
  return sums;
}

using FatDamagedPassTest = LibraryOnFatImages<FatImageOptions>;

TEST_P(FatDamagedPassTest, AFreeClusterInsideAChainIsNeverGivenToAnotherFile) {
  const FatImageOptions& options = GetParam();
  const std::string folder = MakeTempFolder("fat-damaged-pass");
  FatImage image(folder, "volume.img", options);
  const std::uint32_t cluster = image.ClusterBytes();
  // The damaged file comes first, so its free cluster is the first hole a pass could fill; the
  // fragmented files after it give the pass every reason to.
  image.AddFile("damaged.bin", BlockContent("damaged", 3 * cluster));
  FillSampleVolume(image);
  for (int i = 0; i < 3; ++i) {
    image.AddFragmentedFile("piece " + std::to_string(i) + ".bin",
                            BlockContent("piece" + std::to_string(i), cluster * (2 + i) + 5), 2 + i);
  }
  const std::vector<std::uint32_t> chain = image.ChainOf("damaged.bin");
  ASSERT_EQ(chain.size(), 3u);
  SetFatEntry(image.Path(), chain[1], 0);
  std::string fsckBefore;
  image.Fsck(false, &fsckBefore);
  ASSERT_NE(fsckBefore.find("free cluster"), std::string::npos) << fsckBefore;
  const auto sums = HealthyChecksums(image, "damaged.bin");
  ASSERT_GT(sums.size(), 10u);
  const std::string bytes = HostFileBytes(image.Path());

  auto volume = MountImage("E:", image.Path());
  ASSERT_NE(volume, nullptr);
  char reason[512];
  EXPECT_EQ(VornelDrive_WriteRefusal("E:", reason, sizeof reason), 1);
  EXPECT_NE(std::string(reason).find("\\damaged.bin: its cluster chain meets a free cluster"), std::string::npos)
      << reason;
  EXPECT_NE(std::string(reason).find("fsck.fat"), std::string::npos) << reason;
  RunProgramPass({"E:\\"}, common::ProgramMode::Depth);
  EXPECT_GT(volume->MoveRequests(), 0u);  // the pass did try
  EXPECT_EQ(volume->MovedClusters(), 0u);
  EXPECT_EQ(VornelDrive_FirstMoveFailure("E:", reason, sizeof reason), 1);
  EXPECT_NE(std::string(reason).find("damaged"), std::string::npos) << reason;
  volume.reset();
  ASSERT_EQ(VornelDrive_Unmount("E:"), 1);

  std::string fsckAfter;
  image.Fsck(false, &fsckAfter);
  EXPECT_EQ(fsckAfter, fsckBefore);
  EXPECT_EQ(HealthyChecksums(image, "damaged.bin"), sums);
  EXPECT_TRUE(HostFileBytes(image.Path()) == bytes) << "the damaged volume was written";
}

INSTANTIATE_TEST_SUITE_P(Widths, FatDamagedPassTest, ::testing::Values(kFat12, kFat16, kFat32),
                         [](const auto& info) { return "Fat" + std::to_string(info.param.fatBits); });

}  // namespace
}  // namespace vornel::testing
