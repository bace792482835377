#include "tools/StopRequest.h"

#include <windows.h>

#include <atomic>

namespace vornel::cli {

namespace {

// Set by the console's handler thread, read by the main thread.
std::atomic<bool> stopSignalled{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      stopSignalled = true;
      return TRUE;  // handled: the process goes on and ends the pass normally
    default:
      return FALSE;
  }
}

}  // namespace

struct StopRequest::PreviousHandlers {};

StopRequest::StopRequest() {
  stopSignalled = false;
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopRequest::~StopRequest() { ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE); }

bool StopRequest::Requested() const { return stopSignalled; }

struct StopSignalsToWorker::Masks {};

StopSignalsToWorker::StopSignalsToWorker() = default;
StopSignalsToWorker::~StopSignalsToWorker() = default;
void StopSignalsToWorker::AcceptInThisThread() const {}

void SuspendAtReportIfTestAsks(std::uint32_t) {}

}  // namespace vornel::cli
