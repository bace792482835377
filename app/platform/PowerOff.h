// Powering the computer off after a pass: the program's one request to the system for it.
#pragma once

namespace program_power {

// Asks the system to power off; false when it refused or cannot be asked from here.
bool RequestPowerOff();

}  // namespace program_power
