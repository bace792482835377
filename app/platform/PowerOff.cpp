#include "PowerOff.h"

namespace program_power {

// The privileged request comes with the power-off feature of the status page; until then the
// program never powers anything off.
bool RequestPowerOff() { return false; }

}  // namespace program_power
