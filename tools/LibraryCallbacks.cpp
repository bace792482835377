#include "tools/LibraryCallbacks.h"

#include <atomic>
#include <utility>

namespace vornel::cli {

namespace {

// The run in progress; the receivers run on the thread that drives the library.
std::atomic<const ActiveRun*> activeRun{nullptr};

template <typename F>
int32_t Forward(F&& f) {
  if (const ActiveRun* run = activeRun.load()) {
    const auto hold = run->state.HoldReports();
    f(run->state);
    if (run->afterReport) run->afterReport();
  }
  return 0;
}

int32_t VORNEL_CALL OnScanned(const char* text, uint32_t count) {
  return Forward([&](RunState& s) { s.OnScanned(text, count); });
}

int32_t VORNEL_CALL OnAnalyzed(const char* text, uint32_t ordinal) {
  return Forward([&](RunState& s) { s.OnAnalyzed(text, ordinal); });
}

int32_t VORNEL_CALL OnFileAnalyzed(const char*, uint32_t, int32_t fragmented, int32_t unmovable, int32_t directory) {
  return Forward([&](RunState& s) { s.OnFileAnalyzed(fragmented, unmovable, directory); });
}

int32_t VORNEL_CALL OnFileMove(const char* text, int32_t event, int32_t outcome, uint32_t, uint32_t, uint32_t,
                               uint32_t) {
  return Forward([&](RunState& s) { s.OnFileMove(text, event, outcome); });
}

int32_t VORNEL_CALL OnProgress(int32_t, uint32_t index, uint32_t total, uint32_t percent) {
  return Forward([&](RunState& s) { s.OnProgress(index, total, percent); });
}

int32_t VORNEL_CALL OnDefragLog(const char* text, int32_t kind, uint32_t total) {
  return Forward([&](RunState& s) { s.OnDefragLog(text, kind, total); });
}

int32_t VORNEL_CALL OnGridCell(int32_t changed, uint32_t cell, uint32_t colour, int32_t origin) {
  return Forward([&](RunState& s) { s.OnGridCell(changed, cell, colour, origin); });
}

// The bands are registered as the desktop program registers them; the terminal shows the class
// counts instead, which the end report needs exactly rather than in whole percent.
int32_t VORNEL_CALL OnBand(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }

}  // namespace

ActiveRun::ActiveRun(RunState& runState, std::function<void()> report)
    : state(runState), afterReport(std::move(report)) {
  activeRun.store(this);
}
ActiveRun::~ActiveRun() { activeRun.store(nullptr); }

PassReceivers PassCallbacks() {
  return PassReceivers{OnScanned, OnAnalyzed, OnFileAnalyzed, OnFileMove, OnProgress, OnDefragLog};
}

MapReceivers MapCallbacks() { return MapReceivers{OnGridCell, OnBand, OnBand, nullptr}; }

}  // namespace vornel::cli
