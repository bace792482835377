/*
 * Reports the volume context's two moved-path lists to the caller's log callback: first the total,
 * then each list in turn.
 */
#include "engine/reports/DefragLog.h"

#include "engine/interface/EngineState.h"

namespace vornel {

void ReplayDefragLog(EngineState& engine) {
  const VolumeContext& volume = engine.Volume;
  const auto defragmented = static_cast<std::uint32_t>(volume.DefragmentedPaths.size());
  const auto optimized = static_cast<std::uint32_t>(volume.OptimizedPaths.size());
  const CallbackRegistry& cb = engine.Callbacks;
  // With 3 combined and 2 forward-moved files the callback first gets (null, 0, 5); kinds 1 and 2
  // below are kLogCombined and kLogMovedForward.
  if (cb.DefragLog) cb.DefragLog(nullptr, 0, defragmented + optimized);
  engine.Summary.DefragmentedCount = defragmented;
  for (const std::string& path : volume.DefragmentedPaths)
    if (cb.DefragLog) cb.DefragLog(path.c_str(), 1, 0);
  engine.Summary.OptimizedCount = optimized;
  for (const std::string& path : volume.OptimizedPaths)
    if (cb.DefragLog) cb.DefragLog(path.c_str(), 2, 0);
}

}  // namespace vornel
