/*
 * Forwards the program's three redirection functions unchanged to their shared implementations in
 * common.
 */
#include "system/Unit_Func_Wow64.h"

#include "common/Wow64Redirection.h"

bool RunsUnderWow64() { return vornel::common::RunsUnderWow64(); }
bool Wow64DisableFsRedirection(void** oldValue) { return vornel::common::DisableWow64FsRedirection(oldValue); }
bool Wow64RevertFsRedirection(void* oldValue) { return vornel::common::RevertWow64FsRedirection(oldValue); }
