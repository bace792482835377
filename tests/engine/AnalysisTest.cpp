// The target-list analysis and the whole-volume analysis through their exports.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/interface/EngineState.h"
#include "tests/engine/AnalysisVolumeBuilder.h"
#include "tests/support/EngineFixture.h"

namespace vornel::test {
namespace {

// Each test starts from the engine fixture with a fresh memory volume mounted as E:, which the
// builder fills and whose faults and call logs the tests set and read.
class AnalysisTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    volume = MountMemory("E:", 16384);
  }
  // Kept in the engine's scan order, so comparisons check the order of the records as well as
  // their paths.
  std::vector<std::string> ScannedPaths() {
    std::vector<std::string> paths;
    for (const FileRecord& record : engine().Volume.ScannedList) paths.push_back(record.Path);
    return paths;
  }
  std::shared_ptr<MemoryVolume> volume;
};

// Of the five records, four.bin's four one-cluster extents make it the only fragmented file,
// one.txt and single.txt are contiguous, locked.bin fails to open and counts as unmovable, and sub
// is recorded as a folder.
TEST_F(AnalysisTest, TargetAnalysisClassesEveryRecordAndFillsTheSummary) {
  VolumeBuilder build(*volume);
  build.File("D\\one.txt", {4});
  build.File("D\\four.bin", {1, 1, 1, 1});
  build.File("D\\locked.bin", {2});
  volume->AddFolder("D\\sub");
  build.File("single.txt", {1});
  volume->FailOpen("D\\locked.bin");

  // The second argument asks for 100 grid cells, more than the five records, so each cell holds at
  // most one file.
  AnalyzeLikeTheProgram({"E:\\D", "E:\\single.txt"}, 100);

  const VolumeContext& v = engine().Volume;
  // D's entries come first in listing order, sub after its sibling files, and then the second
  // target.
  EXPECT_EQ(ScannedPaths(), (std::vector<std::string>{"E:\\D\\one.txt", "E:\\D\\four.bin", "E:\\D\\locked.bin",
                                                      "E:\\D\\sub", "E:\\single.txt"}));
  ASSERT_EQ(v.FragmentedList.size(), 1u);
  EXPECT_EQ(v.Fragmented(0).Path, "E:\\D\\four.bin");
  EXPECT_EQ(v.ContiguousList.size(), 2u);
  EXPECT_EQ(v.Tally.unmovableSeen, 1u);
  EXPECT_EQ(v.Tally.directoriesSeen, 2u);  // the target and sub
  EXPECT_EQ(v.DirectoryList, (std::vector<std::string>{"E:\\D\\", "E:\\D\\sub\\"}));
  EXPECT_EQ(recorder.Lines("FileAnalyzed")[2], "FileAnalyzed(\"E:\\D\\locked.bin\",2,0,1,0)");
  EXPECT_EQ(recorder.Lines("Analyzed")[4], "Analyzed(\"Analyzed: E:\\single.txt\",4)");

  // Seeded with 9 so that each expectation below shows the export wrote that output.
  std::uint32_t scanned = 9, fragmented = 9, redCells = 9;
  EXPECT_EQ(E_fun_MOXA_Start_GetAnalyze_Info(&scanned, &fragmented, &redCells), 1);
  EXPECT_EQ(scanned, 5u);
  EXPECT_EQ(fragmented, 1u);
  EXPECT_EQ(redCells, 1u);  // one file per cell: only four.bin's cell is red
  EXPECT_EQ(std::string(engine().Summary.AnalysisDate), "2024-05-17");
  EXPECT_EQ(volume->OpenHandleCount(), 0u);

  // A second analysis without E_fun_MOXA_Init starts from empty lists and counters.
  engine().Volume.DefragmentedPaths.push_back("E:\\old");
  // DefragmentedPaths is filled by hand just before, so its emptiness afterwards shows that
  // Start_Analyze clears the earlier run's lists before it scans again.
  EXPECT_EQ(E_fun_MOXA_Start_Analyze(), 1);
  EXPECT_EQ(engine().Volume.ScannedList.size(), 5u);
  EXPECT_EQ(engine().Volume.Tally.filesSeen, 5u);
  EXPECT_EQ(engine().Volume.Tally.directoriesSeen, 2u);
  EXPECT_TRUE(engine().Volume.DefragmentedPaths.empty());
}

TEST_F(AnalysisTest, VolumeThatCannotBeOpenedEndsTheAnalysisKeepingEarlierRecords) {
  VolumeBuilder(*volume).File("D\\a.txt");
  auto second = MountMemory("F:", 1024);
  VolumeBuilder(*second).File("x.txt");
  // The first iteration lets F: open and the second fails it; ClearFaults removes any fault set
  // earlier, so each iteration sets up only its own case.
  for (const bool secondOpens : {true, false}) {
    SCOPED_TRACE(secondOpens);
    second->ClearFaults();
    if (!secondOpens) second->FailVolumeOpen();
    AnalyzeLikeTheProgram({"E:\\D", "F:\\x.txt"}, 10);
    std::vector<std::string> expected{"E:\\D\\a.txt"};
    if (secondOpens) expected.push_back("F:\\x.txt");
    EXPECT_EQ(ScannedPaths(), expected);
    if (secondOpens) {
      // F's record gets ordinal 1 because numbering continues from E's single record.
      EXPECT_EQ(engine().Volume.ScannedList[1].Ordinal, 1u);  // ordinals run across volumes
    }
    EXPECT_EQ(engine().Summary.ScannedCount, expected.size());
    EXPECT_EQ(engine().Volume.VolumeHandle, kInvalidHandle);
  }
}

TEST_F(AnalysisTest, StopBeforeTheAnalysisOpensAndClosesOnlyTheFirstVolume) {
  VolumeBuilder(*volume).File("D\\a.txt");
  auto second = MountMemory("F:", 1024);
  VolumeBuilder(*second).File("x.txt");
  E_fun_MOXA_AddFiles("E:\\D");
  E_fun_MOXA_AddFiles("F:\\x.txt");
  E_fun_MOXA_GetWillDefragFileCount();
  // The call logs are cleared after the targets are added, so only the analysis's own volume calls
  // remain to be compared.
  volume->ClearCalls();
  second->ClearCalls();

  E_fun_MOXA_Stop();
  EXPECT_EQ(E_fun_MOXA_Start_Analyze(), 1);

  EXPECT_TRUE(engine().Volume.ScannedList.empty());
  EXPECT_EQ(volume->Calls(), (std::vector<std::string>{"open-volume", "close-volume"}));
  EXPECT_TRUE(second->Calls().empty());
  EXPECT_EQ(engine().Summary.ScannedCount, 0u);
  EXPECT_EQ(std::string(engine().Summary.AnalysisDate), "2024-05-17");
}

TEST_F(AnalysisTest, StopDuringTheFirstVolumeSkipsTheSecond) {
  VolumeBuilder(*volume).Files("D", 5);
  auto second = MountMemory("F:", 1024);
  VolumeBuilder(*second).File("x.txt");
  second->ClearCalls();
  // Every callback returns 1, and the first Analyzed callback also calls Stop, so only the first
  // of D's five files gets a record.
  recorder.SetAnswer([](const RecordedCall& call) {
    if (call.slot == "Analyzed") E_fun_MOXA_Stop();
    return 1;
  });
  AnalyzeLikeTheProgram({"E:\\D", "F:\\x.txt"}, 10);

  EXPECT_EQ(ScannedPaths(), std::vector<std::string>{"E:\\D\\f0000.txt"});
  EXPECT_TRUE(second->Calls().empty());
  EXPECT_EQ(engine().Summary.ScannedCount, 1u);
}

TEST_F(AnalysisTest, WholeVolumeAnalysisRecordsEveryEntryAndIgnoresStop) {
  struct Case {
    bool withFiles;
    bool stopFirst;
    std::uint32_t entries;
    std::vector<std::string> recorded;
    std::vector<std::string> folders;
  };
  // The cases are empty volume, volume with files, and volume with files after a Stop; the last
  // two expect the same records because the whole-volume analysis does not check Stop.
  const std::vector<Case> cases = {
      {false, false, 0, {}, {"E:\\"}},
      {true, false, 3, {"E:\\D", "E:\\D\\a.txt", "E:\\D\\b.txt"}, {"E:\\", "E:\\D\\"}},
      {true, true, 3, {"E:\\D", "E:\\D\\a.txt", "E:\\D\\b.txt"}, {"E:\\", "E:\\D\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.withFiles) + std::to_string(c.stopFirst));
    // The files are built only once, the first time a case needs them, and later cases reuse them.
    if (c.withFiles && !volume->Exists("D")) {
      VolumeBuilder build(*volume);
      build.File("D\\a.txt");
      build.File("D\\b.txt", {1, 2});
    }
    E_fun_MOXA_Init();
    if (c.stopFirst) E_fun_MOXA_Stop();
    ASSERT_EQ(E_fun_QZ_Open_Volume("E:"), 1);
    EXPECT_EQ(E_fun_QZ_Init_Analyze(), 1);
    // Three entries means folder D plus its two files.
    EXPECT_EQ(engine().WillDefragCount, c.entries);
    E_fun_QZ_Init();
    E_fun_QZ_Grid_ReInit(10);
    EXPECT_EQ(E_fun_QZ_Start_Analyze(), 1);
    EXPECT_EQ(engine().Volume.DirectoryList, c.folders);
    EXPECT_EQ(E_fun_QZ_Close_Volume(), 0);

    EXPECT_EQ(ScannedPaths(), c.recorded);  // kept after the close for the reports
    EXPECT_EQ(engine().Volume.Tally.directoriesSeen, c.withFiles ? 2u : 1u);
    EXPECT_EQ(engine().Summary.ScannedCount, 0u);  // the pass summary is not touched
  }
  EXPECT_EQ(volume->OpenHandleCount(), 0u);
}

TEST_F(AnalysisTest, AnalysisWithoutGridActsAsOneCellGrid) {
  VolumeBuilder build(*volume);
  // Every third file has two extents and the others have one, which gives the grid both fragmented
  // and contiguous files.
  for (int i = 0; i < 120; ++i)
    build.File("D\\" + VolumeBuilder::NumberedName(i),
               i % 3 == 0 ? std::initializer_list<std::uint64_t>{1, 2} : std::initializer_list<std::uint64_t>{3});
  std::vector<std::vector<std::string>> runs;
  // No count, one cell and zero cells must all lead to one cell holding all 120 files and to
  // identical callback lines.
  for (const std::optional<std::uint32_t> cells :
       {std::optional<std::uint32_t>{}, std::optional<std::uint32_t>{1}, std::optional<std::uint32_t>{0}}) {
    // Closing the volume first also releases the grid the previous iteration built.
    E_fun_QZ_Close_Volume();  // releases any grid of the run before
    recorder.Clear();
    AnalyzeLikeTheProgram({"E:\\D"}, cells);
    runs.push_back(recorder.Lines());
    EXPECT_EQ(engine().Volume.Tally.cellCount, 1u);
    EXPECT_EQ(engine().Volume.Tally.filesPerCell, 120u);
  }
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_EQ(runs[0], runs[2]);
  EXPECT_EQ(recorder.Count("GridCingulum"), 2u);  // the one cell and the average

  // The whole-volume analysis without a count or a grid: one file per cell, one cell.
  E_fun_QZ_Close_Volume();
  E_fun_QZ_Open_Volume("E:");
  EXPECT_EQ(E_fun_QZ_Start_Analyze(), 1);
  EXPECT_EQ(engine().Volume.Tally.filesPerCell, 1u);
  EXPECT_EQ(engine().Volume.Tally.cellCount, 1u);
  // The 121 records are folder D plus its 120 files.
  EXPECT_EQ(engine().Volume.ScannedList.size(), 121u);
  E_fun_QZ_Close_Volume();
}

}  // namespace
}  // namespace vornel::test
