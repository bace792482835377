/*
 * Prepares the engine state for an analysis: it ensures a map grid exists, copies the grid's cell
 * sizes into the scan tally, and clears earlier results.
 */
#include "engine/analysis/AnalysisStart.h"

#include "engine/interface/EngineState.h"

namespace vornel {

void TakeGridCopies(EngineState& engine) {
  // Builds a one-cell grid sized by WillDefragCount.
  if (!engine.Map.Exists()) engine.Map.ReInit(1, engine.WillDefragCount);
  engine.Volume.Tally.filesPerCell = engine.Map.FilesPerCell();
  engine.Volume.Tally.cellCount = engine.Map.GridCellCount();
}

void ResetAnalysis(VolumeContext& context) {
  context.ScannedList.clear();
  context.DirectoryList.clear();
  context.FragmentedList.clear();
  context.ContiguousList.clear();
  context.CellStatsList.clear();
  context.DefragmentedPaths.clear();
  context.OptimizedPaths.clear();
  // A default ScanTally zeroes every counter; the two grid copies are carried over from the old
  // tally.
  ScanTally fresh;
  fresh.filesPerCell = context.Tally.filesPerCell;
  fresh.cellCount = context.Tally.cellCount;
  context.Tally = fresh;
}

}  // namespace vornel
