#include "Wow64Functions.h"

#include <cerrno>

namespace program_wow64 {

// A Linux process is never a 32-bit process on 64-bit Windows: nothing to find.
DisableRedirection FindDisableRedirection() { return nullptr; }
RevertRedirection FindRevertRedirection() { return nullptr; }
bool IsWow64Process() { return false; }
void SetCallNotImplemented() { errno = ENOSYS; }

}  // namespace program_wow64
