// Whole passes through the library's exports on generated FAT12, FAT16 and FAT32 images, checked
// by tools nobody here wrote (fsck.fat, mcopy, mshowfat) and against the same pass on a memory
// volume built from the image's own layout.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/interface/EngineState.h"
#include "tests/e2e/FatPassSupport.h"
#include "tests/platform/FatTestSupport.h"

namespace vornel::testing {
namespace {

using FatPassTest = LibraryOnFatImages<std::tuple<FatImageOptions, common::ProgramMode>>;

// Turns extents into (start, length) pairs, which the expectations compare and print.
std::vector<std::pair<std::uint64_t, std::uint64_t>> Runs(const std::vector<Extent>& extents) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
  for (const Extent& e : extents) runs.emplace_back(e.Lcn, e.Length);
  return runs;
}

TEST_P(FatPassTest, PassKeepsContentIsCleanAndMatchesTheMemoryVolume) {
  const auto& [options, mode] = GetParam();
  const std::string folder = MakeTempFolder("fat-pass");
  auto image = MakeFragmentedImage(folder, options);
  const auto before = image->ChecksumAll();

  // The mirror is built from the image as mounted, before any pass, so both passes start from the
  // same layout.
  auto volume = MountImage("E:", image->Path());
  ASSERT_NE(volume, nullptr);
  auto mirror = MirrorOf(*volume);
  std::string why;
  ASSERT_TRUE(Drives().Mount("M:", mirror, &why)) << why;

  RunProgramPass({"E:\\"}, mode);
  // Clears the engine between the two passes, so the mirror's pass starts fresh like the first
  // one.
  ResetEngineForTests();
  RunProgramPass({"M:\\"}, mode);

  int fragmentedBefore = 0;
  for (const EntryLayout& entry : LayoutOf(*volume)) {
    // Each image entry must end with the same runs as the mirror entry at the same path, i.e. the
    // library made the same moves on both.
    EXPECT_EQ(Runs(entry.extents), Runs(mirror->ExtentsOf(entry.path))) << entry.path;
    if (!entry.directory && entry.extents.size() > 1) ++fragmentedBefore;
  }
  // Guards against an empty pass, in which the matching layouts would prove nothing.
  EXPECT_GT(volume->MoveRequests(), 0u);
  EXPECT_EQ(mirror->CheckConsistency(), "");
  // Drops the test's own reference before the export unmounts the drive, so no holder of the
  // volume remains while fsck.fat and mtools read the image.
  volume.reset();
  ASSERT_EQ(VornelDrive_Unmount("E:"), 1);

  std::string output;
  EXPECT_EQ(image->Fsck(false, &output), 0) << output;
  EXPECT_EQ(image->ChecksumAll(), before);
}

INSTANTIATE_TEST_SUITE_P(WidthsAndModes, FatPassTest,
                         ::testing::Combine(::testing::Values(kFat12, kFat16, kFat32),
                                            ::testing::Values(common::ProgramMode::Fast, common::ProgramMode::Depth,
                                                              common::ProgramMode::Intelligent)),
                         [](const auto& info) {
                           // Names come out as "Fat", the width, "Mode" and the mode's integer
                           // value, so each combination has its own name.
                           return "Fat" + std::to_string(std::get<0>(info.param).fatBits) + "Mode" +
                                  std::to_string(static_cast<int>(std::get<1>(info.param)));
                         });

class FatTwoVolumesTest : public FatPassTest {};

// Runs one pass over two images with different FAT widths, each beside its own mirror.
TEST_F(FatTwoVolumesTest, TwoImagesAtTwoLettersInOneRun) {
  auto first = MakeFragmentedImage(MakeTempFolder("fat-two-e"), kFat16);
  auto second = MakeFragmentedImage(MakeTempFolder("fat-two-g"), kFat32);
  const auto firstSums = first->ChecksumAll();
  const auto secondSums = second->ChecksumAll();
  // Mounted as "e:" while the targets say "E:\\", so the pass has to find a drive named in the
  // other case.
  auto e = MountImage("e:", first->Path());
  auto g = MountImage("G:", second->Path());
  ASSERT_TRUE(e && g);
  auto mirrorE = MirrorOf(*e);
  auto mirrorG = MirrorOf(*g);
  std::string why;
  ASSERT_TRUE(Drives().Mount("M:", mirrorE, &why) && Drives().Mount("N:", mirrorG, &why)) << why;
  // Mixes a whole drive with a folder and a single file on the other drive; the mirror pass gets
  // the same targets on M: and N:.
  RunProgramPass({"E:\\", "G:\\Documents\\", "G:\\big fragmented.bin", "G:\\More\\"}, common::ProgramMode::Depth);
  ResetEngineForTests();
  RunProgramPass({"M:\\", "N:\\Documents\\", "N:\\big fragmented.bin", "N:\\More\\"}, common::ProgramMode::Depth);
  EXPECT_GT(e->MoveRequests(), 0u);
  EXPECT_GT(g->MoveRequests(), 0u);
  for (const auto& [volume, mirror] : {std::pair{e, mirrorE}, std::pair{g, mirrorG}}) {
    for (const EntryLayout& entry : LayoutOf(*volume)) {
      EXPECT_EQ(Runs(entry.extents), Runs(mirror->ExtentsOf(entry.path))) << entry.path;
    }
  }
  e.reset();
  g.reset();
  // Unmounts both images and both mirrors before the images are checked.
  Drives().UnmountAll();
  std::string output;
  EXPECT_EQ(first->Fsck(false, &output), 0) << output;
  EXPECT_EQ(second->Fsck(false, &output), 0) << output;
  EXPECT_EQ(first->ChecksumAll(), firstSums);
  EXPECT_EQ(second->ChecksumAll(), secondSums);
}

}  // namespace
}  // namespace vornel::testing
