#include "tools/StopRequest.h"

#include <csignal>

namespace vornel::cli {

namespace {

// Written only by the signal handler; a lock-free flag is safe to set there.
volatile std::sig_atomic_t stopSignalled = 0;

extern "C" void OnStopSignal(int) { stopSignalled = 1; }

}  // namespace

StopRequest::StopRequest() {
  stopSignalled = 0;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &previousInt_);
  sigaction(SIGTERM, &action, &previousTerm_);
  // A closed terminal must not kill the pass between a copy and the switch to it.
  sigaction(SIGHUP, &action, &previousHup_);
}

StopRequest::~StopRequest() {
  sigaction(SIGINT, &previousInt_, nullptr);
  sigaction(SIGTERM, &previousTerm_, nullptr);
  sigaction(SIGHUP, &previousHup_, nullptr);
}

bool StopRequest::Requested() const { return stopSignalled != 0; }

}  // namespace vornel::cli
