#include "engine/analysis/VolumeAnalysis.h"

#include "engine/analysis/AnalysisStart.h"
#include "engine/interface/EngineState.h"
#include "engine/volume/AnalysisVisitor.h"
#include "engine/volume/FileWalk.h"

namespace vornel {

void CountVolumeEntries(EngineState& engine) {
  engine.WillDefragCount = 0;
  CountAllEntries(engine.ops, engine.Volume.RootPath, engine.WillDefragCount);
}

void AnalyzeWholeVolume(EngineState& engine) {
  VolumeContext& volume = engine.Volume;
  TakeGridCopies(engine);
  volume.ScannedList.clear();
  // Grown a record at a time, the list would move every record it holds at each doubling; the
  // count made before the analysis is a hint only (a stale one costs memory, not records).
  volume.ScannedList.reserve(engine.WillDefragCount);
  volume.DirectoryList.clear();
  volume.FragmentedList.clear();
  volume.ContiguousList.clear();
  volume.CellStatsList.clear();
  volume.DirectoryList.push_back(volume.RootPath);
  ScanTally fresh;
  fresh.filesPerCell = volume.Tally.filesPerCell;
  fresh.cellCount = volume.Tally.cellCount;
  fresh.directoriesSeen = 1;  // the root folder
  fresh.cellDirectories = 1;
  volume.Tally = fresh;
  const WalkContext walk{engine.ops, volume, engine.LoopStopFlag, StopCheck::Never};
  AnalysisVisitor visitor(engine);
  RecordWalk(walk, volume.RootPath, visitor);
}

}  // namespace vornel
