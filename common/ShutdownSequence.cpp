#include "common/ShutdownSequence.h"

namespace vornel::common {

std::uint32_t ExitWindowsFlagsOf(PowerAction action) {
  switch (action) {
    case PowerAction::Halt:
      return 0x1;  // EWX_SHUTDOWN
    case PowerAction::PowerOff:
      return 0x9;  // EWX_SHUTDOWN | EWX_POWEROFF
    case PowerAction::Reboot:
      return 0x2;  // EWX_REBOOT
    case PowerAction::EndSession:
      return 0x0;  // EWX_LOGOFF
  }
  return 0x9;
}

PowerRequestResult ShutdownWindows(ShutdownCalls& calls, PowerAction action) {
  // Ending one's own session needs no privilege; every other kind does.
  if (action != PowerAction::EndSession) {
    if (!calls.OpenProcessToken()) return {false, "the process token cannot be opened: " + calls.LastErrorText()};
    if (!calls.LookupShutdownPrivilege()) {
      PowerRequestResult result{false, "the shutdown privilege is unknown: " + calls.LastErrorText()};
      calls.CloseToken();
      return result;
    }
    bool allAssigned = false;
    const bool adjusted = calls.EnableShutdownPrivilege(&allAssigned);
    PowerRequestResult refused{false, adjusted ? "this user may not shut the computer down"
                                               : "the shutdown privilege cannot be enabled: " + calls.LastErrorText()};
    calls.CloseToken();
    // A call that succeeded without granting the privilege is a refusal too: ExitWindowsEx would
    // fail, or the caller would believe the machine is going down when it is not.
    if (!adjusted || !allAssigned) return refused;
  }
  if (!calls.RequestExit(ExitWindowsFlagsOf(action), kShutdownReason))
    return {false, "Windows refused to shut down: " + calls.LastErrorText()};
  return {true, {}};
}

}  // namespace vornel::common
