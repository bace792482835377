// E_fun_QZ_Open_Volume and E_fun_QZ_Close_Volume against memory volumes: names, geometry, the
// bitmap copy, failures part way, and what closing leaves in place.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/interface/Vornel.h"
#include "platform/DriveTable.h"
#include "tests/support/EngineFixture.h"

namespace vornel::test {
namespace {

using VolumeOpenClose = EngineFixture;

// Q: has no mounted volume. The open still records "Q:\" as the root before it fails, and it
// leaves the handle invalid and no bitmap copy.
TEST_F(VolumeOpenClose, ALetterWithoutAVolumeFailsButTakesTheRoot) {
  EXPECT_EQ(E_fun_QZ_Open_Volume("Q:"), 0);
  EXPECT_EQ(engine().Volume.RootPath, "Q:\\");
  EXPECT_EQ(engine().Volume.VolumeHandle, kInvalidHandle);
  EXPECT_EQ(engine().Volume.Bitmap, nullptr);
}

// Only a drive letter followed by a colon is accepted. Each malformed form, null included, returns
// 0, and the empty call log of the mounted C: shows that nothing reached a volume.
TEST_F(VolumeOpenClose, MalformedNamesAreRefusedBeforeAnythingIsOpened) {
  auto c = MountMemory("C:");
  const std::string longName(200, 'C');
  for (const char* name : {"C:\\", "CC:", longName.c_str(), "", "C", "1:", ":C", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(E_fun_QZ_Open_Volume(name), 0) << (name ? name : "null");
    EXPECT_EQ(engine().Volume.VolumeHandle, kInvalidHandle);
  }
  EXPECT_TRUE(c->Calls().empty());
}

// After a refused name nothing of the volume opened before stays usable: the whole-volume analysis
// that follows finds no volume instead of the earlier one.
TEST_F(VolumeOpenClose, ARefusedNameClosesTheVolumeOpenedBefore) {
  // Each refused form is tried after a successful open of C:. The refusal clears the handle, the
  // bitmap copy and the root. The whole-volume analysis that follows then counts no files and
  // lists none, although C: holds a.bin.
  auto c = MountMemory("C:");
  c->AddFile("a.bin", {{4, 2}});
  for (const char* refused : {"CC:", static_cast<const char*>(nullptr)}) {
    ASSERT_EQ(E_fun_QZ_Open_Volume("C:"), 1);
    EXPECT_EQ(E_fun_QZ_Open_Volume(refused), 0);
    EXPECT_EQ(engine().Volume.VolumeHandle, kInvalidHandle);
    EXPECT_EQ(engine().Volume.Bitmap, nullptr);
    EXPECT_EQ(engine().Volume.RootPath, "");
    E_fun_QZ_Init_Analyze();
    E_fun_QZ_Start_Analyze();
    EXPECT_EQ(engine().WillDefragCount, 0u);
    EXPECT_TRUE(engine().Volume.FragmentedList.empty());
    EXPECT_TRUE(engine().Volume.ContiguousList.empty());
  }
}

// Each size is checked cluster by cluster against the volume. 7, 8 and 9 straddle one byte edge.
// 96 and 97 straddle the 12 bytes, or 96 bits, that the first request covers.
TEST_F(VolumeOpenClose, OpenReadsGeometryAndTheWholeBitmap) {
  // Sizes around byte edges, and one far past the first request's 12 bitmap bytes.
  for (std::uint64_t clusters : {1ull, 7ull, 8ull, 9ull, 96ull, 97ull, 1000ull, (1ull << 20) + 3}) {
    auto volume = MountMemory("E:", clusters);
    volume->AddFile("a", {{0, 1}});
    if (clusters > 500) {
      // Larger volumes add a run ending on the last cluster, and seven used clusters from 300 that
      // belong to no file. The copy must match at the very end and outside files too.
      volume->AddFile("b", {{100, 50}, {clusters - 1, 1}});
      volume->MarkUsed(300, 7);
    }
    ASSERT_EQ(E_fun_QZ_Open_Volume("E:"), 1) << clusters;
    const VolumeContext& context = engine().Volume;
    EXPECT_EQ(context.RootPath, "E:\\");
    EXPECT_NE(context.VolumeHandle, kInvalidHandle);
    EXPECT_EQ(context.BitmapSize, clusters);
    ASSERT_NE(context.Bitmap, nullptr);
    EXPECT_EQ(context.Bitmap->Size(), clusters);
    for (std::uint64_t lcn = 0; lcn < clusters; ++lcn)
      ASSERT_EQ(context.Bitmap->IsUsed(lcn), volume->IsClusterUsed(lcn)) << clusters << " at " << lcn;
    // Opening asks the volume for exactly one open, and closing adds exactly one close.
    EXPECT_THAT(volume->Calls(), ::testing::ElementsAre("open-volume"));
    EXPECT_EQ(E_fun_QZ_Close_Volume(), 0);
    EXPECT_THAT(volume->Calls(), ::testing::ElementsAre("open-volume", "close-volume"));
    // Unmounting lets the next size mount a fresh E:.
    Drives().UnmountAll();
  }
}

// The three queries are each failed in turn. Open returns 0 with the device handle still open and
// no bitmap. Only Close_Volume brings the volume's open handle count back to 0.
TEST_F(VolumeOpenClose, AFailedGeometryQueryLeavesTheDeviceOpenUntilClose) {
  for (auto query :
       {MemoryVolume::Query::Geometry, MemoryVolume::Query::DiskFreeSpace, MemoryVolume::Query::DiskFreeSpaceEx}) {
    auto volume = MountMemory("E:");
    volume->FailQuery(query);
    EXPECT_EQ(E_fun_QZ_Open_Volume("E:"), 0);
    EXPECT_NE(engine().Volume.VolumeHandle, kInvalidHandle);
    EXPECT_EQ(engine().Volume.Bitmap, nullptr);
    E_fun_QZ_Close_Volume();
    EXPECT_EQ(volume->OpenHandleCount(), 0u);
    Drives().UnmountAll();
  }
}

// The read fails first at the sizing request, then at the full request. Both return 0 and leave
// the same copy object, the size of 1000 and the old contents. Cluster 20, used since the open,
// shows only after the read that succeeds.
TEST_F(VolumeOpenClose, AFailingBitmapReadKeepsTheOldCopyAndSize) {
  auto volume = MountMemory("E:", 1000);
  volume->AddFile("a", {{10, 5}});
  ASSERT_EQ(E_fun_QZ_Open_Volume("E:"), 1);
  const VolumeBitmap* before = engine().Volume.Bitmap.get();
  volume->AddFile("b", {{20, 5}});      // the volume changes; the copy must not when the read fails
  for (std::uint32_t nth : {1u, 2u}) {  // the sizing request, then the full request
    volume->FailBitmapRead(nth);
    EXPECT_EQ(ReadBitmap(engine().ops, engine().Volume), 0) << nth;
    EXPECT_EQ(engine().Volume.Bitmap.get(), before) << nth;
    EXPECT_EQ(engine().Volume.BitmapSize, 1000u) << nth;
    EXPECT_FALSE(engine().Volume.Bitmap->IsUsed(20)) << nth;
    EXPECT_TRUE(engine().Volume.Bitmap->IsUsed(10)) << nth;
  }
  EXPECT_EQ(ReadBitmap(engine().ops, engine().Volume), 1);
  EXPECT_TRUE(engine().Volume.Bitmap->IsUsed(20));

  // Closed, then another volume whose bitmap cannot be read: the size of the last read stays.
  E_fun_QZ_Close_Volume();
  // F: has 500 clusters and its bitmap read fails. Open returns 0 with no copy, and BitmapSize
  // still holds 1000 from E:.
  auto other = MountMemory("F:", 500);
  other->FailBitmapRead(1);
  EXPECT_EQ(E_fun_QZ_Open_Volume("F:"), 0);
  EXPECT_EQ(engine().Volume.BitmapSize, 1000u);
  EXPECT_EQ(engine().Volume.Bitmap, nullptr);
}

// A volume of zero clusters still yields a copy, empty but not null. Both free-run searches return
// false and leave start at 12345.
TEST_F(VolumeOpenClose, AnEmptyBitmapIsReadAndNoSearchFindsARun) {
  MountMemory("E:", 0);
  ASSERT_EQ(E_fun_QZ_Open_Volume("E:"), 1);
  ASSERT_NE(engine().Volume.Bitmap, nullptr);
  EXPECT_EQ(engine().Volume.BitmapSize, 0u);
  std::uint64_t start = 12345;
  EXPECT_FALSE(engine().Volume.Bitmap->FindFreeRun(1, &start));
  EXPECT_FALSE(engine().Volume.Bitmap->FindFreeRunBelow(1, ~0ull, &start));
  EXPECT_EQ(start, 12345u);
}

// State is filled in by hand with no volume open, so the test can show what the close resets and
// what it keeps.
TEST_F(VolumeOpenClose, ClosingWithNoVolumeOpenTouchesOnlyTheMapAndTheClassLists) {
  auto volume = MountMemory("E:");
  EngineState& e = engine();
  e.WillDefragCount = 40;
  e.Map.ReInit(8, 40);
  VolumeContext& v = e.Volume;
  v.DoCombineFragments = 1;
  v.DoOptimizeFileLocation = 1;
  v.DefragmentedPaths = {"E:\\a"};
  v.OptimizedPaths = {"E:\\b"};
  v.RootPath = "E:\\";
  v.BitmapSize = 77;
  v.DirectoryList = {"E:\\", "E:\\dir\\"};
  v.ScannedList.resize(3);
  v.ScannedList[1].Path = "E:\\x";
  v.FragmentedList = {1};
  v.ContiguousList = {0, 2};
  v.CellStatsList.resize(2);
  v.Tally.filesSeen = 3;
  v.Tally.fragmentedSeen = 1;

  // The close clears the count, the map, and the directory, fragmented, contiguous and cell lists.
  // It keeps the flags, the path lists, the root, the size, the scanned records and the tally, and
  // it calls no volume.
  EXPECT_EQ(E_fun_QZ_Close_Volume(), 0);
  EXPECT_EQ(e.WillDefragCount, 0u);
  EXPECT_FALSE(e.Map.Exists());
  EXPECT_EQ(e.Map.GridCellCount(), 0u);
  EXPECT_EQ(e.Map.FilesPerCell(), 0u);
  EXPECT_TRUE(v.DirectoryList.empty());
  EXPECT_TRUE(v.FragmentedList.empty());
  EXPECT_TRUE(v.ContiguousList.empty());
  EXPECT_TRUE(v.CellStatsList.empty());
  // Kept for the reports and the fragment queries.
  EXPECT_EQ(v.DoCombineFragments, 1);
  EXPECT_EQ(v.DoOptimizeFileLocation, 1);
  EXPECT_EQ(v.DefragmentedPaths, std::vector<std::string>{"E:\\a"});
  EXPECT_EQ(v.OptimizedPaths, std::vector<std::string>{"E:\\b"});
  EXPECT_EQ(v.RootPath, "E:\\");
  EXPECT_EQ(v.BitmapSize, 77u);
  ASSERT_EQ(v.ScannedList.size(), 3u);
  EXPECT_EQ(v.ScannedList[1].Path, "E:\\x");
  EXPECT_EQ(v.Tally.filesSeen, 3u);
  EXPECT_EQ(v.Tally.fragmentedSeen, 1u);
  EXPECT_EQ(v.VolumeHandle, kInvalidHandle);
  EXPECT_TRUE(volume->Calls().empty());  // nothing was asked of any volume
}

// Closing an open volume releases the device and frees the copy, but the size of 300 stays. A
// second close also returns 0 and makes no call.
TEST_F(VolumeOpenClose, ClosingAnOpenVolumeClosesTheDeviceAndFreesTheCopyButKeepsTheSize) {
  auto volume = MountMemory("E:", 300);
  ASSERT_EQ(E_fun_QZ_Open_Volume("E:"), 1);
  EXPECT_EQ(E_fun_QZ_Close_Volume(), 0);
  EXPECT_EQ(engine().Volume.VolumeHandle, kInvalidHandle);
  EXPECT_EQ(engine().Volume.Bitmap, nullptr);
  EXPECT_EQ(engine().Volume.BitmapSize, 300u);
  EXPECT_EQ(volume->OpenHandleCount(), 0u);
  EXPECT_EQ(E_fun_QZ_Close_Volume(), 0);  // twice is harmless
  EXPECT_THAT(volume->Calls(), ::testing::ElementsAre("open-volume", "close-volume"));
}

}  // namespace
}  // namespace vornel::test
