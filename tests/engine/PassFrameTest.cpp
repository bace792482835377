// The frame around every stage: progress, volume switching, a volume that cannot be opened or
// read, and a pass without a map.
#include <gtest/gtest.h>

#include "engine/interface/VornelProtocol.h"
#include "tests/engine/PassFixture.h"

namespace vornel::test {
namespace {

using Lines = std::vector<std::string>;

class PassFrame : public PassFixture {};

TEST_F(PassFrame, EmptyListsGiveOnlyTheFinalProgress) {
  CallbackRecorder::RegisterPassCallbacks();
  E_fun_MOXA_SetDefragMode(static_cast<int32_t>(LibraryMode::Depth));
  EXPECT_EQ(E_fun_MOXA_Start_Defrag(), 1);
  EXPECT_EQ(recorder.Lines(), (Lines{"Progress(0,0,0,100)"}));
}

TEST_F(PassFrame, ProgressAtFirstLastAndEveryFiftiethItem) {
  auto e = MountMemory("E:", 1000);
  for (int i = 0; i < 120; ++i)
    AddAnalysed(*e, "E:", "c" + std::to_string(i), {{static_cast<std::uint64_t>(i), 1}});  // nothing below
  SetStages(0, 0, 1, 0);
  CallbackRecorder::RegisterPassCallbacks();
  E_fun_MOXA_Start_Defrag();
  EXPECT_EQ(recorder.Lines(), (Lines{"Progress(0,0,120,0)", "Progress(0,50,120,41)", "Progress(0,100,120,83)",
                                     "Progress(0,119,120,99)", "Progress(0,0,0,100)"}));
}

// Each stage starts with no volume chosen, so the first file of every stage reopens its volume and
// reads its bitmap afresh; within a stage each volume is opened once.
TEST_F(PassFrame, EveryStageReopensTheVolumeOfItsFirstFile) {
  auto c = MountMemory("C:", 1000);
  auto d = MountMemory("D:", 1000);
  AddAnalysed(*c, "C:", "c1", {{800, 2}, {900, 2}});
  AddAnalysed(*c, "C:", "c2", {{810, 2}, {910, 2}});
  AddAnalysed(*d, "D:", "d1", {{800, 2}, {900, 2}});
  CallbackRecorder::RegisterPassCallbacks();
  E_fun_MOXA_SetDefragMode(static_cast<int32_t>(LibraryMode::Fast));

  E_fun_MOXA_Start_Defrag();
  EXPECT_EQ(VolumeOpens(*c), (Lines{"open-volume", "close-volume", "open-volume", "close-volume"}));
  EXPECT_EQ(VolumeOpens(*d), (Lines{"open-volume", "close-volume", "open-volume"}));  // still open
  // Stage 2 measures from the recorded places, so each file moves on to the next run below them.
  EXPECT_EQ(Placed(*c, "c1"), "8:4");
  EXPECT_EQ(Placed(*d, "d1"), "4:4");
  EXPECT_EQ(engine().Volume.DefragmentedPaths, (Lines{"C:\\c1", "C:\\c2", "D:\\d1"}));
  EXPECT_EQ(engine().Volume.OptimizedPaths, (Lines{"C:\\c1", "C:\\c2", "D:\\d1"}));
  EXPECT_EQ(c->CheckConsistency(), "");
  EXPECT_EQ(d->CheckConsistency(), "");
}

TEST_F(PassFrame, AVolumeThatCannotBeOpenedAtStage3EndsThePassWithoutTheFinalProgress) {
  auto e = MountMemory("E:", 1000);
  AddAnalysed(*e, "E:", "f1", {{800, 2}, {900, 2}});
  AddAnalysed(*e, "E:", "f2", {{810, 2}, {910, 2}});
  AddAnalysed(*e, "E:", "c1", {{700, 1}});
  AddAnalysed(*e, "E:", "c2", {{710, 1}});
  AddAnalysed(*e, "E:", "c3", {{720, 1}});
  // Stage 3 is the only one with three items: its first progress report takes the volume away.
  recorder.SetAnswer([e](const RecordedCall& call) {
    if (call.slot == "Progress" && call.numbers[2] == 3) e->FailVolumeOpen();
    return 1;
  });
  CallbackRecorder::RegisterPassCallbacks();
  E_fun_MOXA_SetDefragMode(static_cast<int32_t>(LibraryMode::Depth));

  EXPECT_EQ(E_fun_MOXA_Start_Defrag(), 1);
  const Lines progress = recorder.Lines("Progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), "Progress(0,0,3,0)");
  EXPECT_EQ(engine().Volume.DefragmentedPaths, (Lines{"E:\\f1", "E:\\f2"}));
  EXPECT_EQ(engine().Volume.OptimizedPaths, (Lines{"E:\\f1", "E:\\f2"}));
  EXPECT_EQ(e->ExtentsOf("c1").front().Lcn, 700u);
  EXPECT_EQ(e->CheckConsistency(), "");
}

// A volume whose bitmap cannot be read is opened but not searched: its files are passed over in
// that stage, and the next stage, which reads the bitmap again, works as usual.
TEST_F(PassFrame, AStageThatCannotReadTheBitmapPassesOverTheVolumesFiles) {
  auto e = MountMemory("E:", 1000);
  AddAnalysed(*e, "E:", "f1", {{800, 2}, {900, 2}});
  AddAnalysed(*e, "E:", "c1", {{700, 1}});
  e->FailBitmapRead(1);
  CallbackRecorder::RegisterPassCallbacks();
  E_fun_MOXA_SetDefragMode(static_cast<int32_t>(LibraryMode::Depth));

  EXPECT_EQ(E_fun_MOXA_Start_Defrag(), 1);
  EXPECT_EQ(recorder.FileMoves(), (std::vector<FileMoveCall>{{Stage3("c1"), 1, 0, 1, 700, 1}, {"c1", 2, 1, 1, 0, 1}}));
  EXPECT_EQ(e->ExtentsOf("f1").front().Lcn, 800u);  // neither combined nor taken to stage 4
  EXPECT_EQ(recorder.Lines("Progress").back(), "Progress(0,0,0,100)");
  EXPECT_EQ(e->CheckConsistency(), "");
}

// Map hooks installed and map callbacks registered, but no grid (never made, or released by
// E_fun_QZ_Close_Volume): moves change no cell, send nothing to the map and divide by nothing.
TEST_F(PassFrame, APassWithoutAGridSendsNoMapReports) {
  auto e = MountMemory("E:", 1000);
  AddAnalysed(*e, "E:", "f1", {{900, 2}, {950, 2}});
  AddAnalysed(*e, "E:", "big", {{300, 2}, {310, 580}});  // no run holds it; its first extent moves in stage 4
  AddAnalysed(*e, "E:", "c1", {{960, 1}});
  engine().Volume.CellStatsList.resize(4);  // cell statistics left over, but no grid and no files per cell
  E_fun_QZ_Init();
  CallbackRecorder::RegisterMapCallbacks();
  CallbackRecorder::RegisterPassCallbacks();
  E_fun_MOXA_SetDefragMode(static_cast<int32_t>(LibraryMode::Depth));

  EXPECT_EQ(E_fun_MOXA_Start_Defrag(), 1);
  EXPECT_EQ(recorder.Count("GridCell") + recorder.Count("GridCingulum") + recorder.Count("ScanFileCingulum"), 0u);
  EXPECT_EQ(engine().Volume.DefragmentedPaths, (Lines{"E:\\f1", "E:\\big"}));
  EXPECT_EQ(engine().Summary.FragmentedCellsAfterDefrag, 0u);
  EXPECT_EQ(e->CheckConsistency(), "");
}

}  // namespace
}  // namespace vornel::test
