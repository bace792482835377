/*
 * Runs one library pass on the calling thread and turns its step hooks into phase changes on the
 * shared RunState, then copies the pass results into a RunOutcome. The pass and map receivers go
 * to the library as one callback list. ActiveRun, built with the request's afterReport, stays
 * alive for the whole pass.
 */
#include "tools/RunDriver.h"

#include "common/PassRun.h"
#include "tools/ClusterMap.h"
#include "tools/LibraryCallbacks.h"

namespace vornel::cli {

RunOutcome DriveRun(const RunRequest& request, RunState& state) {
  RunOutcome outcome;
  const ActiveRun active(state, request.afterReport);
  const PassReceivers pass = PassCallbacks();
  const MapReceivers map = MapCallbacks();
  const common::LibraryExports& library = common::LibraryExports::Real();

  common::PassRequest passRequest;
  passRequest.targets = request.targets;
  passRequest.mode = request.mode;
  passRequest.mapCells = kMapCells;
  passRequest.callbacks = {pass.scanned,   pass.analyzed, pass.fileAnalyzed, pass.fileMove, pass.progress,
                           pass.defragLog, map.gridCell,  map.scanBand,      map.gridBand,  map.fileFragment};
  passRequest.historyFile = request.historyFile;
  passRequest.today = request.today;

  common::PassHooks hooks;
  hooks.refused = [](const std::string&) { return false; };  // a refused target ends the run at once
  hooks.counted = [&state](std::uint32_t count) { state.SetWillDefragCount(count); };
  // Each listed step sets its phase just before it runs, and other steps leave the phase as it is.
  // Returning true lets every step go ahead.
  hooks.before = [&state](common::PassStep step) {
    switch (step) {
      case common::PassStep::Count:
        state.SetPhase(Phase::Counting);
        break;
      case common::PassStep::Analyze:
        state.SetPhase(Phase::Analysing);
        break;
      case common::PassStep::SetMode:
        state.SetPhase(Phase::Defragmenting);
        break;
      case common::PassStep::CloseVolume:
        state.SetPhase(Phase::Finishing);
        break;
      default:
        break;
    }
    return true;
  };
  // AnalysisFinished copies the map as it stands when the analysis step ends. Finishing is set
  // after Defragment as well as before CloseVolume.
  hooks.after = [&state](common::PassStep step) {
    if (step == common::PassStep::Analyze) state.AnalysisFinished();
    if (step == common::PassStep::Defragment) state.SetPhase(Phase::Finishing);
  };
  // History is recorded only for modes that defragment. With writeHistory false, the summary line
  // is still read. Done is always set last.
  hooks.end = [&](const common::PassOutcome&) {
    if (common::Defragments(request.mode)) {
      const common::PassHistory history =
          common::RecordPassInHistory(library, request.historyFile, request.writeHistory);
      outcome.defragLine = history.line;
      outcome.historyStatus = history.status;
    }
    state.SetPhase(Phase::Done);
  };

  const common::PassOutcome done = common::RunPass(library, passRequest, hooks);
  outcome.refusedTarget = done.refusedTarget;
  // On a refusal only refusedTarget is filled, and the other fields keep their defaults.
  if (done.refusedTarget) return outcome;
  outcome.fileCount = done.fileCount;
  outcome.analysisLine = done.analysisLine;
  // When the pass reports no mode, the requested mode stands; an intelligent request reports the
  // mode it chose.
  outcome.modeUsed = done.modeUsed ? common::ToProgramMode(*done.modeUsed) : request.mode;
  return outcome;
}

}  // namespace vornel::cli
