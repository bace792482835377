// Defragmentation of the one whole volume that E_fun_QZ_Open_Volume opened and the whole-volume
// analysis sorted: a quiet, fixed procedure of four steps with no switches, stop checks, progress
// or result lists; only the map hears of each move.
#pragma once

namespace vornel {

struct EngineState;

// Always 1. Without a bitmap copy of the open volume it moves nothing.
int VolumeDefragmentation(EngineState& engine);

}  // namespace vornel
