/*
 * Runs common::RunPass on the linked library's exports as far as the analysis, with callbacks that
 * only raise one shared counter, and reads the calling thread's CPU clock. PrepareAnalysis fills
 * the request and installs a before-hook that answers false for the Analyze step. CallbackCount
 * reads the counter that the callbacks raise.
 */
#include "bench/support/ProgramSequence.h"

#include <ctime>

#include "common/PassRun.h"
#include "engine/interface/Vornel.h"

namespace vornel::bench {
namespace {

// This counter is never reset, so it keeps adding up across every PrepareAnalysis call and the
// work that follows each one.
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

}  // namespace

void PrepareAnalysis(const char* target, std::uint32_t cells, bool withPassCallbacks) {
  common::PassRequest request;
  request.targets = {target};
  request.mapCells = cells;
  // Slots are filled by position. OnText and OnBand each take two slots, the sixth slot stays
  // null, and the fourth and fifth are set only when withPassCallbacks is true.
  request.callbacks = {OnText,
                       OnText,
                       OnFile,
                       withPassCallbacks ? OnMove : nullptr,
                       withPassCallbacks ? OnProgress : nullptr,
                       nullptr,
                       OnCell,
                       OnBand,
                       OnBand,
                       OnSegment};
  common::PassHooks hooks;
  // The benchmark times the analysis and what follows it itself.
  hooks.before = [](common::PassStep step) { return step != common::PassStep::Analyze; };
  common::RunPass(common::LibraryExports::Real(), request, hooks);
}

std::uint64_t CallbackCount() { return gCalls; }

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  // Seconds and nanoseconds are joined into one value: 2 s and 500000000 ns give 2.5.
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace vornel::bench
