// The defragmentation pass over the files the target-list analysis sorted: up to four stages.
#pragma once

namespace vornel {

struct EngineState;

// Runs the stages whose switches are on (all four when all are off). 1 when every stage ran to its
// end or was stopped, 0 when a volume could not be opened (the pass ends there, without its final
// progress report).
int TargetListPass(EngineState& engine);

}  // namespace vornel
