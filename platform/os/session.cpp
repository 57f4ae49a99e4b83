/*
 * Sends requests to logind over a system bus connection that each public action opens for itself
 * and closes on return. EndSession tries its sources for a session id in turn, the later ones only
 * when the earlier gave none, and then asks for that session to be terminated. PowerOffMachine
 * makes two calls, a question and then the request. Failures in the helpers come back as null or
 * nullopt, which the two actions turn into false.
 */
#include "platform/os/session.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-login.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace kv {
namespace {

constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
// A hung logind must not freeze the program for sd-bus's default 25 s.
constexpr std::uint64_t kCallTimeoutUsec = 5'000'000;

// Flushes before closing, so that messages still queued on the connection are sent.
struct BusUnref {
  void operator()(sd_bus* b) const { sd_bus_flush_close_unref(b); }
};
struct MessageUnref {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using BusPtr = std::unique_ptr<sd_bus, BusUnref>;
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

// One method call; the reply, or null on any failure.
template <typename... Args>
MessagePtr Call(sd_bus* bus, const char* path, const char* iface, const char* method,
                const char* sig, Args... args) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  // The arguments pass through C varargs unchecked, so each must have the type sig names: a 32-bit
  // integer for "u", an int for "b", a C string for "s".
  const int r =
      sd_bus_call_method(bus, kService, path, iface, method, &error, &reply, sig, args...);
  sd_bus_error_free(&error);
  if (r < 0) {
    // sd-bus accepts null here, so a call that failed before any reply arrived needs no test.
    sd_bus_message_unref(reply);
    return nullptr;
  }
  return MessagePtr(reply);
}

BusPtr OpenSystemBus() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return nullptr;
  // Set on the connection, so it also bounds the property reads, which do not go through Call.
  sd_bus_set_method_call_timeout(bus, kCallTimeoutUsec);
  return BusPtr(bus);
}

// The Id property of a logind session object.
std::optional<std::string> SessionIdOf(sd_bus* bus, const char* path) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  char* id = nullptr;
  const int r = sd_bus_get_property_string(bus, kService, path, "org.freedesktop.login1.Session",
                                           "Id", &error, &id);
  sd_bus_error_free(&error);
  if (r < 0 || id == nullptr) return std::nullopt;
  std::string result(id);
  std::free(id);
  // An empty id counts as not found, which lets EndSession go on to its next source.
  if (result.empty()) return std::nullopt;
  return result;
}

std::optional<std::string> SessionByPid(sd_bus* bus) {
  MessagePtr reply = Call(bus, kManagerPath, kManager, "GetSessionByPID", "u",
                          static_cast<std::uint32_t>(getpid()));
  const char* path = nullptr;
  // path points into the reply's memory, so reply has to stay alive until SessionIdOf has used it.
  if (!reply || sd_bus_message_read(reply.get(), "o", &path) < 0) return std::nullopt;
  return SessionIdOf(bus, path);
}

// The session logind considers the user's display (graphical) session.
std::optional<std::string> UserDisplaySession(sd_bus* bus) {
  MessagePtr user =
      Call(bus, kManagerPath, kManager, "GetUser", "u", static_cast<std::uint32_t>(getuid()));
  const char* userPath = nullptr;
  if (!user || sd_bus_message_read(user.get(), "o", &userPath) < 0) return std::nullopt;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* raw = nullptr;
  const int r = sd_bus_get_property(bus, kService, userPath, "org.freedesktop.login1.User",
                                    "Display", &error, &raw, "(so)");
  sd_bus_error_free(&error);
  MessagePtr display(raw);
  const char* id = nullptr;
  const char* sessionPath = nullptr;
  // display is null when the property read failed, so r is tested before the message is read. The
  // struct is an id and an object path; both are read to match the signature, but only the id is
  // used.
  if (r < 0 || sd_bus_message_read(display.get(), "(so)", &id, &sessionPath) < 0 || id == nullptr ||
      *id == '\0')
    return std::nullopt;
  return std::string(id);
}

}  // namespace

std::optional<std::string> ProcessSessionId() {
  char* id = nullptr;
  // Pid 0 stands for the calling process.
  if (sd_pid_get_session(0, &id) < 0 || id == nullptr) return std::nullopt;
  std::string result(id);
  std::free(id);
  return result;
}

bool EndSession() {
  BusPtr bus = OpenSystemBus();
  if (!bus) return false;
  // The first two sources need no bus call; logind is asked only when both give nothing.
  std::optional<std::string> id = ProcessSessionId();
  if (!id) {
    if (const char* env = std::getenv("XDG_SESSION_ID"); env != nullptr && *env != '\0') id = env;
  }
  if (!id) id = SessionByPid(bus.get());
  if (!id) id = UserDisplaySession(bus.get());
  if (!id) return false;
  return Call(bus.get(), kManagerPath, kManager, "TerminateSession", "s", id->c_str()) != nullptr;
}

bool PowerOffMachine() {
  BusPtr bus = OpenSystemBus();
  if (!bus) return false;
  MessagePtr answer = Call(bus.get(), kManagerPath, kManager, "CanPowerOff", "");
  const char* text = nullptr;
  // An answer other than "yes", such as "challenge", which means that authentication would be
  // needed, ends here with false.
  if (!answer || sd_bus_message_read(answer.get(), "s", &text) < 0 || text == nullptr ||
      std::strcmp(text, "yes") != 0)
    return false;
  return Call(bus.get(), kManagerPath, kManager, "PowerOff", "b", 0) != nullptr;
}

}  // namespace kv
