// Stages 1 and 4: make fragmented files whole. Stage 1 moves a file in one piece into the first
// free run that holds it; stage 4 takes the files stage 1 found no room for and moves their extents
// one by one into the first free run below each, so the pieces gather towards the volume's start.
#include "engine/defrag/MovePrimitives.h"
#include "engine/defrag/PassState.h"
#include "engine/interface/EngineState.h"

namespace vornel {

void CombineFragments(PassState& run, const FileRecord& file) {
  EngineState& engine = run.engine;
  std::uint64_t target = 0;
  if (!engine.Volume.Bitmap->FindFreeRun(file.TotalClusters, &target)) {
    run.NoRoomInStage1.push_back(file);
    return;
  }
  const Extent& first = file.Extents.front();
  AnnounceMove(run, kStage1Title, file.Name(), static_cast<std::uint32_t>(file.Extents.size()), first.Lcn,
               first.Length);
  const int moved = MoveFileWhole(engine.ops, engine.Volume, file, target);
  ReportFileMoved(run, file, moved);
  ReportMoveResult(run, file.Name(), moved == 1 ? kOutcomeMoved : kOutcomeCombineFailed, target, first.Length);
  RecordCellStats(run, file, moved == 1 ? kOutcomeMoved : kOutcomeCombineFailed, 1);
  if (moved == 1) {
    run.MovedInStage1.push_back(file);
    engine.Volume.DefragmentedPaths.push_back(file.Path);
  }
}

void CombineStubbornFragments(PassState& run, const FileRecord& file) {
  EngineState& engine = run.engine;
  bool anyMoved = false;
  int lastResult = 0;
  for (std::size_t k = 0; k < file.Extents.size(); ++k) {
    const Extent& extent = file.Extents[k];
    std::uint64_t target = 0;
    if (!engine.Volume.Bitmap->FindFreeRunBelow(extent.Length, extent.Lcn, &target)) continue;
    AnnounceMove(run, kStage4Title, file.Name(), 1, extent.Lcn, extent.Length);
    lastResult = MoveFileExtent(engine.ops, engine.Volume, file, k, target);
    if (lastResult == 1) anyMoved = true;
    ReportMoveResult(run, file.Name(), lastResult == 1 ? kOutcomeExtentMoved : kOutcomeExtentFailed, target,
                     extent.Length);
  }
  if (anyMoved) {
    ReportFileMoved(run, file, 1);
    RecordCellStats(run, file, lastResult == 1 ? kOutcomeExtentMoved : kOutcomeExtentFailed, 4);
    engine.Volume.DefragmentedPaths.push_back(file.Path);
  } else {
    ReportMoveResult(run, file.Name(), kOutcomeCombineFailed, file.Extents.front().Lcn, file.TotalClusters);
  }
}

}  // namespace vornel
