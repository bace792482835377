#include <cerrno>

#include "common/Wow64Redirection.h"

namespace vornel::common {

// A process here is never a 32-bit process on 64-bit Windows: nothing to find.
bool RunsUnderWow64() { return false; }
DisableRedirection FindDisableRedirection(const char*) { return {}; }
RevertRedirection FindRevertRedirection(const char*) { return {}; }
void SetCallNotImplemented() { errno = ENOSYS; }

}  // namespace vornel::common
