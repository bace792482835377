// The library's one state object, behind every export.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/interface/Callbacks.h"
#include "engine/volume/MapGrid.h"
#include "engine/volume/VolumeContext.h"
#include "engine/volume/VolumeOps.h"

namespace vornel {

// Read as a whole by the summary lines.
struct PassSummary {
  char AnalysisDate[16] = {};  // "%04d-%02d-%02d", rest zero
  std::uint32_t ScannedCount = 0;
  std::uint32_t FragmentedAfterAnalysis = 0;
  std::uint32_t FragmentedAfterDefrag = 0;
  std::uint32_t FragmentedCellsAfterAnalysis = 0;
  std::uint32_t FragmentedCellsAfterDefrag = 0;
  std::uint32_t DefragmentedCount = 0;
  std::uint32_t OptimizedCount = 0;
};

struct VolumeGroup {
  std::string Key;                 // first two characters of the targets, e.g. "C:"
  std::vector<std::string> Paths;  // in TargetList order
};

struct EngineState {
  explicit EngineState(VolumeOps& operations) : ops(operations) {}
  ~EngineState();
  EngineState(const EngineState&) = delete;
  EngineState& operator=(const EngineState&) = delete;

  VolumeOps& ops;  // every volume and file operation goes through this

  std::vector<std::string> TargetList;  // sorted, no duplicates; folders end with a backslash
  std::vector<VolumeGroup> VolumeGroups;
  VolumeContext Volume;
  std::uint32_t WillDefragCount = 0;
  PassSummary Summary;
  MapGrid Map;

  // Set together by E_fun_MOXA_Stop (any thread), cleared together by E_fun_MOXA_Init.
  std::atomic<std::int32_t> StopFlag{0};
  std::atomic<std::int32_t> LoopStopFlag{0};

  CallbackRegistry Callbacks;

  bool StopRequested() const { return StopFlag.load(std::memory_order_relaxed) == 1; }
  bool LoopStopRequested() const { return LoopStopFlag.load(std::memory_order_relaxed) == 1; }
};

// The state behind the exports: built before the first export runs, torn down at unload.
EngineState& Engine();

// Replaces the state behind the exports with a freshly built one (as at load). For tests only.
void ResetEngineForTests();

}  // namespace vornel
