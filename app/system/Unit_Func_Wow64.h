// The 32-bit file-system redirection of 64-bit Windows, switched off for the program's lifetime
// when it runs as a 32-bit process there: the program's names for common/Wow64Redirection.h, which
// looks each function up once and, where it does not exist (32-bit Windows, Linux), fails quietly
// ("not implemented" as the last error, and false).
#pragma once

bool RunsUnderWow64();
bool Wow64DisableFsRedirection(void** oldValue);
bool Wow64RevertFsRedirection(void* oldValue);
