// Stages 2 and 3: move whole files towards the start of the volume, into the lowest free run that
// starts below the file's first cluster as the analysis recorded it. Stage 2 takes the files stage 1
// just combined (their recorded place is where they lay before), stage 3 the contiguous files.
#include "engine/defrag/MovePrimitives.h"
#include "engine/defrag/PassState.h"
#include "engine/interface/EngineState.h"

namespace vornel {

void MoveForward(PassState& run, const FileRecord& file, std::size_t i, std::size_t n, const char* title) {
  EngineState& engine = run.engine;
  const Extent& first = file.Extents.front();
  std::uint64_t target = 0;
  if (!engine.Volume.Bitmap->FindFreeRunBelow(file.TotalClusters, first.Lcn, &target)) return;
  // These stages can move many small files; every 20th announcement is enough for the caller.
  if (i == 0 || i == n - 1 || i % 20 == 0) AnnounceMove(run, title, file.Name(), 1, first.Lcn, first.Length);
  const int moved = MoveFileWhole(engine.ops, engine.Volume, file, target);
  ReportFileMoved(run, file, moved);
  ReportMoveResult(run, file.Name(), moved == 1 ? kOutcomeMoved : kOutcomeForwardFailed, target, first.Length);
  if (moved == 1) engine.Volume.OptimizedPaths.push_back(file.Path);
}

}  // namespace vornel
