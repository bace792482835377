// Asks the system to end the session or switch the machine off after a pass. Plain C++ without Qt:
// both programs use it. Off Windows the request goes to logind over the system D-Bus; on Windows
// it is ExitWindowsEx. Nothing here throws.
#pragma once

#include <string>

namespace vornel::common {

// The desktop program's shutdown kinds: 0 halt, 1 power off, 2 reboot, 3 end the session.
enum class PowerAction : unsigned char { Halt = 0, PowerOff = 1, Reboot = 2, EndSession = 3 };

// Why a request was not taken, in the terms a program explains to its user: the system said no
// (this user may not, a policy forbids it), or nothing that could answer was reachable.
enum class PowerRefusal : unsigned char { Refused, ServiceUnreachable };

struct PowerRequestResult {
  bool accepted = false;  // the system took the request
  std::string message;    // why not, when it did not
  PowerRefusal refusal = PowerRefusal::Refused;
};

PowerRequestResult RequestPowerAction(PowerAction action);

}  // namespace vornel::common
