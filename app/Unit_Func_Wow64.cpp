/*
 * Thin wrappers over program_wow64. Each wrapper looks up its function pointer once, in a
 * function-local static on its first call, and returns false rather than calling through a null
 * pointer.
 */
#include "Unit_Func_Wow64.h"

#include "platform/Wow64Functions.h"

bool RunsUnderWow64() { return program_wow64::IsWow64Process(); }

bool Wow64DisableFsRedirection(void** oldValue) {
  static const auto disable = program_wow64::FindDisableRedirection();
  if (disable == nullptr) {
    program_wow64::SetCallNotImplemented();
    return false;
  }
  return disable(oldValue);
}

bool Wow64RevertFsRedirection(void* oldValue) {
  static const auto revert = program_wow64::FindRevertRedirection();
  if (revert == nullptr) {
    program_wow64::SetCallNotImplemented();
    return false;
  }
  return revert(oldValue);
}
