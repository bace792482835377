#include "common/Wow64Redirection.h"

namespace vornel::common {

bool CallDisable(const DisableRedirection& disable, void** oldValue) {
  if (!disable) {
    SetCallNotImplemented();
    return false;
  }
  return disable(oldValue);
}

bool CallRevert(const RevertRedirection& revert, void* oldValue) {
  if (!revert) {
    SetCallNotImplemented();
    return false;
  }
  return revert(oldValue);
}

// Looked up once, on the first call, and kept for the process's life (the system's library does
// not move while the process runs).
bool DisableWow64FsRedirection(void** oldValue) {
  static const DisableRedirection disable = FindDisableRedirection("Wow64DisableWow64FsRedirection");
  return CallDisable(disable, oldValue);
}

bool RevertWow64FsRedirection(void* oldValue) {
  static const RevertRedirection revert = FindRevertRedirection("Wow64RevertWow64FsRedirection");
  return CallRevert(revert, oldValue);
}

}  // namespace vornel::common
