// Vornel.dll's entry: the library loaded by a program answers for the machine's own volumes too.
// (The static library the tests link leaves them out, so the tests see only what they mount.)
#include <windows.h>

#include "platform/DriveTable.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) vornel::Drives().UseSystemVolumes(true);
  return TRUE;
}
