/*
 * Finds the WOW64 file-system redirection functions in kernel32 by name and wraps them as
 * callables returning bool; it also tells whether the process runs under WOW64.
 */
#include <windows.h>

#include "common/Wow64Redirection.h"

namespace vornel::common {
namespace {

// The system's own signatures: WINAPI is __stdcall in a 32-bit process, the only one in which the
// functions do anything.
using SystemDisable = BOOL(WINAPI*)(PVOID* oldValue);
using SystemRevert = BOOL(WINAPI*)(PVOID oldValue);

template <typename Function>
Function FindInKernel32(const char* name) {
  const HMODULE kernel32 = ::GetModuleHandleA("kernel32.dll");
  // Either lookup failing gives a null pointer, which the callers turn into an empty callable.
  if (kernel32 == nullptr) return nullptr;
  // GetProcAddress returns a generic function pointer, so it is cast through void* to the
  // requested signature.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(kernel32, name)));
}

}  // namespace

bool RunsUnderWow64() {
  BOOL wow64 = FALSE;
  // A failed IsWow64Process call counts as not running under WOW64.
  return ::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64;
}

DisableRedirection FindDisableRedirection(const char* name) {
  const SystemDisable disable = FindInKernel32<SystemDisable>(name);
  if (disable == nullptr) return {};
  // The pointer is captured by value, and BOOL is mapped to bool.
  return [disable](void** oldValue) { return disable(oldValue) != FALSE; };
}

RevertRedirection FindRevertRedirection(const char* name) {
  const SystemRevert revert = FindInKernel32<SystemRevert>(name);
  if (revert == nullptr) return {};
  return [revert](void* oldValue) { return revert(oldValue) != FALSE; };
}

// Sets the system's 'call not implemented' code as the thread's last error.
void SetCallNotImplemented() { ::SetLastError(ERROR_CALL_NOT_IMPLEMENTED); }

}  // namespace vornel::common
