/*
 * Drives the library through common::RunPass with callbacks that only count, summing the time of
 * the steps a PassPlan names. Around each step, `before` can end the pass, runs the caller's work
 * and then starts the clock, and `after` adds the elapsed time. TimeDepthPass fills a plan for
 * defragmentation and close, while TimeWholeVolumeAnalysis calls the analysis sequence directly.
 */
#include "bench/support/PassHarness.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

#include "engine/interface/Vornel.h"

namespace vornel::bench {
namespace {

std::uint64_t gCalls = 0;  // the program thins its callbacks out itself; here they only count

int32_t VORNEL_CALL OnText(const char*, uint32_t) { return static_cast<int32_t>(++gCalls); }
int32_t VORNEL_CALL OnFile(const char*, uint32_t, int32_t, int32_t, int32_t) { return static_cast<int32_t>(++gCalls); }
int32_t VORNEL_CALL OnMove(const char*, int32_t, int32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  return static_cast<int32_t>(++gCalls);
}
int32_t VORNEL_CALL OnProgress(int32_t, uint32_t, uint32_t, uint32_t) { return static_cast<int32_t>(++gCalls); }
int32_t VORNEL_CALL OnCell(int32_t, uint32_t, uint32_t, int32_t) { return static_cast<int32_t>(++gCalls); }
int32_t VORNEL_CALL OnBand(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  return static_cast<int32_t>(++gCalls);
}
int32_t VORNEL_CALL OnSegment(uint32_t, uint32_t, uint32_t) { return static_cast<int32_t>(++gCalls); }

double WallSeconds() {
  // Seconds since the steady clock's epoch; only the difference between two readings means
  // anything.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

double RunTimedPass(const PassPlan& plan) {
  common::PassRequest request;
  request.targets = {plan.target};
  request.mode = plan.mode;
  request.mapCells = plan.mapCells;
  // Without move callbacks the fourth and fifth slots are null; the sixth is always null, and
  // OnBand fills two slots.
  request.callbacks = {OnText,
                       OnText,
                       OnFile,
                       plan.moveCallbacks ? OnMove : nullptr,
                       plan.moveCallbacks ? OnProgress : nullptr,
                       nullptr,
                       OnCell,
                       OnBand,
                       OnBand,
                       OnSegment};
  // The clock is picked once, so every step of the pass reads the same one.
  const auto now = plan.clock == PassClock::Wall ? WallSeconds : ThreadSeconds;
  double total = 0;
  double started = 0;
  const auto isTimed = [&plan](common::PassStep step) {
    return std::find(plan.timed.begin(), plan.timed.end(), step) != plan.timed.end();
  };
  common::PassHooks hooks;
  // The caller's work runs before the clock starts, and the clock stops before anything else runs.
  hooks.before = [&](common::PassStep step) {
    // Returning false ends the pass before this step, as PassPlan.stopBefore asks.
    if (plan.stopBefore == step) return false;
    if (plan.beforeStep) plan.beforeStep(step);
    if (isTimed(step)) started = now();
    return true;
  };
  hooks.after = [&](common::PassStep step) {
    // Each timed step adds its own span, so Defragment and CloseVolume in TimeDepthPass sum to one
    // figure.
    if (isTimed(step)) total += now() - started;
  };
  common::RunPass(common::LibraryExports::Real(), request, hooks);
  return total;
}

double TimeDepthPass(const char* target, std::uint32_t mapCells, std::function<void(common::PassStep)> beforeStep) {
  PassPlan plan;
  plan.target = target;
  plan.mapCells = mapCells;
  plan.timed = {common::PassStep::Defragment, common::PassStep::CloseVolume};
  plan.beforeStep = std::move(beforeStep);
  return RunTimedPass(plan);
}

WholeVolumeAnalysis TimeWholeVolumeAnalysis(const char* volume, std::uint32_t mapCells) {
  WholeVolumeAnalysis times;
  E_fun_QZ_Init();
  E_fun_QZ_Init_Grid_SetGridColor_CB(OnCell, OnBand, OnBand, OnSegment);
  const double start = WallSeconds();
  E_fun_QZ_Open_Volume(volume);
  // The open is timed alone here, and `seconds` below runs from the same start, so it includes the
  // open.
  times.openSeconds = WallSeconds() - start;
  E_fun_QZ_Init_Analyze();
  E_fun_QZ_Grid_ReInit(mapCells);
  E_fun_QZ_ScanFile_Cingulum_ReInit();
  E_fun_QZ_Start_Analyze();
  E_fun_QZ_Close_Volume();
  times.seconds = WallSeconds() - start;
  return times;
}

std::uint64_t CallbackCount() { return gCalls; }

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  // Whole seconds plus nanoseconds: 2 s and 500,000,000 ns give 2.5.
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace vornel::bench
