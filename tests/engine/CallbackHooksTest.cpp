// The engine's hooks, called directly: the exact arguments, their order and texts that reach the
// caller's callbacks, and the rules for empty slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/interface/Callbacks.h"
#include "engine/interface/EngineState.h"
#include "engine/interface/Vornel.h"
#include "tests/support/EngineFixture.h"

namespace vornel {
namespace {

using test::CallbackRecorder;
using test::EngineFixture;
using Lines = std::vector<std::string>;

class CallbackHooks : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    E_fun_QZ_Init();
    CallbackRecorder::RegisterMapCallbacks();
    CallbackRecorder::RegisterPassCallbacks();
  }

  // A grid of `cells` cells for `files` files, as E_fun_QZ_Grid_ReInit makes it after a count.
  void Grid(std::uint32_t files, std::uint32_t cells) {
    engine().WillDefragCount = files;
    E_fun_QZ_Grid_ReInit(cells);
  }

  void SilenceAllSlots() {
    E_fun_MOXA_Start_CB(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    engine().Callbacks.FileMove = nullptr;  // no export empties these; as at load
    engine().Callbacks.Progress = nullptr;
    engine().Callbacks.DefragLog = nullptr;
    E_fun_QZ_Init_Grid_SetGridColor_CB(nullptr, nullptr, nullptr, nullptr);
  }
};

TEST_F(CallbackHooks, FileAnalyzedReportsCellTextAndClassOfEveryFile) {
  Grid(4, 2);  // two files per cell
  HookFileAnalyzed(engine(), "E:\\a.txt", 0, 1, 0, 0);
  HookFileAnalyzed(engine(), "E:\\b.txt", 1, 0, 0, 0);  // tie with the fragmented file: stays red
  HookFileAnalyzed(engine(), "E:\\dir\\", 2, 0, 0, 1);  // first file of cell 2
  HookFileAnalyzed(engine(), "E:\\c.sys", 3, 0, 1, 0);  // tie of unmovable and folder: grey
  EXPECT_EQ(recorder.Lines(), (Lines{
                                  "GridCell(1,1,255,1)",
                                  "Analyzed(\"Analyzed: E:\\a.txt\",0)",
                                  "FileAnalyzed(\"E:\\a.txt\",0,1,0,0)",
                                  "GridCell(0,1,255,1)",
                                  "Analyzed(\"Analyzed: E:\\b.txt\",1)",
                                  "FileAnalyzed(\"E:\\b.txt\",1,0,0,0)",
                                  "GridCell(1,2,16711680,1)",
                                  "Analyzed(\"Analyzed: E:\\dir\\\",2)",
                                  "FileAnalyzed(\"E:\\dir\\\",2,0,0,1)",
                                  "GridCell(1,2,12500670,1)",
                                  "Analyzed(\"Analyzed: E:\\c.sys\",3)",
                                  "FileAnalyzed(\"E:\\c.sys\",3,0,1,0)",
                              }));
}

TEST_F(CallbackHooks, FirstFileOfEveryCellReportsAChange) {
  Grid(3, 3);
  for (std::uint32_t ordinal = 0; ordinal < 3; ++ordinal) HookFileAnalyzed(engine(), "f", ordinal, 0, 0, 0);
  EXPECT_EQ(recorder.Lines("GridCell"),
            (Lines{"GridCell(1,1,65280,1)", "GridCell(1,2,65280,1)", "GridCell(1,3,65280,1)"}));
}

TEST_F(CallbackHooks, ScanBandEqualToTheLastOneIsNotPassedOn) {
  HookScanCingulum(engine(), 0, 0, 0, 0);  // equals the zeroed last band
  HookScanCingulum(engine(), 10, 20, 30, 40);
  HookScanCingulum(engine(), 10, 20, 30, 40);  // compared with the last band, not the last one sent
  engine().Map.LastScanCingulum = {10, 20, 30, 40};
  HookScanCingulum(engine(), 10, 20, 30, 40);
  HookScanCingulum(engine(), 0, 0, 0, 0);
  HookScanCingulum(engine(), 10, 20, 30, 41);
  E_fun_QZ_ScanFile_Cingulum_ReInit();
  HookScanCingulum(engine(), 0, 0, 0, 0);
  const std::string band = "ScanFileCingulum(10,255,20,65280,30,12500670,40,16711680)";
  EXPECT_EQ(recorder.Lines(), (Lines{band, band, "ScanFileCingulum(0,255,0,65280,0,12500670,0,16711680)",
                                     "ScanFileCingulum(10,255,20,65280,30,12500670,41,16711680)"}));
}

TEST_F(CallbackHooks, GridBandIsAlwaysPassedOn) {
  HookGridCingulum(engine(), 0, 0, 0, 0);
  HookGridCingulum(engine(), 1, 2, 3, 4);
  HookGridCingulum(engine(), 1, 2, 3, 4);
  EXPECT_EQ(recorder.Lines(), (Lines{"GridCingulum(0,255,0,65280,0,12500670,0,16711680)",
                                     "GridCingulum(1,255,2,65280,3,12500670,4,16711680)",
                                     "GridCingulum(1,255,2,65280,3,12500670,4,16711680)"}));
}

TEST_F(CallbackHooks, FragmentSegmentsAreRed) {
  HookFileFragment(engine(), 0, 75);
  HookFileFragment(engine(), 1, 25);
  EXPECT_EQ(recorder.Lines(), (Lines{"FileFragmentCingulum(0,75,255)", "FileFragmentCingulum(1,25,255)"}));
}

TEST_F(CallbackHooks, FileMovedFoldsTheResultIntoTheCellWithOriginTwo) {
  Grid(4, 2);
  engine().Map.TallyFile(0, true, false, false);
  engine().Map.TallyFile(1, true, false, false);
  engine().Map.TallyFile(2, true, false, false);
  HookFileMoved(engine(), "ignored", 0, 1);  // one fragmented, one contiguous: stays red
  HookFileMoved(engine(), "ignored", 1, 1);  // all contiguous: green
  HookFileMoved(engine(), "ignored", 2, 0);  // failed: unmovable, grey
  EXPECT_EQ(recorder.Lines(), (Lines{"GridCell(0,1,255,2)", "GridCell(1,1,65280,2)", "GridCell(1,2,12500670,2)"}));
}

TEST_F(CallbackHooks, FileMovedWithoutAGridReportsNothing) {
  Grid(4, 2);
  E_fun_QZ_Close_Volume();  // releases the grid
  EXPECT_EQ(HookFileMoved(engine(), "E:\\a.txt", 0, 1), 0);
  EXPECT_TRUE(recorder.Lines().empty());
  EXPECT_FALSE(engine().Map.Exists());
}

TEST_F(CallbackHooks, FileScannedPrefixesTheTextAndReturnsOne) {
  EXPECT_EQ(HookFileScanned(engine(), "E:\\dir\\f.txt", 1000), 1);
  EXPECT_EQ(recorder.Lines(), (Lines{"Scanned(\"Scanned: E:\\dir\\f.txt\",1000)"}));
}

TEST_F(CallbackHooks, FileMoveSplitsTheClusterNumberLowHalfFirstAndReturnsTheAnswer) {
  recorder.SetAnswer([](const test::RecordedCall&) { return 7; });
  const std::uint64_t lcn = 0x123456789ABCDEF0ull;
  EXPECT_EQ(HookFileMove(engine(), "Defragmentation Part 1 of 4: Combine Fragments a.txt", 1, 0, 3, lcn, 16), 7);
  const std::vector<test::RecordedCall> calls = recorder.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "Defragmentation Part 1 of 4: Combine Fragments a.txt");
  EXPECT_EQ(calls[0].numbers, (std::vector<std::int64_t>{1, 0, 3, 0x9ABCDEF0, 0x12345678, 16}));
}

TEST_F(CallbackHooks, EmptySlotsAreSkipped) {
  Grid(4, 2);
  SilenceAllSlots();
  HookFileAnalyzed(engine(), "E:\\a.txt", 0, 1, 0, 0);
  HookScanCingulum(engine(), 1, 2, 3, 4);
  HookGridCingulum(engine(), 1, 2, 3, 4);
  HookFileFragment(engine(), 0, 100);
  HookFileMoved(engine(), "E:\\a.txt", 0, 1);
  EXPECT_EQ(HookFileScanned(engine(), "E:\\a.txt", 1), 1);
  EXPECT_EQ(HookFileMove(engine(), "a.txt", 2, 1, 1, 5, 5), 1);  // 1 when no FileMoveCB is set
  EXPECT_TRUE(recorder.Lines().empty());
  // The grid still counts what the hooks saw: the map is the engine's, the callbacks only show it.
  EXPECT_EQ(engine().Map.Cell(1).contiguous, 1u);
}

}  // namespace
}  // namespace vornel
