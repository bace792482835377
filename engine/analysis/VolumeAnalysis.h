// The analysis of the whole open volume (the volume family of exports). It ignores stop requests.
#pragma once

namespace vornel {

struct EngineState;

// Counts every entry below RootPath, folders included, into WillDefragCount.
void CountVolumeEntries(EngineState& engine);

// Records every entry below RootPath; the root counts as one folder.
void AnalyzeWholeVolume(EngineState& engine);

}  // namespace vornel
