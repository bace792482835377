// The analysis of the target list, volume by volume.
#pragma once

#include <string>
#include <vector>

namespace vornel {

struct EngineState;

// Analyses every volume group in order and fills the pass summary from what was recorded, also
// when a volume could not be opened or a stop ended the analysis early.
void AnalyzeTargetList(EngineState& engine);

// The volume loop: 1, or 0 when a volume could not be opened (the groups after it are skipped).
int AnalyzeTargets(EngineState& engine);

// Records the targets of the open volume: folder targets walked in full (the folder itself counted
// as a folder but not recorded), single files recorded alone.
void AnalyzeVolumeTargets(EngineState& engine, const std::vector<std::string>& paths);

}  // namespace vornel
