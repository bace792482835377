// The modes, the all-off rule and where a stop request takes effect.
#include <gtest/gtest.h>

#include <array>

#include "engine/defrag/DefragModes.h"
#include "engine/interface/VornelProtocol.h"
#include "tests/engine/PassFixture.h"

namespace vornel::test {
namespace {

std::array<std::int32_t, 4> Switches(const VolumeContext& v) {
  return {v.DoCombineFragments, v.DoOptimizeFileFragments, v.DoOptimizeFileLocation, v.DoCombineStubbornFragments};
}

TEST(DefragModes, ModeTable) {
  const struct {
    std::int32_t mode;
    std::array<std::int32_t, 4> switches;
  } cases[] = {{0, {1, 1, 0, 0}}, {1, {1, 1, 1, 1}}, {2, {0, 0, 0, 0}}, {-1, {0, 0, 0, 0}}, {0x7fffffff, {0, 0, 0, 0}}};
  for (const auto& c : cases) {
    VolumeContext v;
    v.DoOptimizeFileLocation = 7;  // every switch is set, whatever it held
    SetDefragMode(v, c.mode);
    EXPECT_EQ(Switches(v), c.switches) << "mode " << c.mode;
  }
}

class DefragModesPass : public PassFixture {
 protected:
  // One file for each stage to act on: a fragmented file that fits (stages 1, 2), a contiguous
  // file with room below it (stage 3) and a fragmented file too big for any run whose first extent
  // finds room below it (stage 4).
  std::shared_ptr<MemoryVolume> LayOutOneFilePerStage() {
    auto e = MountMemory("E:", 1000);
    AddAnalysed(*e, "E:", "fits.bin", {{800, 5}, {900, 5}});
    AddAnalysed(*e, "E:", "whole.bin", {{700, 5}});
    AddAnalysed(*e, "E:", "big.bin", {{400, 10}, {500, 50}});
    OccupyAllBut(*e, {{100, 10}, {200, 10}, {300, 12}});
    return e;
  }
  std::vector<std::string> AnnouncedStages() const {
    std::vector<std::string> stages;
    for (const FileMoveCall& m : recorder.FileMoves())
      if (m.event == 1) stages.push_back(m.text.substr(0, std::string("Defragmentation Part 1").size()));
    return stages;
  }
};

TEST_F(DefragModesPass, ModeDecidesWhichStagesMoveFiles) {
  const struct {
    std::int32_t mode;
    std::vector<std::string> stages;
  } cases[] = {
      {0, {"Defragmentation Part 1", "Defragmentation Part 2"}},
      {1, {"Defragmentation Part 1", "Defragmentation Part 2", "Defragmentation Part 3", "Defragmentation Part 4"}},
      {2, {"Defragmentation Part 1", "Defragmentation Part 2", "Defragmentation Part 3", "Defragmentation Part 4"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TearDown();
    SetUp();
    recorder.Clear();
    auto e = LayOutOneFilePerStage();
    CallbackRecorder::RegisterPassCallbacks();
    EXPECT_EQ(E_fun_MOXA_SetDefragMode(c.mode), 1);
    EXPECT_EQ(E_fun_MOXA_Start_Defrag(), 1);
    EXPECT_EQ(AnnouncedStages(), c.stages);
    EXPECT_EQ(e->CheckConsistency(), "");
    // Whatever the mode, nothing is left all off after a pass.
    EXPECT_NE(Switches(engine().Volume), (std::array<std::int32_t, 4>{0, 0, 0, 0}));
  }
}

TEST_F(DefragModesPass, WithoutAnyModeAllFourStagesRunAndStayOn) {
  auto e = LayOutOneFilePerStage();
  E_fun_MOXA_Start_Defrag();
  EXPECT_EQ(Switches(engine().Volume), (std::array<std::int32_t, 4>{1, 1, 1, 1}));
  EXPECT_EQ(engine().Volume.OptimizedPaths.size(), 2u);     // stages 2 and 3
  EXPECT_EQ(engine().Volume.DefragmentedPaths.size(), 2u);  // stages 1 and 4
}

TEST_F(DefragModesPass, StopBeforeThePassTouchesNothingButStillRecordsTheSummary) {
  auto e = LayOutOneFilePerStage();
  engine().Volume.Tally.fragmentedSeen = 2;
  CallbackRecorder::RegisterPassCallbacks();
  E_fun_MOXA_Stop();
  for (int run = 0; run < 2; ++run) {  // a second pass without E_fun_MOXA_Init does the same
    EXPECT_EQ(E_fun_MOXA_Start_Defrag(), 1);
    EXPECT_TRUE(recorder.Calls().empty());
    EXPECT_EQ(e->MoveRequests(), 0u);
    EXPECT_EQ(engine().Summary.FragmentedAfterDefrag, 2u);
  }
}

// The move under way completes, no later file of any stage starts, and the end is still reported.
TEST_F(DefragModesPass, StopDuringStage1FinishesTheCurrentMoveAndEndsThePass) {
  auto e = MountMemory("E:", 1000);
  AddAnalysed(*e, "E:", "f1", {{800, 2}, {810, 2}});
  AddAnalysed(*e, "E:", "f2", {{820, 2}, {830, 2}});
  AddAnalysed(*e, "E:", "f3", {{840, 2}, {850, 2}});
  AddAnalysed(*e, "E:", "c1", {{900, 2}});
  recorder.SetAnswer([](const RecordedCall& call) {
    if (call.slot == "FileMove" && call.numbers[0] == 1) E_fun_MOXA_Stop();
    return 1;
  });
  CallbackRecorder::RegisterPassCallbacks();
  E_fun_MOXA_SetDefragMode(static_cast<int32_t>(LibraryMode::Depth));

  EXPECT_EQ(E_fun_MOXA_Start_Defrag(), 1);
  EXPECT_EQ(recorder.FileMoves(), (std::vector<FileMoveCall>{{Stage1("f1"), 1, 0, 2, 800, 2}, {"f1", 2, 1, 1, 0, 2}}));
  EXPECT_EQ(recorder.Lines("Progress"), (std::vector<std::string>{"Progress(0,0,3,0)", "Progress(0,0,0,100)"}));
  EXPECT_EQ(Placed(*e, "f1"), "0:4");
  EXPECT_EQ(e->ExtentsOf("f2").front().Lcn, 820u);
  EXPECT_EQ(e->ExtentsOf("c1").front().Lcn, 900u);
  EXPECT_EQ(e->CheckConsistency(), "");
  // The volume the pass had open stays open.
  EXPECT_EQ(VolumeOpens(*e), (std::vector<std::string>{"open-volume"}));
}

}  // namespace
}  // namespace vornel::test
