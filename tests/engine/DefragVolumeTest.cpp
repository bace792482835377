// The whole-volume defragmentation behind E_fun_QZ_Start_Defrag: four fixed steps on the volume the
// caller opened, without switches, stop checks or reports other than the map.
#include <gtest/gtest.h>

#include "engine/interface/VornelProtocol.h"
#include "tests/engine/PassFixture.h"

namespace vornel::test {
namespace {

class DefragVolume : public PassFixture {
 protected:
  // The same layout as the pass's stage tests: a file that fits, a contiguous file with room below
  // and a file too big for any run whose first extent has room below it.
  std::shared_ptr<MemoryVolume> LayOut() {
    auto e = MountMemory("E:", 1000);
    e->AddFile("fits.bin", {{800, 5}, {900, 5}});
    e->AddFile("whole.bin", {{700, 5}});
    e->AddFile("big.bin", {{400, 10}, {500, 50}});
    OccupyAllBut(*e, {{100, 10}, {200, 10}, {300, 12}});
    return e;
  }
};

// Contiguous files go forward before the combined ones, and a stop request changes nothing.
TEST_F(DefragVolume, RunsAllFourStepsInItsOwnOrderAndIgnoresStop) {
  auto e = LayOut();
  ASSERT_EQ(E_fun_QZ_Open_Volume("E:"), 1);
  E_fun_QZ_Init_Analyze();
  E_fun_QZ_Start_Analyze();
  ASSERT_EQ(engine().Volume.FragmentedList.size(), 2u);
  CallbackRecorder::RegisterPassCallbacks();
  E_fun_MOXA_SetDefragMode(static_cast<int32_t>(LibraryMode::Fast));  // not looked at
  E_fun_MOXA_Stop();                                                  // not looked at
  recorder.Clear();

  EXPECT_EQ(E_fun_QZ_Start_Defrag(), 1);
  EXPECT_EQ(Placed(*e, "fits.bin"), "300:10");        // step 1 to 100, step 3 to 300
  EXPECT_EQ(Placed(*e, "whole.bin"), "200:5");        // step 2
  EXPECT_EQ(Placed(*e, "big.bin"), "100:10 500:50");  // step 4, first extent only
  EXPECT_TRUE(recorder.Calls().empty());
  EXPECT_TRUE(engine().Volume.DefragmentedPaths.empty());
  EXPECT_TRUE(engine().Volume.OptimizedPaths.empty());
  EXPECT_EQ(e->CheckConsistency(), "");
}

TEST_F(DefragVolume, AfterCloseVolumeThereIsNothingToDo) {
  auto e = LayOut();
  E_fun_QZ_Open_Volume("E:");
  E_fun_QZ_Init_Analyze();
  E_fun_QZ_Start_Analyze();
  E_fun_QZ_Close_Volume();
  EXPECT_EQ(E_fun_QZ_Start_Defrag(), 1);
  EXPECT_EQ(e->MoveRequests(), 0u);
}

// Opened, but the bitmap could not be read: step 1 has nothing to search and moves nothing, so no
// fragmented file is touched; the later steps read the bitmap again themselves.
TEST_F(DefragVolume, WithoutABitmapStep1MovesNothing) {
  auto e = MountMemory("E:", 1000);
  e->FailBitmapRead(1);
  EXPECT_EQ(E_fun_QZ_Open_Volume("E:"), 0);
  ASSERT_EQ(engine().Volume.Bitmap, nullptr);
  AddAnalysed(*e, "E:", "f.bin", {{800, 5}, {900, 5}});
  AddAnalysed(*e, "E:", "c.bin", {{700, 5}});

  EXPECT_EQ(E_fun_QZ_Start_Defrag(), 1);
  EXPECT_EQ(Placed(*e, "f.bin"), "800:5 900:5");
  EXPECT_EQ(Placed(*e, "c.bin"), "0:5");
  EXPECT_EQ(e->CheckConsistency(), "");
}

TEST_F(DefragVolume, MapHearsOfEachMoveWithItsResult) {
  auto e = LayOut();
  E_fun_QZ_Open_Volume("E:");
  E_fun_QZ_Init();
  CallbackRecorder::RegisterMapCallbacks();
  E_fun_QZ_Init_Analyze();
  E_fun_QZ_Grid_ReInit(1);
  E_fun_QZ_Start_Analyze();
  e->FailMove("whole.bin");
  recorder.Clear();

  E_fun_QZ_Start_Defrag();
  // fits.bin (step 1), whole.bin refused (step 2), fits.bin again (step 3), big.bin (step 4).
  EXPECT_EQ(recorder.Count("GridCell"), 4u);
  EXPECT_EQ(recorder.Count("GridCingulum") + recorder.Count("ScanFileCingulum"), 0u);
  EXPECT_EQ(Placed(*e, "whole.bin"), "700:5");
  EXPECT_EQ(e->CheckConsistency(), "");
}

}  // namespace
}  // namespace vornel::test
