// The system side of the redirection wrappers: finding the two functions by name in the system
// library, and the 64-bit test. On Linux none of them exists.
#pragma once

namespace program_wow64 {

using DisableRedirection = bool (*)(void** oldValue);
using RevertRedirection = bool (*)(void* oldValue);

DisableRedirection FindDisableRedirection();  // nullptr when the system has none
RevertRedirection FindRevertRedirection();
bool IsWow64Process();
// Marks the last call as not implemented (ERROR_CALL_NOT_IMPLEMENTED, ENOSYS on Linux).
void SetCallNotImplemented();

}  // namespace program_wow64
