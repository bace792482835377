#include "engine/defrag/VolumeDefragmentation.h"

#include <vector>

#include "engine/defrag/MovePrimitives.h"
#include "engine/interface/EngineState.h"

namespace vornel {
namespace {

void ReportMapMove(EngineState& engine, const FileRecord& file, int result) {
  if (engine.Callbacks.mapHooksInstalled) HookFileMoved(engine, file.Path, file.Ordinal, result);
}

// Moves a whole file when the first free run of its size starts below its recorded first cluster.
void MoveWholeForward(EngineState& engine, const FileRecord& file) {
  std::uint64_t target = 0;
  if (!engine.Volume.Bitmap->FindFreeRun(file.TotalClusters, &target)) return;
  if (target >= file.Extents.front().Lcn) return;
  ReportMapMove(engine, file, MoveFileWhole(engine.ops, engine.Volume, file, target));
}

// The bitmap is re-read before the later steps, since the recorded extents no longer match it.
bool RefreshBitmap(EngineState& engine) {
  return ReadBitmap(engine.ops, engine.Volume) == 1 && engine.Volume.Bitmap != nullptr;
}

}  // namespace

int VolumeDefragmentation(EngineState& engine) {
  VolumeContext& volume = engine.Volume;
  std::vector<FileRecord> moved;
  std::vector<FileRecord> noRoom;

  // Step 1: combine each fragmented file into the first run that holds it.
  if (volume.Bitmap) {
    for (std::size_t i = 0; i < volume.FragmentedList.size(); ++i) {
      const FileRecord& file = volume.Fragmented(i);
      if (!IsEligibleForMove(file)) continue;
      std::uint64_t target = 0;
      if (!volume.Bitmap->FindFreeRun(file.TotalClusters, &target)) {
        noRoom.push_back(file);
        continue;
      }
      const int result = MoveFileWhole(engine.ops, volume, file, target);
      ReportMapMove(engine, file, result);
      if (result == 1) moved.push_back(file);
    }
  }

  // Step 2: contiguous files forward.
  if (RefreshBitmap(engine)) {
    for (std::size_t i = 0; i < volume.ContiguousList.size(); ++i) {
      const FileRecord& file = volume.Contiguous(i);
      if (IsEligibleForMove(file)) MoveWholeForward(engine, file);
    }
  }

  // Step 3: the files combined in step 1 forward, measured from where they lay before.
  if (RefreshBitmap(engine)) {
    for (const FileRecord& file : moved)
      if (IsEligibleForMove(file)) MoveWholeForward(engine, file);
  }

  // Step 4: the extents of the files step 1 found no room for, each into a run below it.
  if (RefreshBitmap(engine)) {
    for (const FileRecord& file : noRoom) {
      if (!IsEligibleForMove(file)) continue;
      bool anyMoved = false;
      for (std::size_t k = 0; k < file.Extents.size(); ++k) {
        std::uint64_t target = 0;
        if (!volume.Bitmap->FindFreeRun(file.Extents[k].Length, &target)) continue;
        if (target >= file.Extents[k].Lcn) continue;
        if (MoveFileExtent(engine.ops, volume, file, k, target) == 1) anyMoved = true;
      }
      if (anyMoved) ReportMapMove(engine, file, 1);
    }
  }
  return 1;
}

}  // namespace vornel
