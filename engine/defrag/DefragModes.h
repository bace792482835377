// The four stage switches of the target-list pass and the modes that set them.
#pragma once

#include <cstdint>

#include "engine/interface/VornelProtocol.h"
#include "engine/volume/VolumeContext.h"

namespace vornel {

// Mode 0 switches on stages 1 and 2, mode 1 all four; any other value switches all four off, which
// the next pass turns into all four on.
void SetDefragMode(VolumeContext& volume, std::int32_t mode);

// A pass with every switch off runs every stage; the switches stay on for later passes.
void ApplyAllOffRule(VolumeContext& volume);

}  // namespace vornel
