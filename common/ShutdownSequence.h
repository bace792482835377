// The order of the calls that end the session or switch the machine off on Windows: enable the
// process's shutdown privilege, then ExitWindowsEx with the flags of the kind. The calls come
// through ShutdownCalls, so the sequence and every way it can fail are tested with a stand-in;
// common/windows/PowerRequest.cpp hands it the real ones. Nothing here throws.
#pragma once

#include <cstdint>
#include <string>

#include "common/PowerRequest.h"

namespace vornel::common {

// ExitWindowsEx's flags for each kind: halt EWX_SHUTDOWN, power off EWX_SHUTDOWN | EWX_POWEROFF,
// reboot EWX_REBOOT, end the session EWX_LOGOFF.
std::uint32_t ExitWindowsFlagsOf(PowerAction action);
// The reason code handed to ExitWindowsEx: "other, unplanned" as the desktop program has always sent.
inline constexpr std::uint32_t kShutdownReason = 0xFFFFFFFFu;

class ShutdownCalls {
 public:
  virtual ~ShutdownCalls() = default;
  // OpenProcessToken(current process, TOKEN_ADJUST_PRIVILEGES).
  virtual bool OpenProcessToken() = 0;
  // LookupPrivilegeValueA(no system, "SeShutdownPrivilege") and AdjustTokenPrivileges with it
  // enabled. *allAssigned: false when the call succeeded but the privilege was not granted
  // (GetLastError() == ERROR_NOT_ALL_ASSIGNED).
  virtual bool LookupShutdownPrivilege() = 0;
  virtual bool EnableShutdownPrivilege(bool* allAssigned) = 0;
  virtual void CloseToken() = 0;
  virtual bool RequestExit(std::uint32_t flags, std::uint32_t reason) = 0;
  // The text of the last failed call's error.
  virtual std::string LastErrorText() = 0;
};

PowerRequestResult ShutdownWindows(ShutdownCalls& calls, PowerAction action);

}  // namespace vornel::common
