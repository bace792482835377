// A stand-in for logind on a private bus: owns org.freedesktop.login1, records every power call it
// receives as one line in a file, and answers it (or refuses it with --refuse). It runs only on a
// bus that DBUS_SYSTEM_BUS_ADDRESS names, never on the machine's own system bus.
//
//   login1-standin RECORD_FILE [--refuse]
// prints "ready" on its output once it owns the name.
#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct StandIn {
  std::string recordFile;
  bool refuse = false;
};

int Record(sd_bus_message* call, void* data, sd_bus_error* error) {
  const auto* standIn = static_cast<const StandIn*>(data);
  std::string line = std::string(sd_bus_message_get_path(call)) + " " + sd_bus_message_get_interface(call) + "." +
                     sd_bus_message_get_member(call);
  if (sd_bus_message_has_signature(call, "b")) {
    int interactive = -1;
    if (sd_bus_message_read(call, "b", &interactive) < 0) return -EINVAL;
    line += interactive ? " true" : " false";
  }
  if (FILE* out = std::fopen(standIn->recordFile.c_str(), "a")) {
    std::fprintf(out, "%s\n", line.c_str());
    std::fclose(out);
  }
  if (standIn->refuse)
    return sd_bus_error_set(error, "org.freedesktop.DBus.Error.AccessDenied", "refused by the stand-in");
  return sd_bus_reply_method_return(call, "");
}

const sd_bus_vtable kManager[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("PowerOff", "b", "", Record, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Reboot", "b", "", Record, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Halt", "b", "", Record, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kSession[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Terminate", "", "", Record, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s RECORD_FILE [--refuse]\n", argv[0]);
    return 2;
  }
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  if (!address || !*address) {
    std::fprintf(stderr, "login1-standin: DBUS_SYSTEM_BUS_ADDRESS is not set; refusing the real system bus\n");
    return 2;
  }
  StandIn standIn{argv[1], argc > 2 && std::strcmp(argv[2], "--refuse") == 0};
  sd_bus* bus = nullptr;
  int code = sd_bus_open_system(&bus);
  if (code >= 0)
    code = sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", kManager,
                                    &standIn);
  if (code >= 0)
    code = sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1/session/auto",
                                    "org.freedesktop.login1.Session", kSession, &standIn);
  if (code >= 0) code = sd_bus_request_name(bus, "org.freedesktop.login1", 0);
  if (code < 0) {
    std::fprintf(stderr, "login1-standin: %s\n", std::strerror(-code));
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    code = sd_bus_process(bus, nullptr);
    if (code < 0) break;  // the bus went away
    if (code > 0) continue;
    if (sd_bus_wait(bus, UINT64_MAX) < 0) break;
  }
  sd_bus_flush_close_unref(bus);
  return 0;
}
