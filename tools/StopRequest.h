// Ctrl-C (and SIGTERM, and SIGHUP when the terminal closes) during a run: the first asks the library to stop, so the
// run ends through its normal end with what was done; later ones are ignored until the run is over. The signal handler
// only records the request; the main thread forwards it to E_fun_MOXA_Stop.
#pragma once

#include <signal.h>

namespace vornel::cli {

class StopRequest {
 public:
  StopRequest();   // installs the handlers
  ~StopRequest();  // restores the previous ones
  StopRequest(const StopRequest&) = delete;
  StopRequest& operator=(const StopRequest&) = delete;

  bool Requested() const;

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
  struct sigaction previousHup_ {};
};

}  // namespace vornel::cli
