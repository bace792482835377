/*
 * Turns SIGINT, SIGTERM and SIGHUP into a flag that a pass can poll instead of ending the process.
 * StopRequest installs one handler for all three, clears the flag and restores the earlier
 * handlers when destroyed. StopSignalsToWorker blocks these signals in the calling thread, so
 * threads created afterwards inherit the block, and one chosen thread unblocks them with
 * AcceptInThisThread.
 */
#include "tools/StopRequest.h"

#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdlib>

namespace vornel::cli {

namespace {

// Written only by the signal handler; a lock-free flag is safe to set there.
volatile std::sig_atomic_t stopSignalled = 0;

extern "C" void OnStopSignal(int) { stopSignalled = 1; }

}  // namespace

struct StopRequest::PreviousHandlers {
  struct sigaction interrupt {};
  struct sigaction terminate {};
  struct sigaction hangUp {};
};

StopRequest::StopRequest() : previous_(std::make_unique<PreviousHandlers>()) {
  // Cleared so that a signal caught under an earlier StopRequest is not read as a new request.
  stopSignalled = 0;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART makes system calls interrupted by the signal resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &previous_->interrupt);
  sigaction(SIGTERM, &action, &previous_->terminate);
  // A closed terminal must not kill the pass between a copy and the switch to it.
  sigaction(SIGHUP, &action, &previous_->hangUp);
}

StopRequest::~StopRequest() {
  sigaction(SIGINT, &previous_->interrupt, nullptr);
  sigaction(SIGTERM, &previous_->terminate, nullptr);
  sigaction(SIGHUP, &previous_->hangUp, nullptr);
}

bool StopRequest::Requested() const { return stopSignalled != 0; }

struct StopSignalsToWorker::Masks {
  sigset_t stopSignals;
  sigset_t previous;
};

StopSignalsToWorker::StopSignalsToWorker() : masks_(std::make_unique<Masks>()) {
  sigemptyset(&masks_->stopSignals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&masks_->stopSignals, signal);
  pthread_sigmask(SIG_BLOCK, &masks_->stopSignals, &masks_->previous);
}

StopSignalsToWorker::~StopSignalsToWorker() { pthread_sigmask(SIG_SETMASK, &masks_->previous, nullptr); }

void StopSignalsToWorker::AcceptInThisThread() const { pthread_sigmask(SIG_UNBLOCK, &masks_->stopSignals, nullptr); }

void SuspendAtReportIfTestAsks(std::uint32_t movedCount) {
  // Stops the process at a report only after at least one move, and only when that environment
  // variable is set.
  if (movedCount > 0 && std::getenv("VORNEL_TEST_SUSPEND_AFTER_MOVES") != nullptr) ::raise(SIGSTOP);
}

}  // namespace vornel::cli
