// A whole run through the exports in the desktop program's order: analysis with a map, the depth
// pass, then every report of the run.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/interface/VornelProtocol.h"
#include "tests/engine/PassFixture.h"

namespace vornel::test {
namespace {

using Lines = std::vector<std::string>;

class PassEndToEnd : public PassFixture {
 protected:
  // Analyses E: with a one-cell map, as the program does, and clears the recorder.
  void Analyze() {
    E_fun_MOXA_Init();
    CallbackRecorder::RegisterPassCallbacks();
    ASSERT_EQ(E_fun_MOXA_AddFiles("E:\\"), 1);
    ASSERT_EQ(E_fun_MOXA_GetWillDefragFileCount(), 2u);
    E_fun_QZ_Init();
    CallbackRecorder::RegisterMapCallbacks();
    E_fun_QZ_Grid_ReInit(1);
    E_fun_QZ_ScanFile_Cingulum_ReInit();
    E_fun_MOXA_Start_Analyze();
    recorder.Clear();
  }
};

TEST_F(PassEndToEnd, DepthPassCombinesMovesForwardAndReportsIt) {
  auto e = MountMemory("E:", 1000);
  e->AddFile("a.bin", {{200, 10}, {300, 20}, {400, 10}});
  e->AddFile("b.txt", {{500, 5}});
  OccupyAllBut(*e, {{100, 40}});
  Analyze();
  ASSERT_EQ(engine().Volume.FragmentedList.size(), 1u);

  E_fun_MOXA_SetDefragMode(static_cast<int32_t>(LibraryMode::Depth));
  EXPECT_EQ(E_fun_MOXA_Start_Defrag(), 1);
  EXPECT_EQ(recorder.Lines(),
            (Lines{"Progress(0,0,1,0)", "FileMove(\"" + Stage1("a.bin") + "\",1,0,3,200,0,10)",
                   "GridCell(1,1,65280,2)",  // the cell turns from fragmented to contiguous
                   "FileMove(\"a.bin\",2,1,1,100,0,10)",
                   // the target folder counts as one folder in the bands
                   "GridCingulum(0,255,50,65280,0,12500670,50,16711680)",
                   "ScanFileCingulum(0,255,100,65280,0,12500670,50,16711680)",
                   "Progress(0,0,1,0)",  // stage 2 finds no run below a.bin's old place
                   "Progress(0,0,1,0)", "FileMove(\"" + Stage3("b.txt") + "\",1,0,1,500,0,5)", "GridCell(0,1,65280,2)",
                   "FileMove(\"b.txt\",2,1,1,200,0,5)", "Progress(0,0,0,100)"}));
  EXPECT_EQ(Placed(*e, "a.bin"), "100:40");
  EXPECT_EQ(Placed(*e, "b.txt"), "200:5");
  EXPECT_EQ(e->CheckConsistency(), "");

  recorder.Clear();
  EXPECT_EQ(E_fun_MOXA_GetDefragLog(), 0);
  EXPECT_EQ(recorder.Lines(),
            (Lines{"DefragLog(null,0,2)", "DefragLog(\"E:\\a.bin\",1,0)", "DefragLog(\"E:\\b.txt\",2,0)"}));
  E_fun_QZ_Close_Volume();

  char line[260] = {};
  EXPECT_EQ(E_fun_MOXA_GetDefrag_InfoLog(line), 1);
  EXPECT_STREQ(line, "2024-05-17|1|0|1|0|E:|1|1");
  char analysis[260] = {};
  E_fun_MOXA_GetAnalyze_InfoLog(analysis);
  EXPECT_STREQ(analysis, "2024-05-17|1|0|1|0|E:|0|0");
  char report[256] = {};
  std::int32_t moved = 0;
  E_fun_MOXA_GetSimpleDefragReport(report, &moved);
  EXPECT_STREQ(report, "E: ");
  EXPECT_EQ(moved, 2);

  // The scanned text keeps the analysed place, the current one follows the file.
  char before[64] = {}, now[64] = {};
  std::int32_t clusters = 0;
  EXPECT_EQ(E_fun_MOXA_GetScanedFileFragmentInfo("E:\\a.bin", before, &clusters), 1);
  EXPECT_STREQ(before, "200|210|300|320|400|410|");
  EXPECT_EQ(clusters, 1000);
  EXPECT_EQ(E_fun_MOXA_GetFileFragmentInfo("E:\\a.bin", now), 1);
  EXPECT_STREQ(now, "100|140|");
}

// After E_fun_QZ_Close_Volume the class lists are gone: a pass finds nothing to do, and the map
// hooks, still installed, have no grid to update.
TEST_F(PassEndToEnd, APassAfterCloseVolumeMovesNothingAndStillEnds) {
  auto e = MountMemory("E:", 1000);
  e->AddFile("a.bin", {{200, 10}, {300, 20}});
  e->AddFile("b.txt", {{500, 5}});
  Analyze();
  E_fun_QZ_Close_Volume();
  EXPECT_EQ(E_fun_MOXA_Start_Defrag(), 1);
  EXPECT_EQ(recorder.Lines(), (Lines{"Progress(0,0,0,100)"}));
  EXPECT_EQ(e->MoveRequests(), 0u);
}

}  // namespace
}  // namespace vornel::test
