// A private D-Bus daemon standing in for the system bus, with the logind stand-in on it, so tests
// see the power requests a program would send and nothing reaches the machine's own logind.
// DBUS_SYSTEM_BUS_ADDRESS names the private bus while the object lives (children inherit it).
#pragma once

#include <sys/types.h>

#include <string>

namespace vornel::testing {

class PrivateSystemBus {
 public:
  // Starts dbus-daemon with a configuration of its own in `folder`; check Ready().
  explicit PrivateSystemBus(const std::string& folder);
  ~PrivateSystemBus();
  PrivateSystemBus(const PrivateSystemBus&) = delete;
  PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

  bool Ready() const { return !address_.empty(); }
  const std::string& Address() const { return address_; }
  // True when DBUS_SYSTEM_BUS_ADDRESS names this bus and nothing else.
  bool IsTheSystemBus() const;

  // Starts the logind stand-in on the bus; returns once it owns its name.
  bool StartLogind(bool refuse = false);
  // The calls the stand-in received, one line each ("/org/freedesktop/login1 org...Manager.PowerOff false").
  std::string RecordedCalls() const;

 private:
  std::string folder_;
  std::string address_;
  std::string previousAddress_;
  bool hadPreviousAddress_ = false;
  pid_t daemon_ = -1;
  pid_t logind_ = -1;
};

}  // namespace vornel::testing
