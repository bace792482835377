// The defragmentation log, the short report and the two summary lines, from engine state set by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/EngineFixture.h"

namespace vornel::test {
namespace {

using Lines = std::vector<std::string>;

// Engine state is written by hand here, so no volume is mounted and no pass runs before the report
// calls.
class ReportTexts : public EngineFixture {
 protected:
  // Three defragmented and two optimized paths, with C:\b in both lists, plus two volume groups
  // and the four summary counts the info lines print.
  void SetUpAfterPass() {
    EngineState& e = engine();
    e.Volume.DefragmentedPaths = {"C:\\a", "C:\\b", "D:\\c"};
    e.Volume.OptimizedPaths = {"C:\\b", "D:\\d"};
    e.VolumeGroups = {VolumeGroup{"C:", {"C:\\"}}, VolumeGroup{"D:", {"D:\\x"}}};
    PassSummary& s = e.Summary;
    std::memcpy(s.AnalysisDate, "2024-05-17", 10);
    s.FragmentedAfterAnalysis = 12;
    s.FragmentedAfterDefrag = 3;
    s.FragmentedCellsAfterAnalysis = 4;
    s.FragmentedCellsAfterDefrag = 1;
  }
  static std::string Text(const char* buffer) { return std::string(buffer); }
};

// The first log item carries the total, 5 = 3 + 2, so C:\b is counted once per list and not
// merged.
TEST_F(ReportTexts, LogReplaysBothListsInOrderAndStoresTheCounts) {
  SetUpAfterPass();
  CallbackRecorder::RegisterPassCallbacks();
  // Running it twice checks that a replay leaves both lists in place and sets the stored counts to
  // the same values again.
  for (int replay = 0; replay < 2; ++replay) {  // a second replay is the same
    recorder.Clear();
    EXPECT_EQ(E_fun_MOXA_GetDefragLog(), 0);
    EXPECT_EQ(recorder.Lines(),
              (Lines{"DefragLog(null,0,5)", "DefragLog(\"C:\\a\",1,0)", "DefragLog(\"C:\\b\",1,0)",
                     "DefragLog(\"D:\\c\",1,0)", "DefragLog(\"C:\\b\",2,0)", "DefragLog(\"D:\\d\",2,0)"}));
    EXPECT_EQ(engine().Summary.DefragmentedCount, 3u);
    EXPECT_EQ(engine().Summary.OptimizedCount, 2u);
  }
}

TEST_F(ReportTexts, LogWithEmptyListsOrWithoutACallback) {
  CallbackRecorder::RegisterPassCallbacks();
  // Starts at 9 so the test can see that a replay of empty lists stores 0.
  engine().Summary.DefragmentedCount = 9;
  EXPECT_EQ(E_fun_MOXA_GetDefragLog(), 0);
  EXPECT_EQ(recorder.Lines(), (Lines{"DefragLog(null,0,0)"}));
  EXPECT_EQ(engine().Summary.DefragmentedCount, 0u);

  // The counts are stored even when no callback is registered and nothing is sent.
  ResetEngineForTests();  // no callback registered
  recorder.Clear();
  SetUpAfterPass();
  EXPECT_EQ(E_fun_MOXA_GetDefragLog(), 0);
  EXPECT_TRUE(recorder.Calls().empty());
  EXPECT_EQ(engine().Summary.DefragmentedCount, 3u);
  EXPECT_EQ(engine().Summary.OptimizedCount, 2u);
}

TEST_F(ReportTexts, ShortReportNamesEachVolumeAndCountsBothLists) {
  SetUpAfterPass();
  char buffer[256] = {};
  std::int32_t moved = -1;
  EXPECT_EQ(E_fun_MOXA_GetSimpleDefragReport(buffer, &moved), 0);
  EXPECT_EQ(Text(buffer), "C: D: ");
  // 5 is the sum of both list sizes, 3 + 2; the text is each group's name followed by a space.
  EXPECT_EQ(moved, 5);

  // Either pointer may be null; the other result is still given.
  char other[256] = {};
  EXPECT_EQ(E_fun_MOXA_GetSimpleDefragReport(other, nullptr), 0);
  EXPECT_EQ(Text(other), "C: D: ");
  moved = -1;
  EXPECT_EQ(E_fun_MOXA_GetSimpleDefragReport(nullptr, &moved), 0);
  EXPECT_EQ(moved, 5);
}

TEST_F(ReportTexts, ShortReportWithoutVolumesLeavesTheBufferUntouched) {
  char buffer[8] = "keep";
  std::int32_t moved = -1;
  E_fun_MOXA_GetSimpleDefragReport(buffer, &moved);
  EXPECT_EQ(Text(buffer), "keep");
  EXPECT_EQ(moved, 0);
}

TEST_F(ReportTexts, SummaryLines) {
  SetUpAfterPass();
  char defrag[260] = {};
  char analysis[260] = {};
  EXPECT_EQ(E_fun_MOXA_GetDefrag_InfoLog(defrag), 1);
  EXPECT_EQ(E_fun_MOXA_GetAnalyze_InfoLog(analysis), 1);
  // Fields in order: date, FragmentedAfterAnalysis 12, FragmentedAfterDefrag 3, cells 4 and 1, the
  // volume names joined, then DefragmentedCount and OptimizedCount, both still 0 here.
  EXPECT_EQ(Text(defrag), "2024-05-17|12|3|4|1|C:D:|0|0");  // counts come from the log replay
  EXPECT_EQ(Text(analysis), "2024-05-17|12|0|4|0|C:D:|0|0");

  // The replay sets the two counts to 3 and 2, which fill the last two fields.
  E_fun_MOXA_GetDefragLog();
  engine().Summary.FragmentedAfterDefrag = 0x80000000u;  // written as the signed value
  std::memset(defrag, 0, sizeof defrag);
  E_fun_MOXA_GetDefrag_InfoLog(defrag);
  EXPECT_EQ(Text(defrag), "2024-05-17|12|-2147483648|4|1|C:D:|3|2");

  // A null buffer still returns 1.
  EXPECT_EQ(E_fun_MOXA_GetDefrag_InfoLog(nullptr), 1);
  EXPECT_EQ(E_fun_MOXA_GetAnalyze_InfoLog(nullptr), 1);
}

TEST_F(ReportTexts, SummaryLinesAfterInitAndWithoutVolumes) {
  E_fun_MOXA_Init();
  char line[260] = {};
  E_fun_MOXA_GetDefrag_InfoLog(line);
  // After Init the date and volume fields are empty and every count is 0.
  EXPECT_EQ(Text(line), "|0|0|0|0||0|0");

  // The text overwrites only its own length of a buffer that was not zero-filled.
  char dirty[260];
  std::memset(dirty, 'x', sizeof dirty);
  dirty[259] = '\0';
  E_fun_MOXA_GetAnalyze_InfoLog(dirty);
  // The line is 13 characters long, so characters 13 to 15 are still 'x'.
  EXPECT_EQ(Text(dirty).substr(0, 16), "|0|0|0|0||0|0xxx");
}

}  // namespace
}  // namespace vornel::test
