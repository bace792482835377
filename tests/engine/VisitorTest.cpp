// The analysis visitor's map tallies, composition bands and fragment bar, driven through the
// program's sequence of exports.
#include <gtest/gtest.h>

#include "engine/volume/AnalysisVisitor.h"
#include "tests/engine/AnalysisVolumeBuilder.h"
#include "tests/support/EngineFixture.h"

namespace vornel::test {
namespace {

std::string Band(int fragmented, int contiguous, int unmovable, int directories, const char* slot) {
  return std::string(slot) + "(" + std::to_string(fragmented) + ",255," + std::to_string(contiguous) + ",65280," +
         std::to_string(unmovable) + ",12500670," + std::to_string(directories) + ",16711680)";
}
std::string GridBand(int f, int c, int u, int d) { return Band(f, c, u, d, "GridCingulum"); }
std::string ScanBand(int f, int c, int u, int d) { return Band(f, c, u, d, "ScanFileCingulum"); }

// The cell index of every GridCell call, in order.
std::vector<std::int64_t> CellsReported(const CallbackRecorder& recorder) {
  std::vector<std::int64_t> cells;
  for (const RecordedCall& call : recorder.Calls())
    if (call.slot == "GridCell") cells.push_back(call.numbers[1]);
  return cells;
}

class VisitorTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    volume = MountMemory("E:", 16384);
  }
  std::shared_ptr<MemoryVolume> volume;
};

TEST_F(VisitorTest, TenFilesOnHundredCellsCompleteTenCellsAndNoAverage) {
  VolumeBuilder(*volume).Files("D", 10);
  AnalyzeLikeTheProgram({"E:\\D"}, 100);

  EXPECT_EQ(CellsReported(recorder), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  for (const RecordedCall& call : recorder.Calls()) {
    if (call.slot == "GridCell") {
      EXPECT_EQ(call.numbers[0], 1) << "a fresh cell always changes";
    }
  }
  // With one file per cell the completing file is never counted, so only the folder target
  // itself (counted into the first band cell before the walk) shows.
  std::vector<std::string> bands(10, GridBand(0, 0, 0, 0));
  bands[0] = GridBand(0, 0, 0, 100);
  EXPECT_EQ(recorder.Lines("GridCingulum"), bands);
  EXPECT_EQ(recorder.Count("ScanFileCingulum"), 0u);
  EXPECT_EQ(Sleeps(), std::vector<std::uint32_t>(10, kBandCellPauseMs));
  EXPECT_EQ(engine().Volume.Tally.bandFinished, 0u);
}

// A program without a live map (the command-line program) switches the pacing off through the
// drive table's export: the same reports, no pauses; switched on again, the pauses return.
TEST_F(VisitorTest, PacingSwitchedOffReportsTheSameWithoutPauses) {
  struct PacingBackOn {
    ~PacingBackOn() { VornelDrive_SetPacing(1); }
  } backOn;
  VolumeBuilder(*volume).Files("D", 10);
  VornelDrive_SetPacing(0);
  AnalyzeLikeTheProgram({"E:\\D"}, 100);
  EXPECT_EQ(CellsReported(recorder), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(recorder.Count("GridCingulum"), 10u);
  EXPECT_TRUE(Sleeps().empty());

  VornelDrive_SetPacing(1);
  recorder.Clear();
  AnalyzeLikeTheProgram({"E:\\D"}, 100);
  EXPECT_EQ(Sleeps(), std::vector<std::uint32_t>(10, kBandCellPauseMs));
}

TEST_F(VisitorTest, ThousandAndFiveFilesOnHundredCellsFinishTheBandAtTheThousandth) {
  VolumeBuilder(*volume).Files("D", 1005);
  AnalyzeLikeTheProgram({"E:\\D"}, 100);

  const std::vector<std::int64_t> cells = CellsReported(recorder);
  ASSERT_EQ(cells.size(), 1005u);
  EXPECT_EQ(cells[0], 1);
  EXPECT_EQ(cells[9], 1);
  EXPECT_EQ(cells[10], 2);
  EXPECT_EQ(cells[989], 99);
  for (std::size_t ordinal = 990; ordinal < 1005; ++ordinal) EXPECT_EQ(cells[ordinal], 100) << ordinal;

  // Nine counted files of ten: 90 percent; the first cell also holds the folder target.
  std::vector<std::string> bands(100, GridBand(0, 90, 0, 0));
  bands[0] = GridBand(0, 90, 0, 10);
  bands.push_back(GridBand(0, 90, 0, 0));  // the average: 10 / 100 truncates to 0
  EXPECT_EQ(recorder.Lines("GridCingulum"), bands);
  EXPECT_EQ(engine().Volume.Tally.bandFinished, 1u);
  EXPECT_EQ(engine().Volume.CellStatsList.size(), 100u);

  const std::vector<std::string> scans = recorder.Lines("ScanFileCingulum");
  ASSERT_EQ(scans.size(), 10u);  // after 100, 200, ..., 1000 records
  EXPECT_EQ(scans[0], ScanBand(0, 100, 0, 1));
  EXPECT_EQ(scans[1], ScanBand(0, 100, 0, 0));
}

TEST_F(VisitorTest, FragmentBarShowsTheFiftiethFileThenTheAverageOnceTheBandFinished) {
  VolumeBuilder(*volume).Files("D", 100, {10, 30, 60});
  AnalyzeLikeTheProgram({"E:\\D"}, 1);  // one cell of 100 files: the band finishes with the last

  EXPECT_EQ(recorder.Lines("FileFragmentCingulum"),
            (std::vector<std::string>{"FileFragmentCingulum(0,10,255)", "FileFragmentCingulum(1,30,255)",
                                      "FileFragmentCingulum(2,60,255)", "FileFragmentCingulum(0,33,255)",
                                      "FileFragmentCingulum(1,33,255)", "FileFragmentCingulum(2,33,255)"}));
  EXPECT_EQ(Sleeps(), (std::vector<std::uint32_t>{30, 30, 30, 50, 30, 30, 30}));
}

TEST_F(VisitorTest, SuccessfulCombineMovesOneFragmentedCountToContiguous) {
  VolumeBuilder build(*volume);
  for (int i = 0; i < 20; ++i)
    build.File("D\\" + VolumeBuilder::NumberedName(i),
               i < 5 ? std::initializer_list<std::uint64_t>{1, 1} : std::initializer_list<std::uint64_t>{1});
  AnalyzeLikeTheProgram({"E:\\D"}, 2);  // ten files per cell
  ASSERT_EQ(engine().Volume.CellStatsList.size(), 2u);
  const FileRecord first = engine().Volume.Fragmented(0);

  struct Case {
    int status, stage;
  };
  for (const Case c : {Case{3, 1}, Case{4, 1}, Case{1, 2}, Case{2, 3}}) {
    recorder.Clear();
    EXPECT_EQ(CellStatsRecordMove(engine(), first, c.status, c.stage), 1);
    EXPECT_TRUE(recorder.Calls().empty()) << c.status << "," << c.stage;
  }
  FileRecord beyond = first;
  beyond.Ordinal = 25;  // its cell never completed
  EXPECT_EQ(CellStatsRecordMove(engine(), beyond, 1, 1), 1);
  EXPECT_TRUE(recorder.Calls().empty());

  // Cell 1 counted the folder, five fragmented and four contiguous files.
  EXPECT_EQ(CellStatsRecordMove(engine(), first, 2, 4), 1);
  EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{GridBand(40, 50, 0, 10), ScanBand(20, 80, 0, 5)}));
  const CellStats& cell = engine().Volume.CellStatsList[0];
  EXPECT_EQ(cell.fragmented, 4u);
  EXPECT_EQ(cell.contiguous, 5u);
}

TEST_F(VisitorTest, WithoutMapHooksFilesAreClassedButNothingIsReportedOrPaused) {
  VolumeBuilder build(*volume);
  build.Files("D", 150, {1, 1});
  E_fun_MOXA_Init();
  CallbackRecorder::RegisterPassCallbacks();
  CallbackRecorder::RegisterMapCallbacks();
  E_fun_MOXA_AddFiles("E:\\D");
  E_fun_MOXA_GetWillDefragFileCount();
  E_fun_QZ_Grid_ReInit(10);
  recorder.Clear();
  EXPECT_EQ(E_fun_MOXA_Start_Analyze(), 1);

  EXPECT_TRUE(recorder.Calls().empty());
  EXPECT_TRUE(Sleeps().empty());
  EXPECT_EQ(engine().Volume.FragmentedList.size(), 150u);
  EXPECT_TRUE(engine().Volume.CellStatsList.empty());
}

// Whole percents come out exact: a floating-point quotient would show 29 of 100 as 28.
TEST(TruncatedPercentTable, WholePercentsAreExactAndTheRestTruncates) {
  const struct {
    std::uint64_t part, whole;
    std::uint32_t percent;
  } cases[] = {{29, 100, 29}, {57, 100, 57}, {58, 100, 58}, {1, 3, 33},      {2, 3, 66},
               {0, 7, 0},     {7, 7, 100},   {5, 0, 0},     {999, 1000, 99}, {1ull << 60, 1ull << 61, 50}};
  for (const auto& c : cases) EXPECT_EQ(TruncatedPercent(c.part, c.whole), c.percent) << c.part << "/" << c.whole;
}

}  // namespace
}  // namespace vornel::test
