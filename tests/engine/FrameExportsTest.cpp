// The run-control and registration exports: what they store, what they keep, and what they refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/interface/EngineState.h"
#include "engine/interface/Vornel.h"
#include "engine/interface/VornelProtocol.h"
#include "tests/support/EngineFixture.h"

namespace vornel {
namespace {

using test::CallbackRecorder;
using test::EngineFixture;

class FrameExports : public EngineFixture {};

// Value-initialized summary used as the reference when E_fun_MOXA_Init's reset is checked byte for
// byte.
const PassSummary kZeroSummary{};

// Callbacks distinct from the recorder's, so a test can tell which registration a slot holds;
// OtherFileMove returns 42 so that the move hook's passing on of the callback's answer can be
// seen.
std::int32_t VORNEL_CALL OtherScanned(const char*, std::uint32_t) { return 0; }
std::int32_t VORNEL_CALL OtherFileMove(const char*, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t,
                                       std::uint32_t, std::uint32_t) {
  return 42;
}
std::int32_t VORNEL_CALL OtherProgress(std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }

TEST_F(FrameExports, AnalyzeInfoHandsOutTheThreeAnalysisCounters) {
  engine().Summary.ScannedCount = 11;
  engine().Summary.FragmentedAfterAnalysis = 22;
  engine().Summary.FragmentedCellsAfterAnalysis = 33;
  // Set to show that it is not one of the three counters handed out.
  engine().Summary.FragmentedAfterDefrag = 99;
  std::uint32_t scanned = 0, fragmented = 0, cells = 0;
  EXPECT_EQ(E_fun_MOXA_Start_GetAnalyze_Info(&scanned, &fragmented, &cells), 1);
  EXPECT_EQ(scanned, 11u);
  EXPECT_EQ(fragmented, 22u);
  EXPECT_EQ(cells, 33u);
}

TEST_F(FrameExports, AnalyzeInfoWithAnyNullPointerWritesNothing) {
  engine().Summary.ScannedCount = 11;
  engine().Summary.FragmentedAfterAnalysis = 22;
  engine().Summary.FragmentedCellsAfterAnalysis = 33;
  // Masks 1 to 7 cover every combination with at least one null pointer: bit i nulls the i-th
  // argument, so mask 5 nulls the first and third.
  for (int nullMask = 1; nullMask < 8; ++nullMask) {
    SCOPED_TRACE("null mask " + std::to_string(nullMask));
    std::uint32_t values[3] = {7, 7, 7};
    std::uint32_t* p[3];
    for (int i = 0; i < 3; ++i) p[i] = (nullMask & (1 << i)) ? nullptr : &values[i];
    EXPECT_EQ(E_fun_MOXA_Start_GetAnalyze_Info(p[0], p[1], p[2]), 0);
    EXPECT_EQ(values[0], 7u);
    EXPECT_EQ(values[1], 7u);
    EXPECT_EQ(values[2], 7u);
  }
}

TEST_F(FrameExports, StartCbSecondCallKeepsLaterSlotsWhenNullAndClearsFirstThree) {
  CallbackRecorder::RegisterPassCallbacks();
  // The first three slots take their arguments as given, null included, while the last three keep
  // the earlier registration when passed null.
  E_fun_MOXA_Start_CB(OtherScanned, nullptr, nullptr, nullptr, nullptr, nullptr);
  const CallbackRegistry& cb = engine().Callbacks;
  EXPECT_EQ(cb.Scanned, &OtherScanned);
  EXPECT_EQ(cb.Analyzed, nullptr);  // null empties the slot: the scan texts go silent
  EXPECT_EQ(cb.FileAnalyzed, nullptr);
  EXPECT_EQ(cb.FileMove, &test::RecordFileMove);  // null keeps the earlier registration
  EXPECT_EQ(cb.Progress, &test::RecordProgress);
  EXPECT_EQ(cb.DefragLog, &test::RecordDefragLog);
  // The move hook installed by the earlier registration stays installed, since the FileMove slot
  // was kept.
  EXPECT_TRUE(cb.fileMoveHookInstalled);

  E_fun_MOXA_Start_CB(nullptr, nullptr, nullptr, OtherFileMove, OtherProgress, nullptr);
  EXPECT_EQ(cb.Scanned, nullptr);
  EXPECT_EQ(cb.FileMove, &OtherFileMove);
  EXPECT_EQ(cb.Progress, &OtherProgress);
  EXPECT_EQ(cb.DefragLog, &test::RecordDefragLog);
  // HookFileMove returns OtherFileMove's 42, not the recorder's answer.
  EXPECT_EQ(HookFileMove(engine(), "x", 1, 0, 1, 0, 1), 42);  // the move hook reaches the new callback
}

TEST_F(FrameExports, OnlyAFileMoveCallbackInstallsTheMoveHook) {
  EXPECT_FALSE(engine().Callbacks.fileMoveHookInstalled);
  // Registering Scanned and Progress callbacks leaves the move hook off; only a non-null FileMove
  // argument installs it.
  E_fun_MOXA_Start_CB(OtherScanned, nullptr, nullptr, nullptr, OtherProgress, nullptr);
  EXPECT_FALSE(engine().Callbacks.fileMoveHookInstalled);
  E_fun_MOXA_Start_CB(nullptr, nullptr, nullptr, OtherFileMove, nullptr, nullptr);
  EXPECT_TRUE(engine().Callbacks.fileMoveHookInstalled);
}

TEST_F(FrameExports, MapRegistrationStoresAllFourNullIncluded) {
  CallbackRecorder::RegisterMapCallbacks();
  EXPECT_EQ(engine().Callbacks.GridCell, &test::RecordGridCell);
  // Unlike E_fun_MOXA_Start_CB, a null here empties the slot.
  E_fun_QZ_Init_Grid_SetGridColor_CB(nullptr, nullptr, nullptr, nullptr);
  const CallbackRegistry& cb = engine().Callbacks;
  EXPECT_EQ(cb.GridCell, nullptr);
  EXPECT_EQ(cb.ScanFileCingulum, nullptr);
  EXPECT_EQ(cb.GridCingulum, nullptr);
  EXPECT_EQ(cb.FileFragmentCingulum, nullptr);
}

// Everything E_fun_MOXA_Init must leave alone, as comparable values.
struct KeptState {
  std::vector<std::string> groups;
  std::uint32_t willDefragCount;
  std::int32_t switches[4];
  std::vector<std::string> scanned, defragmented, optimized, directories;
  std::size_t fragmentedList;
  std::uint32_t cells, filesPerCell;
  std::array<std::uint32_t, 4> lastScanCingulum;
  VornelScannedCB scannedCb;
  VornelFileMoveCB fileMoveCb;
  VornelGridCellCB gridCellCb;
  bool mapHooks, moveHook, scanHook;
  // The switches are a plain array, so they are compared element by element with std::equal.
  bool operator==(const KeptState& o) const {
    return groups == o.groups && willDefragCount == o.willDefragCount &&
           std::equal(std::begin(switches), std::end(switches), std::begin(o.switches)) && scanned == o.scanned &&
           defragmented == o.defragmented && optimized == o.optimized && directories == o.directories &&
           fragmentedList == o.fragmentedList && cells == o.cells && filesPerCell == o.filesPerCell &&
           lastScanCingulum == o.lastScanCingulum && scannedCb == o.scannedCb && fileMoveCb == o.fileMoveCb &&
           gridCellCb == o.gridCellCb && mapHooks == o.mapHooks && moveHook == o.moveHook && scanHook == o.scanHook;
  }
};

// Records paths, flags and sizes rather than whole records; FragmentedList is reduced to its size.
KeptState Snapshot(const EngineState& e) {
  KeptState s{};
  for (const VolumeGroup& g : e.VolumeGroups) s.groups.push_back(g.Key);
  s.willDefragCount = e.WillDefragCount;
  s.switches[0] = e.Volume.DoCombineFragments;
  s.switches[1] = e.Volume.DoOptimizeFileFragments;
  s.switches[2] = e.Volume.DoOptimizeFileLocation;
  s.switches[3] = e.Volume.DoCombineStubbornFragments;
  for (const FileRecord& r : e.Volume.ScannedList) s.scanned.push_back(r.Path);
  s.defragmented = e.Volume.DefragmentedPaths;
  s.optimized = e.Volume.OptimizedPaths;
  s.directories = e.Volume.DirectoryList;
  s.fragmentedList = e.Volume.FragmentedList.size();
  s.cells = e.Map.GridCellCount();
  s.filesPerCell = e.Map.FilesPerCell();
  s.lastScanCingulum = e.Map.LastScanCingulum;
  s.scannedCb = e.Callbacks.Scanned;
  s.fileMoveCb = e.Callbacks.FileMove;
  s.gridCellCb = e.Callbacks.GridCell;
  s.mapHooks = e.Callbacks.mapHooksInstalled;
  s.moveHook = e.Callbacks.fileMoveHookInstalled;
  s.scanHook = e.Callbacks.fileScannedHookInstalled;
  return s;
}

// Every kept piece of state is set first, so any field E_fun_MOXA_Init touched would show up in
// the snapshot comparison.
TEST_F(FrameExports, InitClearsTargetsSummaryAndStopOnlyAndTwiceEqualsOnce) {
  EngineState& e = engine();
  CallbackRecorder::RegisterPassCallbacks();
  CallbackRecorder::RegisterMapCallbacks();
  E_fun_QZ_Init();
  e.Callbacks.fileScannedHookInstalled = true;
  e.TargetList = {"E:\\", "F:\\a.txt"};
  e.VolumeGroups = {{"E:", {"E:\\"}}, {"F:", {"F:\\a.txt"}}};
  e.WillDefragCount = 1005;
  E_fun_QZ_Grid_ReInit(100);
  e.Map.LastScanCingulum = {1, 2, 3, 4};
  E_fun_MOXA_SetDefragMode(static_cast<int32_t>(LibraryMode::Depth));
  e.Volume.DoCombineStubbornFragments = 5;
  FileRecord record;
  record.Path = "E:\\a.txt";
  e.Volume.ScannedList = {record};
  e.Volume.FragmentedList = {0};
  e.Volume.DirectoryList = {"E:\\"};
  e.Volume.DefragmentedPaths = {"E:\\a.txt"};
  e.Volume.OptimizedPaths = {"E:\\b.txt"};
  e.Summary.ScannedCount = 9;
  // Text in the summary as well as counters, so the byte comparison proves the whole summary is
  // cleared.
  std::strcpy(e.Summary.AnalysisDate, "2024-05-17");
  // Set last, so that clearing both stop flags is something Init itself must do.
  E_fun_MOXA_Stop();
  const KeptState before = Snapshot(e);

  EXPECT_EQ(E_fun_MOXA_Init(), 0);
  EXPECT_TRUE(e.TargetList.empty());
  EXPECT_EQ(std::memcmp(&e.Summary, &kZeroSummary, sizeof(PassSummary)), 0);
  EXPECT_FALSE(e.StopRequested());
  EXPECT_FALSE(e.LoopStopRequested());
  EXPECT_EQ(Snapshot(e), before);

  // A second Init gives the same result as the first, with the snapshot still unchanged.
  EXPECT_EQ(E_fun_MOXA_Init(), 0);
  EXPECT_TRUE(e.TargetList.empty());
  EXPECT_EQ(std::memcmp(&e.Summary, &kZeroSummary, sizeof(PassSummary)), 0);
  EXPECT_FALSE(e.StopRequested());
  EXPECT_EQ(Snapshot(e), before);
}

TEST_F(FrameExports, StopStaysRequestedUntilInit) {
  EXPECT_EQ(E_fun_MOXA_Stop(), 0);
  EXPECT_TRUE(engine().StopRequested());
  EXPECT_TRUE(engine().LoopStopRequested());
  // A later run that skips E_fun_MOXA_Init still sees the stop, whatever else it calls.
  CallbackRecorder::RegisterPassCallbacks();
  E_fun_QZ_Init();
  CallbackRecorder::RegisterMapCallbacks();
  E_fun_QZ_Grid_ReInit(10);
  E_fun_QZ_ScanFile_Cingulum_ReInit();
  // Opening a volume that is not mounted and closing it does not clear the stop either.
  E_fun_QZ_Open_Volume("Q:");
  E_fun_QZ_Close_Volume();
  EXPECT_TRUE(engine().StopRequested());
  EXPECT_TRUE(engine().LoopStopRequested());
  E_fun_MOXA_Init();
  EXPECT_FALSE(engine().StopRequested());
  EXPECT_FALSE(engine().LoopStopRequested());
}

// E_fun_QZ_Init sets only mapHooksInstalled, returns 0 each time, and calling it twice changes
// nothing else.
TEST_F(FrameExports, QzInitInstallsTheMapHooksAndNothingElse) {
  EXPECT_FALSE(engine().Callbacks.mapHooksInstalled);
  const KeptState before = Snapshot(engine());
  EXPECT_EQ(E_fun_QZ_Init(), 0);
  EXPECT_TRUE(engine().Callbacks.mapHooksInstalled);
  EXPECT_EQ(E_fun_QZ_Init(), 0);
  KeptState after = Snapshot(engine());
  // The one flag that changed is set back, so the rest of the snapshot must equal the one before.
  after.mapHooks = before.mapHooks;
  EXPECT_EQ(after, before);
}

// Without E_fun_QZ_Init an analysis sends no map reports, and the per-file texts (which the map
// hook carries) stay silent too; the count's "Scanned: " texts do not depend on it.
TEST_F(FrameExports, AnalysisReportsThroughTheMapHooksOnlyAfterQzInit) {
  auto volume = MountMemory("E:", 4096);
  volume->AddFile("a.txt", {{100, 4}, {300, 4}});
  volume->AddFile("b.txt", {{400, 4}});
  // Each run starts with E_fun_MOXA_Init and registers the callbacks again, so the two runs differ
  // only in whether E_fun_QZ_Init was called before.
  auto analyse = [] {
    E_fun_MOXA_Init();
    CallbackRecorder::RegisterPassCallbacks();
    E_fun_MOXA_AddFiles("E:\\");
    E_fun_MOXA_GetWillDefragFileCount();
    CallbackRecorder::RegisterMapCallbacks();
    E_fun_QZ_Grid_ReInit(10);
    E_fun_QZ_ScanFile_Cingulum_ReInit();
    E_fun_MOXA_Start_Analyze();
    E_fun_QZ_Close_Volume();
  };
  analyse();
  // The count's "Scanned: " texts arrive even without the map hooks.
  EXPECT_GT(recorder.Count("Scanned"), 0u);
  EXPECT_EQ(recorder.Count("GridCell"), 0u);
  EXPECT_EQ(recorder.Count("Analyzed"), 0u);
  EXPECT_EQ(recorder.Count("FileAnalyzed"), 0u);

  recorder.Clear();
  // The map hooks stay installed across E_fun_MOXA_Init, as
  // InitClearsTargetsSummaryAndStopOnlyAndTwiceEqualsOnce shows, so the second run reports through
  // them.
  E_fun_QZ_Init();
  analyse();
  EXPECT_GE(recorder.Count("GridCell"), 2u);  // one per recorded file and folder
  // Each GridCell report comes with one Analyzed text and one FileAnalyzed call, as the hook sends
  // all three per file.
  EXPECT_EQ(recorder.Count("Analyzed"), recorder.Count("GridCell"));
  EXPECT_EQ(recorder.Count("FileAnalyzed"), recorder.Count("GridCell"));
}

}  // namespace
}  // namespace vornel
