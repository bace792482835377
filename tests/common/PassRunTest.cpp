// The one pass sequence every program runs, on a table of exports that records each call: the
// order for each mode, what the library is handed as the mode, and where the hooks may end a pass.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/PassRun.h"

namespace vornel::common {
namespace {

namespace fs = std::filesystem;

// The exports capture nothing, so they record into this one list shared by every test; SetUp
// clears it before each test.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// The two lines differ only in their last two fields, so a test can tell which export supplied the
// line it sees.
constexpr char kAnalysisLine[] = "2026-03-10|12|0|4|0|C:|0|0";
constexpr char kDefragLine[] = "2026-03-10|12|0|4|0|C:|3|1";

// Every export records its name; E_fun_MOXA_AddFiles refuses any target that starts with '?'.
LibraryExports RecordingExports() {
  // Value-initialised, so any export not set below stays null.
  LibraryExports e{};
  e.MOXA_Init = []() -> int32_t {
    Calls().push_back("Init");
    return 1;
  };
  e.MOXA_Start_CB = [](VornelScannedCB, VornelAnalyzedCB, VornelFileAnalyzedCB, VornelFileMoveCB, VornelProgressCB,
                       VornelDefragLogCB) -> int32_t {
    Calls().push_back("Start_CB");
    return 1;
  };
  e.MOXA_AddFiles = [](const char* target) -> int32_t {
    Calls().push_back(std::string("AddFiles ") + target);
    // Returns 0 for a target starting with '?', which RunPass treats as a refusal.
    return target[0] == '?' ? 0 : 1;
  };
  e.MOXA_GetWillDefragFileCount = []() -> uint32_t {
    Calls().push_back("Count");
    // The 7 returned here is what the pass reports as fileCount.
    return 7;
  };
  e.QZ_Init = []() -> int32_t {
    Calls().push_back("QZ_Init");
    return 1;
  };
  e.QZ_Init_Grid_SetGridColor_CB = [](VornelGridCellCB, VornelCingulumCB, VornelCingulumCB,
                                      VornelFileFragmentCingulumCB) -> int32_t {
    Calls().push_back("SetGridColor_CB");
    return 1;
  };
  e.QZ_Grid_ReInit = [](uint32_t cells) -> int32_t {
    Calls().push_back("Grid_ReInit " + std::to_string(cells));
    return 1;
  };
  e.QZ_ScanFile_Cingulum_ReInit = []() -> int32_t {
    Calls().push_back("Cingulum_ReInit");
    return 1;
  };
  e.MOXA_Start_Analyze = []() -> int32_t {
    Calls().push_back("Start_Analyze");
    return 1;
  };
  e.MOXA_GetAnalyze_InfoLog = [](char* buffer) -> int32_t {
    Calls().push_back("GetAnalyze_InfoLog");
    // Writes the analysis line into the buffer the pass supplies; Intelligent mode decides from
    // it.
    std::strcpy(buffer, kAnalysisLine);
    return 1;
  };
  e.MOXA_SetDefragMode = [](int32_t mode) -> int32_t {
    Calls().push_back("SetDefragMode " + std::to_string(mode));
    return 1;
  };
  e.MOXA_Start_Defrag = []() -> int32_t {
    Calls().push_back("Start_Defrag");
    return 1;
  };
  e.MOXA_GetDefragLog = []() -> int32_t {
    Calls().push_back("GetDefragLog");
    return 1;
  };
  e.QZ_Close_Volume = []() -> int32_t {
    Calls().push_back("Close_Volume");
    return 1;
  };
  e.MOXA_GetDefrag_InfoLog = [](char* buffer) -> int32_t {
    Calls().push_back("GetDefrag_InfoLog");
    std::strcpy(buffer, kDefragLine);
    return 1;
  };
  return e;
}

// These are the calls every mode makes, in order, up to and including the analysis. The target
// comes from SetUp, and the 10 is the mapCells value handed to Grid_ReInit.
const std::vector<std::string> kUpToAnalysis = {"Init",           "Start_CB",        "AddFiles E:\\",
                                                "Count",          "QZ_Init",         "SetGridColor_CB",
                                                "Grid_ReInit 10", "Cingulum_ReInit", "Start_Analyze"};

// Takes the list by value and appends it to a copy of the shared prefix.
std::vector<std::string> Then(std::vector<std::string> more) {
  std::vector<std::string> all = kUpToAnalysis;
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

class PassRun : public ::testing::Test {
 protected:
  // Every test starts with an empty call list and its own folder holding the history file. Today
  // is fixed, so Intelligent mode's age rule gives the same answer on any day. The end hook
  // records "end", so the lists show whether and when it ran.
  void SetUp() override {
    Calls().clear();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::path(VORNEL_TEST_TMP_ROOT) / "common" / info->name();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    request_.targets = {"E:\\"};
    request_.mapCells = 10;
    request_.historyFile = folder_ / kHistoryFileName;
    request_.today = CalendarDate{2026, 3, 10};
    hooks_.end = [](const PassOutcome&) { Calls().push_back("end"); };
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs with exports_, request_ and hooks_ as the test left them.
  PassOutcome Run() { return RunPass(exports_, request_, hooks_); }

  LibraryExports exports_ = RecordingExports();
  PassRequest request_;
  PassHooks hooks_;
  fs::path folder_;
};

struct ModeCase {
  const char* name;
  ProgramMode mode;
  std::vector<std::string> calls;
};

class PassRunModes : public PassRun, public ::testing::WithParamInterface<ModeCase> {};

// Whatever the program mode, the library only ever sees 0 or 1 through SetDefragMode.
TEST_P(PassRunModes, CallsInTheWorkersOrderAndHandsTheLibraryOnlyFastOrDepth) {
  request_.mode = GetParam().mode;
  Run();
  EXPECT_EQ(Calls(), GetParam().calls);
}

// AnalyzeOnly and None stop after the analysis and close the volume, while Fast sends 0 and Depth
// sends 1. Intelligent first reads the analysis log, and with no history file it decides 1.
INSTANTIATE_TEST_SUITE_P(
    EveryMode, PassRunModes,
    ::testing::Values(ModeCase{"AnalyzeOnly", ProgramMode::AnalyzeOnly, Then({"Close_Volume", "end"})},
                      ModeCase{"Fast", ProgramMode::Fast,
                               Then({"SetDefragMode 0", "Start_Defrag", "GetDefragLog", "Close_Volume", "end"})},
                      ModeCase{"Depth", ProgramMode::Depth,
                               Then({"SetDefragMode 1", "Start_Defrag", "GetDefragLog", "Close_Volume", "end"})},
                      // No history: the thorough pass.
                      ModeCase{"IntelligentWithoutHistory", ProgramMode::Intelligent,
                               Then({"GetAnalyze_InfoLog", "SetDefragMode 1", "Start_Defrag", "GetDefragLog",
                                     "Close_Volume", "end"})},
                      // No mode chosen: never handed to the library as 255; the pass only analyses.
                      ModeCase{"NoneOnlyAnalyses", ProgramMode::None, Then({"Close_Volume", "end"})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PassRun, IntelligentModeComparesWithTheHistorysLastLine) {
  // The history is 9 days old and has the same counts and volume text as the analysis line, so the
  // decision is Fast and the library gets mode 0.
  std::ofstream(request_.historyFile, std::ios::binary) << "2026-03-01|12|3|4|1|C:|7|2\r\n";
  request_.mode = ProgramMode::Intelligent;
  const PassOutcome outcome = Run();
  EXPECT_EQ(outcome.analysisLine, kAnalysisLine);
  ASSERT_TRUE(outcome.modeUsed.has_value());
  EXPECT_EQ(*outcome.modeUsed, LibraryMode::Fast);
  EXPECT_EQ(Calls(),
            Then({"GetAnalyze_InfoLog", "SetDefragMode 0", "Start_Defrag", "GetDefragLog", "Close_Volume", "end"}));
}

TEST_F(PassRun, ARefusedTargetEndsThePassWhenTheCallerSaysSo) {
  request_.targets = {"E:\\", "?bad", "F:\\"};
  hooks_.refused = [](const std::string&) { return false; };
  const PassOutcome outcome = Run();
  EXPECT_EQ(outcome.refusedTarget, "?bad");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Init", "Start_CB", "AddFiles E:\\", "AddFiles ?bad"}));
}

TEST_F(PassRun, ARefusedTargetIsPassedOverWithoutAHook) {
  // With no refused hook the refused target is skipped, the next one is added and the pass runs on
  // to the end hook.
  request_.targets = {"?bad", "E:\\"};
  const PassOutcome outcome = Run();
  EXPECT_FALSE(outcome.refusedTarget.has_value());
  EXPECT_EQ(outcome.fileCount, 7u);
  EXPECT_EQ(Calls().back(), "end");
}

TEST_F(PassRun, TheBeforeHookEndsThePassBeforeAStepWithoutTheEndHook) {
  request_.mode = ProgramMode::Depth;
  // Returning false at CloseVolume stops the pass before that step, and the end hook does not run
  // either.
  hooks_.before = [](PassStep step) { return step != PassStep::CloseVolume; };
  Run();
  EXPECT_EQ(Calls(), Then({"SetDefragMode 1", "Start_Defrag", "GetDefragLog"}));
}

TEST_F(PassRun, WithoutACellCountTheMapIsNotSized) {
  // With no mapCells only Grid_ReInit is left out, and every other call keeps its place.
  request_.mapCells.reset();
  Run();
  std::vector<std::string> expected = Then({"Close_Volume", "end"});
  expected.erase(std::find(expected.begin(), expected.end(), "Grid_ReInit 10"));
  EXPECT_EQ(Calls(), expected);
}

TEST_F(PassRun, TheEndHookRecordsThePassInTheHistory) {
  request_.mode = ProgramMode::Fast;
  std::optional<PassHistory> recorded;
  // This end hook records no "end", so the last call is the MOXA_GetDefrag_InfoLog that
  // RecordPassInHistory makes to read the line it appends.
  hooks_.end = [&](const PassOutcome&) { recorded = RecordPassInHistory(exports_, request_.historyFile); };
  Run();
  ASSERT_TRUE(recorded.has_value());
  EXPECT_EQ(recorded->line, kDefragLine);
  EXPECT_EQ(recorded->status, HistoryStatus::Ok);
  EXPECT_EQ(ReadLastHistoryLine(request_.historyFile), kDefragLine);
  EXPECT_EQ(Calls().back(), "GetDefrag_InfoLog");

  // A history the program found unsafe is not written, but the line is still taken.
  const PassHistory unwritten = RecordPassInHistory(exports_, folder_ / "other.data", false);
  // With false as its third argument, RecordPassInHistory leaves the history file uncreated and
  // the status empty.
  EXPECT_EQ(unwritten.line, kDefragLine);
  EXPECT_FALSE(unwritten.status.has_value());
  EXPECT_FALSE(fs::exists(folder_ / "other.data"));
}

}  // namespace
}  // namespace vornel::common
