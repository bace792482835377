// The four stages of the pass, each on a volume laid out so that its rule decides every move.
#include <gtest/gtest.h>

#include "tests/engine/PassFixture.h"

namespace vornel::test {
namespace {

using Moves = std::vector<FileMoveCall>;

class PassStages : public PassFixture {};

TEST_F(PassStages, Stage1MovesAFragmentedFileWholeIntoTheFirstRunThatHoldsIt) {
  auto e = MountMemory("E:", 1000);
  AddAnalysed(*e, "E:", "f.bin", {{200, 10}, {300, 20}, {400, 10}});
  OccupyAllBut(*e, {{100, 40}, {600, 100}});
  SetStages(1, 0, 0, 0);
  CallbackRecorder::RegisterPassCallbacks();

  EXPECT_EQ(E_fun_MOXA_Start_Defrag(), 1);
  EXPECT_EQ(recorder.FileMoves(), (Moves{{Stage1("f.bin"), 1, 0, 3, 200, 10}, {"f.bin", 2, 1, 1, 100, 10}}));
  EXPECT_EQ(recorder.Lines("Progress"), (std::vector<std::string>{"Progress(0,0,1,0)", "Progress(0,0,0,100)"}));
  EXPECT_EQ(Placed(*e, "f.bin"), "100:40");
  EXPECT_EQ(engine().Volume.DefragmentedPaths, (std::vector<std::string>{"E:\\f.bin"}));
  EXPECT_EQ(e->CheckConsistency(), "");
  ExpectBitmapCopyMatches(*e);
}

// One cluster short: stage 1 says nothing, and stage 4 gathers the extents one by one, each into
// the lowest run below it, a later extent using the clusters an earlier one left.
TEST_F(PassStages, FileOneClusterTooBigForEveryRunFallsToStage4) {
  auto e = MountMemory("E:", 1000);
  AddAnalysed(*e, "E:", "f.bin", {{200, 10}, {300, 20}, {400, 10}});
  OccupyAllBut(*e, {{50, 39}});
  SetStages(1, 1, 1, 1);
  CallbackRecorder::RegisterPassCallbacks();

  E_fun_MOXA_Start_Defrag();
  EXPECT_EQ(recorder.FileMoves(), (Moves{{Stage4("f.bin"), 1, 0, 1, 200, 10},
                                         {"f.bin", 2, 2, 1, 50, 10},
                                         {Stage4("f.bin"), 1, 0, 1, 300, 20},
                                         {"f.bin", 2, 2, 1, 60, 20},
                                         {Stage4("f.bin"), 1, 0, 1, 400, 10},
                                         {"f.bin", 2, 2, 1, 200, 10}}));
  EXPECT_EQ(Placed(*e, "f.bin"), "50:30 200:10");
  EXPECT_EQ(engine().Volume.DefragmentedPaths, (std::vector<std::string>{"E:\\f.bin"}));
  EXPECT_EQ(e->CheckConsistency(), "");
}

TEST_F(PassStages, Stage4ReportsEachExtentAndTheFileOnceWhenNothingMoved) {
  struct Case {
    const char* what;
    std::vector<Extent> extents;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> free;
    std::uint32_t movesAllowed;  // move requests that succeed before every later one fails
    Moves expected;
    bool recorded;  // listed in DefragmentedPaths
  } cases[] = {
      {"only the second extent finds a run below it",
       {{500, 10}, {700, 10}, {900, 30}},
       {{600, 10}},
       100,
       {{Stage4("f.bin"), 1, 0, 1, 700, 10}, {"f.bin", 2, 2, 1, 600, 10}},
       true},
      {"no extent finds a run",
       {{500, 10}, {700, 10}, {900, 30}},
       {{950, 20}},
       100,
       {{"f.bin", 2, 4, 1, 500, 50}},
       false},
      {"the second move fails",
       {{500, 10}, {700, 10}},
       {{100, 10}, {300, 10}},
       1,
       {{Stage4("f.bin"), 1, 0, 1, 500, 10},
        {"f.bin", 2, 2, 1, 100, 10},
        {Stage4("f.bin"), 1, 0, 1, 700, 10},
        {"f.bin", 2, 5, 1, 300, 10}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();  // a fresh engine and volume for each case
    SetUp();
    recorder.Clear();
    auto e = MountMemory("E:", 1000);
    AddAnalysed(*e, "E:", "f.bin", c.extents);
    OccupyAllBut(*e, c.free);
    e->FailMovesAfter(c.movesAllowed);
    SetStages(1, 0, 0, 1);
    CallbackRecorder::RegisterPassCallbacks();
    E_fun_MOXA_Start_Defrag();
    EXPECT_EQ(recorder.FileMoves(), c.expected);
    EXPECT_EQ(engine().Volume.DefragmentedPaths.size(), c.recorded ? 1u : 0u);
    EXPECT_EQ(e->CheckConsistency(), "");
  }
}

// Forward moves announce only every 20th file (and the first and last) but report every result.
TEST_F(PassStages, Stage3Announces45FilesAt0_20_40_44AndReportsEveryMove) {
  auto e = MountMemory("E:", 2000);
  for (int i = 0; i < 45; ++i) AddAnalysed(*e, "E:", "c" + std::to_string(i), {{1000u + i, 1}});
  SetStages(0, 0, 1, 0);
  CallbackRecorder::RegisterPassCallbacks();

  E_fun_MOXA_Start_Defrag();
  Moves expected;
  for (std::uint32_t i = 0; i < 45; ++i) {
    const std::string name = "c" + std::to_string(i);
    if (i == 0 || i == 20 || i == 40 || i == 44) expected.push_back({Stage3(name), 1, 0, 1, 1000u + i, 1});
    expected.push_back({name, 2, 1, 1, i, 1});
  }
  EXPECT_EQ(recorder.FileMoves(), expected);
  EXPECT_EQ(recorder.Lines("Progress"),
            (std::vector<std::string>{"Progress(0,0,45,0)", "Progress(0,44,45,97)", "Progress(0,0,0,100)"}));
  EXPECT_EQ(engine().Volume.OptimizedPaths.size(), 45u);
  EXPECT_EQ(e->CheckConsistency(), "");
}

// Stage 2 measures from where the analysis found the file, not from where stage 1 put it.
TEST_F(PassStages, Stage2MovesACombinedFileAgainWhenARunOpensBelowItsOldPlace) {
  auto e = MountMemory("E:", 1000);
  AddAnalysed(*e, "E:", "f.bin", {{900, 4}, {950, 4}});
  OccupyAllBut(*e, {{300, 8}, {450, 8}});
  // Stage 1 puts the file at 300; stage 2 reads the volume again and finds 450 below 900.
  SetStages(1, 1, 0, 0);
  CallbackRecorder::RegisterPassCallbacks();

  E_fun_MOXA_Start_Defrag();
  EXPECT_EQ(recorder.FileMoves(), (Moves{{Stage1("f.bin"), 1, 0, 2, 900, 4},
                                         {"f.bin", 2, 1, 1, 300, 4},
                                         {Stage2("f.bin"), 1, 0, 1, 900, 4},
                                         {"f.bin", 2, 1, 1, 450, 4}}));
  EXPECT_EQ(Placed(*e, "f.bin"), "450:8");
  EXPECT_EQ(engine().Volume.DefragmentedPaths, (std::vector<std::string>{"E:\\f.bin"}));
  EXPECT_EQ(engine().Volume.OptimizedPaths, (std::vector<std::string>{"E:\\f.bin"}));
  EXPECT_EQ(e->CheckConsistency(), "");
}

// A whole-file move refused after its first extent is a failed combine: outcome 4, not listed,
// and not handed to stage 2.
TEST_F(PassStages, Stage1CountsAPartlyMovedFileAsFailed) {
  auto e = MountMemory("E:", 1000);
  AddAnalysed(*e, "E:", "f.bin", {{500, 10}, {700, 10}});
  e->FailMovesAfter(1);
  SetStages(1, 1, 0, 0);
  CallbackRecorder::RegisterPassCallbacks();

  E_fun_MOXA_Start_Defrag();
  EXPECT_EQ(recorder.FileMoves(), (Moves{{Stage1("f.bin"), 1, 0, 2, 500, 10}, {"f.bin", 2, 4, 1, 0, 10}}));
  EXPECT_TRUE(engine().Volume.DefragmentedPaths.empty());
  EXPECT_TRUE(engine().Volume.OptimizedPaths.empty());
  EXPECT_EQ(Placed(*e, "f.bin"), "0:10 700:10");
  EXPECT_EQ(e->CheckConsistency(), "");
  ExpectBitmapCopyMatches(*e);
}

TEST_F(PassStages, FilesThePassMayNotTouchArePassedOverWithoutAReport) {
  auto e = MountMemory("E:", 1000);
  AddAnalysed(*e, "E:", "dir", {}, kAttrDirectory);
  AddAnalysed(*e, "E:", "sparse.bin", {{500, 2}, {600, 2}}, kAttrSparse);
  AddAnalysed(*e, "E:", "excluded.bin", {{700, 2}, {800, 2}}, kAttrArchive, true);
  AddAnalysed(*e, "E:", "empty.bin", {});
  // Put every one of them into both class lists, as a damaged analysis might.
  VolumeContext& v = engine().Volume;
  v.FragmentedList = {0, 1, 2, 3};
  v.ContiguousList = {0, 1, 2, 3};
  CallbackRecorder::RegisterPassCallbacks();

  E_fun_MOXA_Start_Defrag();
  EXPECT_TRUE(recorder.FileMoves().empty());
  EXPECT_EQ(e->MoveRequests(), 0u);
  EXPECT_EQ(recorder.Lines("Progress"),
            (std::vector<std::string>{"Progress(0,0,4,0)", "Progress(0,3,4,75)", "Progress(0,0,4,0)",
                                      "Progress(0,3,4,75)", "Progress(0,0,0,100)"}));
}

}  // namespace
}  // namespace vornel::test
