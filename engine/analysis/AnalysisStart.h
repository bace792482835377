// What both analyses do before they walk: size the band cells from the map and empty old results.
#pragma once

namespace vornel {

struct EngineState;
struct VolumeContext;

// Copies FilesPerCell and GridCellCount into the scan tally. Without a grid (no
// E_fun_QZ_Grid_ReInit since the last close) one is made first, exactly as a grid of one cell
// would be, so every cell lookup and share has a divisor of at least 1.
void TakeGridCopies(EngineState& engine);

// Empties every per-run list of the previous analysis and zeroes the tally, keeping the two copies
// TakeGridCopies took.
void ResetAnalysis(VolumeContext& context);

}  // namespace vornel
