// The 32-bit file-system redirection of 64-bit Windows, which the desktop program switches off
// for its lifetime when it runs as a 32-bit process there (so that it sees the real system
// folders). The two functions exist only in 64-bit Windows' kernel32.dll, so a program that also
// runs on 32-bit Windows looks them up by name at run time. Each wrapper looks its function up on
// its first call and keeps the address (or its absence); where the function does not exist it
// fails quietly: "not implemented" as the last error (ERROR_CALL_NOT_IMPLEMENTED; errno ENOSYS
// off Windows) and false. Plain C++ without Qt. Nothing here throws.
#pragma once

#include <functional>

namespace vornel::common {

// True when the program runs as a 32-bit process on 64-bit Windows (never off Windows).
bool RunsUnderWow64();
// Wow64DisableWow64FsRedirection: *oldValue receives what Revert needs.
bool DisableWow64FsRedirection(void** oldValue);
// Wow64RevertWow64FsRedirection with the value Disable gave.
bool RevertWow64FsRedirection(void* oldValue);

// ---- The parts, for the wrappers above and their tests ----

// The functions as found; empty where the system has none.
using DisableRedirection = std::function<bool(void** oldValue)>;
using RevertRedirection = std::function<bool(void* oldValue)>;

// Per system (common/windows/Wow64Functions.cpp, common/posix/Wow64Functions.cpp): the function of
// this name in kernel32.dll (GetModuleHandleA, GetProcAddress), and the last error the wrappers set.
DisableRedirection FindDisableRedirection(const char* name);
RevertRedirection FindRevertRedirection(const char* name);
void SetCallNotImplemented();

// Calls the function found, or fails as "not implemented" when there is none.
bool CallDisable(const DisableRedirection& disable, void** oldValue);
bool CallRevert(const RevertRedirection& revert, void* oldValue);

}  // namespace vornel::common
