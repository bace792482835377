/*
 * Runs the target-list analysis volume group by volume group: open the volume, read its geometry
 * and bitmap, walk the group's targets with an AnalysisVisitor, close it. AnalyzeTargetList then
 * stamps the pass summary with the date and counts. TakeGridCopies must run before ResetAnalysis,
 * because the reset keeps the grid copies already in the tally. A stop request ends the loop
 * between volumes, and a loop stop is also checked between targets.
 */
#include "engine/analysis/TargetAnalysis.h"

#include <cstdio>
#include <cstring>

#include "engine/analysis/AnalysisStart.h"
#include "engine/interface/EngineState.h"
#include "engine/volume/AnalysisVisitor.h"
#include "engine/volume/FileWalk.h"

namespace vornel {
namespace {

// "%04d-%02d-%02d", ten characters at the start of the field; the rest is left as it is.
void WriteAnalysisDate(PassSummary& summary, const LocalDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  // Only the ten date characters are copied; no terminator is written into AnalysisDate.
  std::memcpy(summary.AnalysisDate, text, 10);
}

}  // namespace

void AnalyzeTargetList(EngineState& engine) {
  AnalyzeTargets(engine);
  PassSummary& summary = engine.Summary;
  WriteAnalysisDate(summary, engine.ops.GetLocalTime());
  summary.FragmentedAfterAnalysis = engine.Volume.Tally.fragmentedSeen;
  summary.FragmentedCellsAfterAnalysis = engine.Map.CountRedCells();
  summary.ScannedCount = static_cast<std::uint32_t>(engine.Volume.ScannedList.size());
}

int AnalyzeTargets(EngineState& engine) {
  TakeGridCopies(engine);
  ResetAnalysis(engine.Volume);
  for (const VolumeGroup& group : engine.VolumeGroups) {
    // Returning here skips the close guard, which is only built after an open succeeds.
    if (!OpenVolume(engine.ops, group.Key, engine.Volume)) return 0;
    // Closed however the walk ends, so one volume at a time is open.
    struct CloseAtEnd {
      EngineState& engine;
      ~CloseAtEnd() { CloseVolume(engine.ops, engine.Volume); }
    } closeAtEnd{engine};
    ReadGeometry(engine.ops, engine.Volume);
    ReadBitmap(engine.ops, engine.Volume);
    AnalyzeVolumeTargets(engine, group.Paths);
    // The guard's destructor still closes this volume when the loop breaks.
    if (engine.StopRequested()) break;
  }
  return 1;
}

void AnalyzeVolumeTargets(EngineState& engine, const std::vector<std::string>& paths) {
  if (engine.LoopStopRequested()) return;
  VolumeContext& volume = engine.Volume;
  // StopCheck::LoopStopFlag lets the walk itself check the loop stop flag.
  const WalkContext walk{engine.ops, volume, engine.LoopStopFlag, StopCheck::LoopStopFlag};
  AnalysisVisitor visitor(engine);
  for (const std::string& target : paths) {
    if (engine.LoopStopRequested()) break;
    if (!engine.ops.PathIsDirectory(target)) {
      RecordSingleFile(walk, target, visitor);
      continue;
    }
    std::string folder = target;
    // Folder paths end in a backslash: for example, C:\Data becomes C:\Data\, and an empty target
    // becomes a lone backslash.
    if (folder.empty() || folder.back() != '\\') folder.push_back('\\');
    volume.DirectoryList.push_back(folder);
    volume.Tally.directoriesSeen += 1;
    volume.Tally.cellDirectories += 1;
    RecordWalk(walk, folder, visitor);
  }
}

}  // namespace vornel
