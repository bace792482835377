// The power request off Windows: one call to logind on the system bus. The bus is the one
// DBUS_SYSTEM_BUS_ADDRESS names, or the system's own when it is unset.
#include <systemd/sd-bus.h>

#include <cstring>
#include <string>

#include "common/PowerRequest.h"

namespace vornel::common {

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
// The session the caller belongs to, or the user's display session when the caller (a program a
// timer started, say) belongs to none.
constexpr const char* kOwnSessionPath = "/org/freedesktop/login1/session/auto";
constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";

struct BusCall {
  sd_bus* bus = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  ~BusCall() {
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(bus);
  }
};

std::string Describe(const char* what, int code, const sd_bus_error& error) {
  std::string text = std::string("logind did not take the request (") + what + "): ";
  if (sd_bus_error_is_set(&error))
    text += std::string(error.name) + (error.message ? std::string(": ") + error.message : std::string());
  else
    text += std::strerror(-code);
  return text;
}

// No answer from logind itself (no bus, or nobody owns its name) is a missing service; an answer
// that is an error is logind's refusal.
PowerRefusal RefusalOf(const sd_bus_error& error) {
  if (!sd_bus_error_is_set(&error)) return PowerRefusal::ServiceUnreachable;
  const bool unreachable = sd_bus_error_has_name(&error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
                           sd_bus_error_has_name(&error, SD_BUS_ERROR_NAME_HAS_NO_OWNER) ||
                           sd_bus_error_has_name(&error, SD_BUS_ERROR_NO_REPLY) ||
                           sd_bus_error_has_name(&error, SD_BUS_ERROR_DISCONNECTED);
  return unreachable ? PowerRefusal::ServiceUnreachable : PowerRefusal::Refused;
}

}  // namespace

PowerRequestResult RequestPowerAction(PowerAction action) {
  struct Target {
    const char* path;
    const char* interface;
    const char* method;
  };
  Target target{};
  switch (action) {
    case PowerAction::Halt:
      target = {kManagerPath, kManagerInterface, "Halt"};
      break;
    case PowerAction::PowerOff:
      target = {kManagerPath, kManagerInterface, "PowerOff"};
      break;
    case PowerAction::Reboot:
      target = {kManagerPath, kManagerInterface, "Reboot"};
      break;
    case PowerAction::EndSession:
      target = {kOwnSessionPath, kSessionInterface, "Terminate"};
      break;
    default:
      return {false, "unknown power action"};
  }
  BusCall call;
  int code = sd_bus_open_system(&call.bus);
  if (code < 0)
    return {false, std::string("cannot reach the system bus: ") + std::strerror(-code),
            PowerRefusal::ServiceUnreachable};
  // Never wait for a password prompt: the request is made when nobody may be watching.
  sd_bus_set_allow_interactive_authorization(call.bus, 0);
  // The manager's calls take "interactive" (false); the session's Terminate takes nothing.
  if (action == PowerAction::EndSession)
    code = sd_bus_call_method(call.bus, kLogind, target.path, target.interface, target.method, &call.error, &call.reply,
                              "");
  else
    code = sd_bus_call_method(call.bus, kLogind, target.path, target.interface, target.method, &call.error, &call.reply,
                              "b", 0);
  if (code < 0) return {false, Describe(target.method, code, call.error), RefusalOf(call.error)};
  return {true, {}};
}

}  // namespace vornel::common
