// The defragmentation log: the moved files replayed to the caller's DefragLogCB.
#pragma once

namespace vornel {

struct EngineState;

// (null, 0, total) first, then (path, 1, 0) for each combined file and (path, 2, 0) for each file
// moved forward, in move order. Stores both counts in the pass summary, with or without a callback.
void ReplayDefragLog(EngineState& engine);

}  // namespace vornel
