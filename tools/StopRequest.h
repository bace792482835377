// Ctrl-C (and SIGTERM, and SIGHUP when the terminal closes; on Windows the console's Ctrl-C,
// Ctrl-Break and close events) during a run: the first asks the library to stop, so the run ends
// through its normal end with what was done; later ones are ignored until the run is over. The
// handler only records the request; the main thread forwards it to E_fun_MOXA_Stop. One file per
// system: posix/StopRequest.cpp, windows/StopRequest.cpp.
#pragma once

#include <cstdint>
#include <memory>

namespace vornel::cli {

class StopRequest {
 public:
  StopRequest();   // installs the handlers
  ~StopRequest();  // restores the previous ones
  StopRequest(const StopRequest&) = delete;
  StopRequest& operator=(const StopRequest&) = delete;

  bool Requested() const;

 private:
  struct PreviousHandlers;
  std::unique_ptr<PreviousHandlers> previous_;
};

// From its construction to its destruction the stop signals reach only a thread that called
// AcceptInThisThread. Windows delivers console events on a thread of its own: nothing to route.
class StopSignalsToWorker {
 public:
  StopSignalsToWorker();   // keeps them from the calling thread
  ~StopSignalsToWorker();  // gives the calling thread its previous mask back
  StopSignalsToWorker(const StopSignalsToWorker&) = delete;
  StopSignalsToWorker& operator=(const StopSignalsToWorker&) = delete;

  void AcceptInThisThread() const;

 private:
  struct Masks;
  std::unique_ptr<Masks> masks_;
};

// For the tests of a stop: with VORNEL_TEST_SUSPEND_AFTER_MOVES set in the environment, the run
// suspends itself (SIGSTOP) at each report once `movedCount` moves are done, so that a test can
// send its signals while the pass is held at a known point and then let it go on (SIGCONT).
// Nothing else changes; nothing on Windows.
void SuspendAtReportIfTestAsks(std::uint32_t movedCount);

}  // namespace vornel::cli
