// What every benchmark that drives the library shares: the programs' own pass (common::RunPass)
// with callbacks that only count and a clock over the steps it measures, the whole-volume
// analysis the map's page makes, and a clock that a busy machine does not disturb. The benchmarks
// add their own work around the steps, never a sequence of calls of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/PassRun.h"
#include "common/ProgramMode.h"

namespace vornel::bench {

enum class PassClock {
  Wall,   // elapsed time: what a pass that waits for the disk costs
  Thread  // CPU time of the calling thread: steady while other work shares the machine
};

struct PassPlan {
  const char* target = nullptr;  // as E_fun_MOXA_AddFiles takes it
  std::uint32_t mapCells = 0;
  common::ProgramMode mode = common::ProgramMode::Depth;
  bool moveCallbacks = true;            // FileMoveCB and ProgressCB registered too
  std::vector<common::PassStep> timed;  // the steps whose time is summed
  // Ends the pass before this step, leaving the volume open for the caller to read.
  std::optional<common::PassStep> stopBefore;
  // Untimed work of the caller before a step (a counter read, a search mode swapped in).
  std::function<void(common::PassStep)> beforeStep;
  PassClock clock = PassClock::Wall;
};

// Runs the pass on the calling thread and returns the seconds spent in the plan's timed steps.
double RunTimedPass(const PassPlan& plan);

// A depth pass on `target` on the wall clock, from the defragmentation to the volume's close,
// which makes the last batch of moves durable; the analysis before it and the log read between
// them are not timed.
double TimeDepthPass(const char* target, std::uint32_t mapCells, std::function<void(common::PassStep)> beforeStep = {});

// The whole-volume count and analysis of one volume (E_fun_QZ_Open_Volume .. E_fun_QZ_Close_Volume)
// with the map's hooks installed, on the wall clock: the open alone (which proves the volume
// unchanged on disk), and everything from the open to the close.
struct WholeVolumeAnalysis {
  double openSeconds = 0;
  double seconds = 0;
};
WholeVolumeAnalysis TimeWholeVolumeAnalysis(const char* volume, std::uint32_t mapCells);

// Calls made to the counting callbacks so far (keeps them from being optimised away).
std::uint64_t CallbackCount();

// CPU time of the calling thread.
double ThreadSeconds();

}  // namespace vornel::bench
