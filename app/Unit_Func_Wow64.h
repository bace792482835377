// The 32-bit file-system redirection of 64-bit Windows, switched off for the program's lifetime
// when it runs as a 32-bit process there. Each wrapper looks its function up once; where the
// function does not exist (32-bit Windows, Linux) it fails quietly: "not implemented" as the last
// error (errno ENOSYS on Linux) and false.
#pragma once

#include <cstdint>

bool RunsUnderWow64();
bool Wow64DisableFsRedirection(void** oldValue);
bool Wow64RevertFsRedirection(void* oldValue);
